/*
 * Holds the uninstaller's resource tables as static data and answers the framework's lookups from
 * them. Strings come from a map keyed by resource id. Dialogs come from a search through five
 * layouts built at compile time. The only image is the main icon, made from the XPM rows in the
 * code. Menus and accelerators are empty. An unknown id gives an empty string, a null dialog or an
 * empty pixmap.
 */
#include "uninstall_resources.h"

#include "resource_ids.h"

#include "qx_schui.h"

#include <array>
#include <map>

namespace {

// The program's icon: a blue disc with a white cross.
const char* const kIcon[] = {
    "32 32 4 1",
    ". c None",
    "K c #000040",
    "B c #1030D0",
    "W c #FFFFFF",
    "................................",
    "............KKKKKKKK............",
    ".........KKKKKKKKKKKKKK.........",
    "........KKKBBBBBBBBBBKKK........",
    "......KKKBBBBBBBBBBBBBBKKK......",
    ".....KKKBBBBBBBBBBBBBBBBKKK.....",
    "....KKBBBBBBBBBBBBBBBBBBBBKK....",
    "....KKBBBBBBBBBBBBBBBBBBBBKK....",
    "...KKBBBBBWBBBBBBBBBBWBBBBBKK...",
    "..KKBBBBBWWWBBBBBBBBWWWBBBBBKK..",
    "..KKBBBBWWWWWBBBBBBWWWWWBBBBKK..",
    "..KBBBBBBWWWWWBBBBWWWWWBBBBBBK..",
    ".KKBBBBBBBWWWWWBBWWWWWBBBBBBBKK.",
    ".KKBBBBBBBBWWWWWWWWWWBBBBBBBBKK.",
    ".KKBBBBBBBBBWWWWWWWWBBBBBBBBBKK.",
    ".KKBBBBBBBBBBWWWWWWBBBBBBBBBBKK.",
    ".KKBBBBBBBBBBWWWWWWBBBBBBBBBBKK.",
    ".KKBBBBBBBBBWWWWWWWWBBBBBBBBBKK.",
    ".KKBBBBBBBBWWWWWWWWWWBBBBBBBBKK.",
    ".KKBBBBBBBWWWWWBBWWWWWBBBBBBBKK.",
    "..KBBBBBBWWWWWBBBBWWWWWBBBBBBK..",
    "..KKBBBBWWWWWBBBBBBWWWWWBBBBKK..",
    "..KKBBBBBWWWBBBBBBBBWWWBBBBBKK..",
    "...KKBBBBBWBBBBBBBBBBWBBBBBKK...",
    "....KKBBBBBBBBBBBBBBBBBBBBKK....",
    "....KKBBBBBBBBBBBBBBBBBBBBKK....",
    ".....KKKBBBBBBBBBBBBBBBBKKK.....",
    "......KKKBBBBBBBBBBBBBBKKK......",
    "........KKKBBBBBBBBBBKKK........",
    ".........KKKKKKKKKKKKKK.........",
    "............KKKKKKKK............",
    "................................",
    nullptr,
};

// MainFrame's entry here is the window title string; the uninstaller's own title is the separate
// ApplicationTitle entry.
const std::map<unsigned, const char*> kStrings = {
    {QxUninstRes::MainFrame, "Quorvex Zandrel for Windows NT"},
    {QxUninstRes::ApplicationTitle, "Uninstaller"},
    {QxUninstRes::IntegrityFailed, " has failed it's integrity check."},
    {QxUninstRes::NotAdministrator, "This program must be run from an Administrator's account."},
    {QxUninstRes::NoFileList,
     "Unable to open the Uninstall file list. Toolkit files will not be deleted."},
    {QxUninstRes::FileNotDeleted, "Unable to delete toolkit file :- "},
    {QxUninstRes::GroupNotDeleted, "Unable to delete Progam Group :-"},
    {QxUninstRes::RestartFailed, "Unable to restart the computer.\nError code ="},
};

constexpr unsigned S = 65535; // a control the code does not address
constexpr int L = QXSCHUI_LABEL;
constexpr int B = QXSCHUI_BUTTON;
constexpr int DB = QXSCHUI_DEFAULT_BUTTON;
constexpr int C = QXSCHUI_CHECK;
constexpr int I = QXSCHUI_ICON;
constexpr unsigned CTR = QXSCHUI_CENTER;
constexpr const char* kTitle = "Quorvex Zandrel for Windows NT";

// 102: the confirmation.
constexpr QxSchuiControl kConfirm[] = {
    {S, I, "", 7, 7, 21, 20, 0},
    {S, L, kTitle, 30, 12, 139, 10, CTR},
    {S, L,
     "This application will completely remove Quorvex Zandrel for Windows NT from your computer",
     12, 36, 175, 30, CTR},
    {S, L, "ARE YOU SURE YOU WANT TO CONTINUE?", 7, 74, 185, 10, CTR},
    {1, DB, "OK", 40, 102, 50, 14, 0},
    {2, B, "Cancel", 109, 102, 50, 14, 0},
};

// 129 and 130: the outcome, the same but for the last line.
constexpr std::array<QxSchuiControl, 5> OutcomeControls(const char* outcome) {
    // Only the last label differs between the two outcome dialogs; each call returns its own array
    // of five controls.
    return {{
        {S, I, "", 7, 7, 21, 20, 0},
        {S, L, kTitle, 30, 12, 150, 10, CTR},
        {S, L, "Uninstall complete", 7, 34, 171, 10, CTR},
        {S, L, outcome, 7, 48, 171, 10, CTR},
        {1, DB, "OK", 67, 70, 50, 14, 0},
    }};
}
// These arrays must live at namespace scope, because the dialog table keeps only a pointer into
// them, taken through data().
constexpr auto kComplete = OutcomeControls("The toolkit was succesfully removed");
constexpr auto kIncomplete = OutcomeControls("Not all of the toolkit was removed succesfully.");

// 131: the directory options.
constexpr QxSchuiControl kOptions[] = {
    {S, I, "", 7, 7, 21, 20, 0},
    {S, L, kTitle, 30, 12, 139, 10, CTR},
    {QxUninstCtl::DeleteDirectory, C, "Delete Toolkit directory?", 30, 42, 160, 10, 0},
    {QxUninstCtl::RemoveFromPath, C, "Remove Toolkit directory from PATH?", 30, 60, 160, 10, 0},
    {1, DB, "OK", 74, 102, 50, 14, 0},
};

// 6456: the restart question.
constexpr QxSchuiControl kRestart[] = {
    {QxUninstCtl::RestartIcon, I, "", 10, 10, 21, 20, 0},
    {S, L,
     "You will need to exit and restart Windows NT so that Wardex NT will be removed completely.",
     40, 10, 170, 34, 0},
    {2, DB, "&Don't Restart Now", 20, 56, 80, 14, 0},
    {1, B, "&Restart Now", 118, 56, 80, 14, 0},
};

// The two overloads take a built-in array or a std::array and store a pointer to its first control
// together with the count N, which is the same for both forms. Every dialog gets the caption
// Uninstaller. The controls are not copied, so the arrays must outlive the table.
template <std::size_t N>
constexpr QxSchuiDialog Dialog(unsigned id, int width, int height,
                               const QxSchuiControl (&controls)[N]) {
    return {id, "Uninstaller", width, height, controls, static_cast<int>(N)};
}
template <std::size_t N>
constexpr QxSchuiDialog Dialog(unsigned id, int width, int height,
                               const std::array<QxSchuiControl, N>& controls) {
    return {id, "Uninstaller", width, height, controls.data(), static_cast<int>(N)};
}

// Lookup returns the first entry whose Id matches, so the five ids must stay distinct. They are
// now: 102, 129, 130, 131 and 6456.
constexpr QxSchuiDialog kDialogs[] = {
    Dialog(QxUninstRes::ConfirmDialog, 199, 127, kConfirm),
    Dialog(QxUninstRes::CompleteDialog, 185, 92, kComplete),
    Dialog(QxUninstRes::IncompleteDialog, 185, 92, kIncomplete),
    Dialog(QxUninstRes::OptionsDialog, 199, 127, kOptions),
    Dialog(QxUninstRes::RestartDialog, 218, 78, kRestart),
};

} // namespace

std::string CUninstallResources::String(unsigned id) const {
    // find does not insert into the const map as operator[] would; a miss returns an empty string,
    // never a null pointer.
    const auto found = kStrings.find(id);
    return found != kStrings.end() ? found->second : std::string();
}

const QxSchuiMenuItem* CUninstallResources::Menu(unsigned, int& count) const {
    // There are no menus: count is set to 0 and null is returned for any id.
    count = 0;
    return nullptr;
}

const QxSchuiAccelerator* CUninstallResources::Accelerators(unsigned, int& count) const {
    // Accelerators follow the same rule as Menu: zero entries for any id.
    count = 0;
    return nullptr;
}

const QxSchuiDialog* CUninstallResources::Dialog(unsigned id) const {
    // This is a linear search over the five entries of kDialogs; the returned pointer refers to
    // static storage.
    for (const auto& dialog : kDialogs)
        if (dialog.Id == id)
            return &dialog;
    return nullptr;
}

QPixmap CUninstallResources::Image(unsigned kind, unsigned id, int*, int*) const {
    // Only the icon kind together with MainFrame gives a picture, built from the XPM rows on each
    // call. The hot-spot pointers are ignored.
    return kind == QXSCHUI_ICON_IMAGE && id == QxUninstRes::MainFrame ? QPixmap(kIcon) : QPixmap();
}

std::string CUninstallResources::ApplicationTitle() const {
    // The title shown is the ApplicationTitle string, not the longer MainFrame string.
    return String(QxUninstRes::ApplicationTitle);
}

QIcon CUninstallResources::ApplicationIcon() const {
    // MainFrame is the one id for which Image returns an icon picture.
    return Icon(QxUninstRes::MainFrame);
}

/*
 * Holds the main menu and its keyboard shortcuts as constant tables and returns each as a span
 * chosen by resource number. QxSchui_LoadMenu and QxSchui_LoadAccelerators turn those spans into a
 * pointer and a count.
 */
#include "resource_ids.h"
#include "resource_tables.h"

namespace {

// The rows carrying this flag (Toolbar, Status Bar, Tool Tips) start checked.
constexpr unsigned kChecked = QXSCHUI_MENU_CHECKED;

// Menu 2: the editor's main menu. Texts carry "&" before the mnemonic and, after a tab,
// the shortcut shown; the pop-up menu of the event list takes the texts up to the tab.
constexpr QxSchuiMenuItem kMainMenu[] = {
    {0, 0, "&File", 0},
    {1, QxCmd::FileNew, "&New...\tCtrl+N", 0},
    {1, QxCmd::FileOpen, "&Open...\tCtrl+O", 0},
    {1, QxCmd::FileSave, "&Save\tCtrl+S", 0},
    {1, QxCmd::FileSaveAs, "Save &As...", 0},
    {1, 0, nullptr, 0},
    {1, QxCmd::CheckSchedule, "&Check Schedule...", 0},
    {1, 0, nullptr, 0},
    {1, QxCmd::RecentFile1, "Recent File", QXSCHUI_MENU_RECENT_FILES},
    {1, 0, nullptr, 0},
    {1, QxCmd::AppExit, "E&xit", 0},
    {0, 0, "&Edit", 0},
    {1, QxCmd::EditCut, "Cu&t\tCtrl+X", 0},
    {1, QxCmd::EditCopy, "&Copy\tCtrl+C", 0},
    {1, QxCmd::EditPaste, "&Paste...\tCtrl+V", 0},
    {0, 0, "E&vent", 0},
    {1, QxCmd::EventNew, "&New Event...\tIns", 0},
    {1, QxCmd::EventEdit, "&Edit Event...", 0},
    {1, QxCmd::EventDelete, "&Delete\tDel", 0},
    {1, 0, nullptr, 0},
    {1, QxCmd::EventEnable, "E&nable", 0},
    {1, QxCmd::EventDisable, "D&isable", 0},
    {1, 0, nullptr, 0},
    {1, QxCmd::EventHistory, "&History...", 0},
    {1, QxCmd::EventRunNow, "&Run Now", 0},
    {0, 0, "&View", 0},
    {1, QxCmd::ViewToolBar, "&Toolbar", kChecked},
    {1, QxCmd::ViewStatusBar, "&Status Bar", kChecked},
    {1, QxCmd::ViewToolTips, "Tool T&ips", kChecked},
    {1, 0, nullptr, 0},
    {1, QxCmd::ViewFont, "&Font...", 0},
    {1, 0, nullptr, 0},
    {1, QxCmd::ViewRunLog, "&Run Log", 0},
    {1, QxCmd::RunLogLocation, "Run Log &Location...", 0},
    {1, 0, nullptr, 0},
    {1, QxCmd::Options, "&Options...", 0},
    {0, 0, "&Help", 0},
    {1, QxCmd::HelpEditor, "&Help on the Schedule Editor\tF1", 0},
    {1, QxCmd::HelpContents, "Help &Contents", 0},
    {1, QxCmd::HelpIndex, "Help &Index", 0},
    {1, QxCmd::HelpUsing, "&Using Help", 0},
    {1, 0, nullptr, 0},
    {1, QxCmd::AppAbout, "&About Quorvex Schedule Editor...", 0},
};

// Accelerators 2, the keys of the main window.
constexpr QxSchuiAccelerator kMainAccelerators[] = {
    {QxCmd::FileNew, "Ctrl+N"},       {QxCmd::FileOpen, "Ctrl+O"}, {QxCmd::FileSave, "Ctrl+S"},
    {QxCmd::EditCut, "Ctrl+X"},       {QxCmd::EditCopy, "Ctrl+C"}, {QxCmd::EditPaste, "Ctrl+V"},
    {QxCmd::EventNew, "Ins"},         {QxCmd::EventDelete, "Del"}, {QxCmd::Help, "F1"},
    {QxCmd::ContextHelp, "Shift+F1"},
};

} // namespace

// Only the main menu exists here; any other id yields an empty span, which QxSchui_LoadMenu
// reports as null with count 0. The span views the static array, so it stays valid while the
// library is loaded.
std::span<const QxSchuiMenuItem> FindMenu(unsigned id) {
    if (id == QxRes::MainMenu)
        return kMainMenu;
    return {};
}

// Accelerators are looked up by the main menu's number as well. Their keys are kept apart from the
// shortcuts written after the tab in the menu texts, so changing one leaves the other as it was.
std::span<const QxSchuiAccelerator> FindAccelerators(unsigned id) {
    if (id == QxRes::MainMenu)
        return kMainAccelerators;
    return {};
}

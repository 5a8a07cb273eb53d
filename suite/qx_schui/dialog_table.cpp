/*
 * Holds the editor's dialog layouts as constant tables and hands them out by number. Each layout
 * is an array of QxSchuiControl rows. The Dialog helper wraps an array with its id, caption and
 * size into a QxSchuiDialog whose control count comes from the array's length. kDialogs collects
 * all of them, and FindDialog searches that table on behalf of QxSchui_LoadDialog.
 */
#include "resource_ids.h"
#include "resource_tables.h"

#include <iterator>

// Dialog layouts of the editor. Geometry is in dialog units (x: a quarter of the average
// character width, y: an eighth of the character height). Control 65535 is a label nobody
// addresses; 1, 2 and 9 are the standard OK, Cancel and Help buttons.

namespace {

// Short aliases of the control kinds, so each row fits on one line as {number, kind, text, x, y,
// width, height, style}. A drop-down list's text holds its fixed items split by line breaks, so
// "AM\nPM" gives two items, while an empty text gives it none.
constexpr int L = QXSCHUI_LABEL, E = QXSCHUI_EDIT, B = QXSCHUI_BUTTON, DB = QXSCHUI_DEFAULT_BUTTON,
              C = QXSCHUI_CHECK, R = QXSCHUI_RADIO, DL = QXSCHUI_DROP_LIST, CB = QXSCHUI_COMBO,
              LB = QXSCHUI_LIST, G = QXSCHUI_GROUP_BOX, I = QXSCHUI_ICON;
// Aliases of the style bits; a row's style may combine them. GRP opens a new radio group that runs
// to the next GRP. On the general options page 1034 and 1035 form one group and 1095 starts the
// next, so picking a log setting leaves the end choice alone. The program and network message
// groups of the event page share one rectangle, and every control of the message group starts
// hidden.
constexpr unsigned GRP = QXSCHUI_GROUP, OFF = QXSCHUI_DISABLED, MULTI = QXSCHUI_MULTI_SELECT,
                   HID = QXSCHUI_HIDDEN;
// Several controls of one dialog carry this number, so a search by number cannot tell them apart.
// A control the editor must reach needs a number of its own, as the event page's program labels
// 1076 to 1078 have.
constexpr unsigned S = 65535;

// 4: the frequency page of the event sheet, with the next runs under its fields.
constexpr QxSchuiControl kFrequency[] = {
    {QxCtl::FreqOnce, R, "Run &once", 8, 8, 80, 10, GRP},
    {QxCtl::FreqPeriodic, R, "Run &periodically", 8, 58, 90, 10, 0},
    {S, L, "Date:", 20, 24, 30, 8, 0},
    {QxCtl::FreqOnceDate, E, "", 52, 22, 70, 12, 0},
    {S, L, "Time:", 130, 24, 24, 8, 0},
    {QxCtl::FreqOnceTime, E, "", 156, 22, 44, 12, 0},
    {QxCtl::FreqOnceHalf, DL, "AM\nPM", 204, 22, 36, 40, 0},
    {S, L, "Start date:", 20, 74, 44, 8, 0},
    {QxCtl::FreqStartDate, E, "", 66, 72, 66, 12, 0},
    {S, L, "Time:", 136, 74, 22, 8, 0},
    {QxCtl::FreqStartTime, E, "", 160, 72, 44, 12, 0},
    {QxCtl::FreqStartHalf, DL, "AM\nPM", 208, 72, 36, 40, 0},
    {S, L, "Every:", 20, 92, 40, 8, 0},
    {QxCtl::FreqValue, E, "1", 66, 90, 32, 12, 0},
    {QxCtl::FreqUnit, DL, "", 104, 90, 70, 60, 0},
    {QxCtl::FreqHasEnd, C, "&Ends on:", 20, 110, 46, 10, 0},
    {QxCtl::FreqEndDate, E, "", 66, 108, 66, 12, 0},
    {S, L, "Time:", 136, 110, 22, 8, 0},
    {QxCtl::FreqEndTime, E, "", 160, 108, 44, 12, 0},
    {QxCtl::FreqEndHalf, DL, "AM\nPM", 208, 108, 36, 40, 0},
    {QxCtl::FreqSkipWeekends, C, "&Skip weekends", 20, 128, 100, 10, 0},
    {S, L, "Next runs:", 8, 146, 80, 8, 0},
    {QxCtl::FreqPreview, LB, "", 8, 156, 236, 50, 0},
};

// 5: the general options page.
constexpr QxSchuiControl kGeneralOptions[] = {
    {S, G, "New events", 6, 4, 238, 96, 0},
    {S, L, "Run every:", 14, 20, 44, 8, 0},
    {1030, E, "1", 60, 18, 36, 12, 0},
    {1044, DL, "", 100, 18, 70, 60, 0},
    {1036, C, "&Skip weekends", 14, 36, 100, 10, 0},
    {1034, R, "&No end", 14, 52, 70, 10, GRP},
    {1035, R, "&With an end", 90, 52, 70, 10, 0},
    {S, L, "Write to the run log:", 14, 68, 100, 8, 0},
    {1095, R, "&Always", 14, 80, 60, 10, GRP},
    {1096, R, "On &failure only", 76, 80, 80, 10, 0},
    {1097, R, "Ne&ver", 160, 80, 60, 10, 0},
    {S, G, "When an event is changed", 6, 106, 238, 52, 0},
    {1106, R, "Save it to the schedule file at &once", 14, 118, 200, 10, GRP},
    {1107, R, "Save it only with the Save &command", 14, 130, 200, 10, 0},
    {1108, R, "As&k each time", 14, 142, 200, 10, 0},
};

// 6: the program and message lists page.
constexpr QxSchuiControl kSpawnOptions[] = {
    {S, L, "Programs offered for program events:", 6, 4, 180, 8, 0},
    {1047, LB, "", 6, 14, 180, 60, 0},
    {1049, B, "&Add...", 192, 14, 52, 14, 0},
    {1052, B, "&Edit...", 192, 32, 52, 14, OFF},
    {1053, B, "&Delete", 192, 50, 52, 14, OFF},
    {S, L, "Messages offered for message events:", 6, 82, 180, 8, 0},
    {1048, LB, "", 6, 92, 180, 60, 0},
    {1054, B, "A&dd...", 192, 92, 52, 14, 0},
    {1055, B, "Ed&it...", 192, 110, 52, 14, OFF},
    {1056, B, "De&lete", 192, 128, 52, 14, OFF},
};

// 8: one message text.
constexpr QxSchuiControl kMessage[] = {
    {S, L, "Message text:", 6, 8, 200, 8, 0},
    {1060, E, "", 6, 18, 220, 12, 0},
    {1, DB, "OK", 118, 38, 50, 14, 0},
    {2, B, "Cancel", 176, 38, 50, 14, 0},
};

// 11: the main page of the event sheet.
constexpr QxSchuiControl kMainEvent[] = {
    {S, L, "&Name:", 6, 8, 50, 8, 0},
    {1007, E, "", 60, 6, 184, 12, 0},
    {S, L, "&Description:", 6, 24, 50, 8, 0},
    {1060, E, "", 60, 22, 184, 12, 0},
    {S, L, "&Type:", 6, 40, 50, 8, 0},
    {1028, DL, "", 60, 38, 100, 60, 0},
    {1093, C, "&Enabled", 170, 40, 70, 10, 0},
    {S, L, "&Window:", 6, 56, 50, 8, 0},
    {1071, DL, "", 60, 54, 100, 60, 0},
    {1081, G, "Program", 6, 72, 238, 68, 0},
    {1076, L, "&Program:", 12, 86, 46, 8, 0},
    {1073, CB, "", 60, 84, 178, 60, 0},
    {1077, L, "&Command:", 12, 102, 46, 8, 0},
    {1074, E, "", 60, 100, 130, 12, 0},
    {1079, B, "&Browse...", 194, 99, 44, 14, 0},
    {1078, L, "&Start in:", 12, 118, 46, 8, 0},
    {1008, E, "", 60, 116, 178, 12, 0},
    {1080, G, "Network message", 6, 72, 238, 68, HID},
    {1068, L, "&Message:", 12, 86, 46, 8, HID},
    {1110, CB, "", 60, 84, 178, 60, HID},
    {1069, L, "&Send to:", 12, 102, 46, 8, HID},
    {1070, CB, "", 60, 100, 178, 60, HID},
    {S, G, "Write to the run log", 6, 144, 238, 24, 0},
    {1096, R, "&Always", 12, 154, 60, 10, GRP},
    {1097, R, "On &failure only", 76, 154, 80, 10, 0},
    {1098, R, "Ne&ver", 160, 154, 60, 10, 0},
};

// 100: the About box.
constexpr QxSchuiControl kAbout[] = {
    {S, I, "", 10, 10, 20, 20, 0},
    {QxCtl::AboutVersion, L, "", 40, 10, 200, 8, 0},
    {S, L, "Plans the suite's scans, checks, programs and messages, and runs them on time.", 40, 24,
     200, 16, 0},
    {1, DB, "OK", 190, 48, 50, 14, 0},
};

// 117: the scan options page.
constexpr QxSchuiControl kScanOptions[] = {
    {S, L, "&Drives:", 6, 4, 60, 8, 0},
    {1015, LB, "", 6, 14, 60, 84, MULTI},
    {1029, B, "&Local", 6, 102, 60, 14, 0},
    {1028, B, "Net&work", 6, 118, 60, 14, 0},
    {1027, B, "C&lear", 6, 134, 60, 14, OFF},
    {S, G, "Scan", 72, 4, 172, 64, 0},
    {1018, C, "Memory", 78, 14, 80, 10, OFF},
    {1022, C, "&Boot sectors", 78, 26, 80, 10, 0},
    {1023, C, "&Partition sectors", 78, 38, 80, 10, 0},
    {1019, C, "&All files", 78, 50, 80, 10, 0},
    {1021, C, "Pac&ked files", 160, 14, 80, 10, 0},
    {1020, C, "Arc&hives", 160, 26, 80, 10, 0},
    {1035, C, "Heu&ristics", 160, 38, 80, 10, 0},
    {1037, C, "R&epair", 160, 50, 80, 10, 0},
    {S, G, "Report", 72, 70, 172, 96, 0},
    {1034, C, "Bee&p", 78, 80, 60, 10, 0},
    {1033, C, "System &log", 160, 80, 80, 10, 0},
    {1116, C, "&Messages", 78, 92, 60, 10, 0},
    {1117, L, "To:", 78, 106, 30, 8, 0},
    {1114, E, "", 110, 104, 130, 12, 0},
    {1118, L, "Text:", 78, 120, 30, 8, 0},
    {1115, E, "", 110, 118, 130, 12, 0},
    {1036, C, "Write a re&port", 78, 134, 80, 10, 0},
    {1030, B, "Report &file...", 170, 132, 70, 14, 0},
    {1082, L, "", 78, 148, 162, 16, 0},
    {S, L, "E&xtra switches:", 6, 170, 64, 8, 0},
    {1007, E, "", 72, 168, 172, 12, 0},
};

// 121: one program of the program list.
constexpr QxSchuiControl kProgram[] = {
    {S, L, "&Command:", 6, 8, 50, 8, 0},        {1008, E, "", 60, 6, 130, 12, 0},
    {1059, B, "&Browse...", 194, 5, 50, 14, 0}, {S, L, "&Description:", 6, 26, 50, 8, 0},
    {1060, E, "", 60, 24, 184, 12, 0},          {S, L, "&Start in:", 6, 44, 50, 8, 0},
    {1010, E, "", 60, 42, 184, 12, 0},          {1, DB, "OK", 136, 62, 50, 14, 0},
    {2, B, "Cancel", 194, 62, 50, 14, 0},
};

// 125: the folder choice.
constexpr QxSchuiControl kFolder[] = {
    {S, L, "&Folder:", 6, 8, 40, 8, 0},   {1007, E, "", 48, 6, 150, 12, 0},
    {S, L, "&Drive:", 6, 26, 40, 8, 0},   {1028, DL, "", 48, 24, 150, 60, 0},
    {1085, LB, "", 48, 42, 150, 80, 0},   {1, DB, "OK", 204, 6, 50, 14, 0},
    {2, B, "Cancel", 204, 24, 50, 14, 0},
};

// 134: paste an event under a new name and start.
constexpr QxSchuiControl kPaste[] = {
    {S, L, "&Name:", 6, 8, 40, 8, 0},
    {QxCtl::PasteName, E, "", 50, 6, 160, 12, 0},
    {S, L, "&Date:", 6, 26, 40, 8, 0},
    {QxCtl::PasteDate, E, "", 50, 24, 70, 12, 0},
    {S, L, "&Time:", 126, 26, 24, 8, 0},
    {QxCtl::PasteTime, E, "", 152, 24, 40, 12, 0},
    {QxCtl::PasteAmPm, DL, "AM\nPM", 196, 24, 36, 40, 0},
    {1, DB, "OK", 126, 46, 50, 14, 0},
    {2, B, "Cancel", 182, 46, 50, 14, 0},
};

// 136: how to save a change.
constexpr QxSchuiControl kSaveChange[] = {
    {S, L, "The event has been changed. How should the change be saved?", 8, 6, 220, 16, 0},
    {QxCtl::SaveChangeNow, R, "&Save it to the schedule file now", 14, 26, 200, 10, GRP},
    {1108, R, "&Keep it in the editor until the schedule is saved", 14, 40, 210, 10, 0},
    {QxCtl::SaveChangeDoNotAsk, C, "&Do not ask again; always do as chosen", 14, 58, 200, 10, 0},
    {1, DB, "OK", 120, 78, 50, 14, 0},
    {9, B, "&Help", 178, 78, 50, 14, 0},
};

// Takes the control array by reference, so N, its element count, is deduced at compile time.
// ControlCount therefore always matches the array, and adding or removing a row needs no other
// change. A plain pointer would not compile here.
template <std::size_t N>
constexpr QxSchuiDialog Dialog(unsigned id, const char* caption, int width, int height,
                               const QxSchuiControl (&controls)[N]) {
    // The braces fill the fields in declared order: id, caption, width and height in dialog units,
    // then the first control and the count. For kMessage N is 4, so ControlCount is 4.
    return {id, caption, width, height, controls, static_cast<int>(N)};
}

// Each id should appear only once, since the search returns the first match and a later entry with
// the same id could never be found. Control numbers need only be unique within one dialog. For
// example, 1060 is the edit of the message box and the description edit of both the event page and
// the program box. Likewise 1028 is a drop-down list on the event page but a button on the scan
// options page.
constexpr QxSchuiDialog kDialogs[] = {
    Dialog(QxRes::FrequencyPage, "Frequency", 250, 212, kFrequency),
    Dialog(QxRes::GeneralOptionsPage, "General", 250, 164, kGeneralOptions),
    Dialog(QxRes::SpawnOptionsPage, "Programs and Messages", 250, 160, kSpawnOptions),
    Dialog(QxRes::MessageDialog, "Message", 232, 60, kMessage),
    Dialog(QxRes::MainEventPage, "Event", 250, 172, kMainEvent),
    Dialog(QxRes::AboutDialog, "About Quorvex Schedule Editor", 246, 68, kAbout),
    Dialog(QxRes::ScanOptionsPage, "Scan Options", 250, 186, kScanOptions),
    Dialog(QxRes::ProgramDialog, "Program", 250, 82, kProgram),
    Dialog(QxRes::FolderDialog, "Choose a Folder", 260, 128, kFolder),
    Dialog(QxRes::PasteDialog, "Paste Event", 238, 66, kPaste),
    Dialog(QxRes::SaveChangeDialog, "Save Change", 236, 98, kSaveChange),
};

} // namespace

// Returns a pointer into the static kDialogs table, so the layout and its controls stay valid
// while the library is loaded and are never freed by the caller.
const QxSchuiDialog* FindDialog(unsigned id) {
    // A plain linear search over the eleven entries; no index or sort order is kept.
    for (const auto& dialog : kDialogs)
        if (dialog.Id == id)
            return &dialog;
    // No layout has this number; QxSchui_LoadDialog hands the null on unchanged.
    return nullptr;
}

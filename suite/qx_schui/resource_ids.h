#pragma once

// The numbers of the resource library's resources by name: menus, dialogs and images,
// commands, strings and the controls of the dialogs. The library's tables and the programs'
// code both use these names, so a number is written down once.

namespace QxRes {

// Menus, accelerator tables, images.
inline constexpr unsigned MainMenu = 2;      // menu and accelerators of the main window
inline constexpr unsigned ProgramIcon = 2;   // the editor's icon
inline constexpr unsigned ToolBarImages = 2; // the tool bar's button strip
inline constexpr unsigned DividerCursor = 103;

// Dialog layouts.
inline constexpr unsigned FrequencyPage = 4;
inline constexpr unsigned GeneralOptionsPage = 5;
inline constexpr unsigned SpawnOptionsPage = 6;
inline constexpr unsigned MessageDialog = 8;
inline constexpr unsigned MainEventPage = 11;
inline constexpr unsigned AboutDialog = 100;
inline constexpr unsigned ScanOptionsPage = 117;
inline constexpr unsigned ProgramDialog = 121;
inline constexpr unsigned FolderDialog = 125;
inline constexpr unsigned PasteDialog = 134;
inline constexpr unsigned SaveChangeDialog = 136;

} // namespace QxRes

// Command numbers: menu items, tool-bar buttons, keys. The framework's own commands keep
// the numbers the framework gives them.
namespace QxCmd {
inline constexpr unsigned FileNew = 57600;
inline constexpr unsigned FileOpen = 57601;
inline constexpr unsigned FileSave = 57603;
inline constexpr unsigned FileSaveAs = 32802;
inline constexpr unsigned CheckSchedule = 32801;
inline constexpr unsigned RecentFile1 = 57616;
inline constexpr unsigned AppExit = 57665;
inline constexpr unsigned AppAbout = 57664;
inline constexpr unsigned EditCopy = 57634;
inline constexpr unsigned EditCut = 57635;
inline constexpr unsigned EditPaste = 57637;
inline constexpr unsigned EventNew = 32787;
inline constexpr unsigned EventEdit = 32788;
inline constexpr unsigned EventDelete = 32789;
inline constexpr unsigned EventEnable = 32780;
inline constexpr unsigned EventDisable = 32781;
inline constexpr unsigned ViewToolBar = 59392;
inline constexpr unsigned ViewStatusBar = 59393;
inline constexpr unsigned ViewToolTips = 32775;
inline constexpr unsigned ViewFont = 32790;
inline constexpr unsigned ViewRunLog = 32791;
inline constexpr unsigned RunLogLocation = 32792;
inline constexpr unsigned Options = 32772;
inline constexpr unsigned HelpEditor = 32793;   // help topic 150
inline constexpr unsigned HelpContents = 32794; // help topic 100
inline constexpr unsigned HelpIndex = 57666;
inline constexpr unsigned HelpFinder = 57667;
inline constexpr unsigned HelpUsing = 57668;
inline constexpr unsigned ContextHelp = 57669;
inline constexpr unsigned Help = 57670;
} // namespace QxCmd

// Status-bar panes and bars, by the numbers the framework gives them.
namespace QxPane {
inline constexpr unsigned CapsLock = 59137;
inline constexpr unsigned NumLock = 59138;
inline constexpr unsigned ScrollLock = 59139;
inline constexpr unsigned Date = 0xE707;
inline constexpr unsigned Time = 0xE706;
inline constexpr unsigned ToolBar = 59392;
} // namespace QxPane

// Help context numbers.
namespace QxHelp {
inline constexpr unsigned short Contents = 100;
inline constexpr unsigned short Editor = 150;
inline constexpr unsigned short SaveChange = 250;
inline constexpr unsigned short CheckSchedule = 310;
} // namespace QxHelp

// String numbers.
namespace QxStr {
inline constexpr unsigned AppTitle = 2;
inline constexpr unsigned Ready = 57345;
inline constexpr unsigned DayNames = 61903;
inline constexpr unsigned PeriodUnitNames = 62002;
inline constexpr unsigned ListColumns = 62015;
inline constexpr unsigned ListTypeNames = 62016;
inline constexpr unsigned RunLogDialogTitle = 62017;
inline constexpr unsigned Once = 62018;
inline constexpr unsigned RunLogFilter = 62019;
inline constexpr unsigned OptionsCaption = 62021;
inline constexpr unsigned VersionCaption = 62023;
inline constexpr unsigned NeedName = 63005;
inline constexpr unsigned NameTaken = 63006;
inline constexpr unsigned BadDate = 63023;
inline constexpr unsigned BadTime = 63024;
inline constexpr unsigned EndBeforeStart = 63025;
// Paste: the new start lies after the copied event's end.
inline constexpr unsigned PasteAfterEnd = 63070;
inline constexpr unsigned NewEventCaption = 63032;
inline constexpr unsigned EditEventCaption = 63033;
inline constexpr unsigned RunLogCaption = 63035;
inline constexpr unsigned NoRunLogYet = 63036;
inline constexpr unsigned RunLogWrittenLater = 63037;
inline constexpr unsigned ViewerFailed = 63038;
inline constexpr unsigned ViewerNoMemory = 63039;
inline constexpr unsigned ConfirmDelete = 63048;
inline constexpr unsigned CannotOpenSchedule = 63053;
inline constexpr unsigned ProgramFileDamaged = 63054;
inline constexpr unsigned CreateSchedule = 63056;
inline constexpr unsigned CannotCreateSchedule = 63057;
inline constexpr unsigned NoWorkingCopy = 63060;
inline constexpr unsigned ReadOnlyMark = 63063;
inline constexpr unsigned NoFurtherRun = 63064;
inline constexpr unsigned ReadOnlyPane = 63065;
inline constexpr unsigned SaveConflict = 63080;
inline constexpr unsigned SaveConflictKinds = 63081;
inline constexpr unsigned ReloadOffer = 63082;
inline constexpr unsigned ReloadOfferUnsaved = 63083;
inline constexpr unsigned SaveKeptChanging = 63084;
inline constexpr unsigned ScheduleNotUsable = 63120;
} // namespace QxStr

// --- The document: loading, saving and checking the schedule. ---
namespace QxStr {
inline constexpr unsigned ScheduleFileFilter = 62025; // the file dialog's, "|" between parts
inline constexpr unsigned ScheduleFileTitle = 62026;
// One unreadable event at load: the first, " '", its name, "'.", a line break, the second.
inline constexpr unsigned EventUnreadable = 63041;
inline constexpr unsigned EventLeftOut = 63042;
// Several unreadable events at load: "%d" their number; then the rest beyond those named;
// then the question to go on.
inline constexpr unsigned EventsUnreadable = 63071;
inline constexpr unsigned EventsUnreadableMore = 63072;
inline constexpr unsigned EventsUnreadableGoOn = 63073;
inline constexpr unsigned SaveUnsaved = 63043; // the save prompt
inline constexpr unsigned CheckQuestion = 63049;
// An unreadable event in the check: the first, " '", its name, "' ", the second.
inline constexpr unsigned CheckEventUnreadable = 63050;
inline constexpr unsigned CheckDeleteUnreadable = 63051;
inline constexpr unsigned CheckFinished = 63052;
inline constexpr unsigned ScheduleFull = 63058;
inline constexpr unsigned CannotSaveSchedule = 63059; // "%s" the path, "%s" the reason
inline constexpr unsigned CannotReadSchedule = 63061; // "%s" the path, "%s" the reason
inline constexpr unsigned NameNotWritable = 63062;
} // namespace QxStr

// Control numbers of the dialog layouts; 1, 2 and 9 are OK, Cancel and Help everywhere.
namespace QxCtl {
inline constexpr unsigned Ok = 1;
inline constexpr unsigned Cancel = 2;
inline constexpr unsigned HelpButton = 9;
inline constexpr unsigned EventList = 101; // the view's list of events
inline constexpr unsigned AboutVersion = 1111;
inline constexpr unsigned PasteName = 1100;
inline constexpr unsigned PasteDate = 1102;
inline constexpr unsigned PasteTime = 1103;
inline constexpr unsigned PasteAmPm = 1104;
inline constexpr unsigned SaveChangeNow = 1107;
inline constexpr unsigned SaveChangeDoNotAsk = 1109;
} // namespace QxCtl

// --- Dates and times: the calendar, the frequency page and its preview of the next runs. ---
namespace QxStr {
inline constexpr unsigned MonthNames = 61902;
inline constexpr unsigned DayHeads = 61905;
inline constexpr unsigned MonthEndQuestion = 63014;
inline constexpr unsigned BadStartDate = 63019;
inline constexpr unsigned BadStartTime = 63020;
inline constexpr unsigned BadEndTime = 63021;
inline constexpr unsigned BadEndDate = 63022;
inline constexpr unsigned MomentPassed = 63045;
inline constexpr unsigned EndPassed = 63046;
inline constexpr unsigned PreviewNoRun = 62100;
inline constexpr unsigned PreviewClockForward = 62101;
inline constexpr unsigned PreviewClockBack = 62102;
inline constexpr unsigned PreviewWeekend = 62103;
inline constexpr unsigned PreviewMarks = 62104; // the marks' short names, one a line
} // namespace QxStr

namespace QxHelp {
inline constexpr unsigned short Frequency = 213;
} // namespace QxHelp

// The frequency page (layout QxRes::FrequencyPage).
namespace QxCtl {
inline constexpr unsigned FreqOnce = 1062;
inline constexpr unsigned FreqPeriodic = 1063;
inline constexpr unsigned FreqOnceDate = 1031;
inline constexpr unsigned FreqOnceTime = 1055;
inline constexpr unsigned FreqOnceHalf = 1028;
inline constexpr unsigned FreqStartDate = 1029;
inline constexpr unsigned FreqStartTime = 1054;
inline constexpr unsigned FreqStartHalf = 1032;
inline constexpr unsigned FreqValue = 1030;
inline constexpr unsigned FreqUnit = 1044;
inline constexpr unsigned FreqHasEnd = 1065;
inline constexpr unsigned FreqEndDate = 1033;
inline constexpr unsigned FreqEndTime = 1059;
inline constexpr unsigned FreqEndHalf = 1034;
inline constexpr unsigned FreqSkipWeekends = 1036;
inline constexpr unsigned FreqPreview = 1120; // the next runs
} // namespace QxCtl

// --- The event sheet: its main page and the scan options page. ---
namespace QxStr {
inline constexpr unsigned ProgramBrowseTitle = 62006;
inline constexpr unsigned ProgramBrowseFilter = 62007;
inline constexpr unsigned EventTypeNames = 62009;  // scan, program, message; one a line
inline constexpr unsigned WindowTypeNames = 62010; // normal, minimized, maximized, hidden
inline constexpr unsigned ReportBrowseTitle = 62011;
inline constexpr unsigned ReportBrowseFilter = 62012;
inline constexpr unsigned ReportFileButton = 62013;
inline constexpr unsigned ReportFolderButton = 62014;
inline constexpr unsigned SheetButtons = 62020; // OK, Cancel, Help; one a line
inline constexpr unsigned ReceiverPrompt = 62022;
inline constexpr unsigned TextTooLong = 61715; // "%d": the most characters a field takes
inline constexpr unsigned ProgramOnNetwork = 63008;
inline constexpr unsigned ReportOnNetwork = 63009;
inline constexpr unsigned NeedMessageText = 63017;
inline constexpr unsigned NeedReceiver = 63018;
inline constexpr unsigned NoDriveChosen = 63027;
inline constexpr unsigned DriveOnNetwork = 63028;
inline constexpr unsigned NoReportLocation = 63029;
inline constexpr unsigned NeedCommand = 63031;
} // namespace QxStr

namespace QxHelp {
inline constexpr unsigned short MainEvent = 211;
inline constexpr unsigned short ScanOptions = 212;
inline constexpr unsigned short Options = 600; // every page of the options sheet
} // namespace QxHelp

// The main page of the event sheet (layout QxRes::MainEventPage).
namespace QxCtl {
inline constexpr unsigned EventName = 1007;
inline constexpr unsigned EventDescription = 1060;
inline constexpr unsigned EventEnabled = 1093;
inline constexpr unsigned EventLogFirst = 1096; // always, failure only, never
inline constexpr unsigned EventType = 1028;
inline constexpr unsigned EventWindow = 1071;
inline constexpr unsigned EventProgram = 1073;
inline constexpr unsigned EventCommand = 1074;
inline constexpr unsigned EventStartIn = 1008;
inline constexpr unsigned EventBrowse = 1079;
inline constexpr unsigned EventMessage = 1110;
inline constexpr unsigned EventReceiver = 1070;
} // namespace QxCtl

// The scan options page (layout QxRes::ScanOptionsPage).
namespace QxCtl {
inline constexpr unsigned ScanDrives = 1015;
inline constexpr unsigned ScanSelectLocal = 1029;
inline constexpr unsigned ScanSelectNetwork = 1028;
inline constexpr unsigned ScanClearDrives = 1027;
inline constexpr unsigned ScanMemory = 1018;
inline constexpr unsigned ScanBoot = 1022;
inline constexpr unsigned ScanPartition = 1023;
inline constexpr unsigned ScanAllFiles = 1019;
inline constexpr unsigned ScanPacked = 1021;
inline constexpr unsigned ScanArchives = 1020;
inline constexpr unsigned ScanBeep = 1034;
inline constexpr unsigned ScanHeuristics = 1035;
inline constexpr unsigned ScanRepair = 1037;
inline constexpr unsigned ScanMessages = 1116;
inline constexpr unsigned ScanEventLog = 1033;
inline constexpr unsigned ScanDestination = 1114;
inline constexpr unsigned ScanMessageText = 1115;
inline constexpr unsigned ScanDestinationLabel = 1117;
inline constexpr unsigned ScanMessageTextLabel = 1118;
inline constexpr unsigned ScanReporting = 1036;
inline constexpr unsigned ScanReportBrowse = 1030;
inline constexpr unsigned ScanReportLocation = 1082;
inline constexpr unsigned ScanExtraSwitches = 1007;
} // namespace QxCtl

// The folder choice (layout QxRes::FolderDialog).
namespace QxCtl {
inline constexpr unsigned FolderPath = 1007;
inline constexpr unsigned FolderDrive = 1028;
inline constexpr unsigned FolderList = 1085;
} // namespace QxCtl

// --- Defaults for new events: the options sheet, its general page, and the program and
// message lists page with its two small dialogs. ---
namespace QxStr {
inline constexpr unsigned OptionsNotSaved = 63044;
} // namespace QxStr

// The general options page (layout QxRes::GeneralOptionsPage).
namespace QxCtl {
inline constexpr unsigned GenValue = 1030;
inline constexpr unsigned GenUnit = 1044;
inline constexpr unsigned GenSkipWeekends = 1036;
inline constexpr unsigned GenNoEnd = 1034;      // first of two: no end, with an end
inline constexpr unsigned GenLogAlways = 1095;  // first of three: always, failure only, never
inline constexpr unsigned GenSaveAtOnce = 1106; // first of three: at once, on Save, ask
inline constexpr unsigned SheetApply = 59904;   // the apply button sheets never show
} // namespace QxCtl

// The program and message lists page (layout QxRes::SpawnOptionsPage) and its dialogs
// (QxRes::ProgramDialog, QxRes::MessageDialog).
namespace QxCtl {
inline constexpr unsigned SpawnPrograms = 1047;
inline constexpr unsigned SpawnProgramAdd = 1049;
inline constexpr unsigned SpawnProgramEdit = 1052;
inline constexpr unsigned SpawnProgramDelete = 1053;
inline constexpr unsigned SpawnMessages = 1048;
inline constexpr unsigned SpawnMessageAdd = 1054;
inline constexpr unsigned SpawnMessageEdit = 1055;
inline constexpr unsigned SpawnMessageDelete = 1056;
inline constexpr unsigned ProgramCommand = 1008;
inline constexpr unsigned ProgramDescription = 1060;
inline constexpr unsigned ProgramDirectory = 1010;
inline constexpr unsigned ProgramBrowse = 1059;
inline constexpr unsigned MessageText = 1060;
} // namespace QxCtl

// --- What each run did: the selected event's last run, its history, and Run Now. ---
namespace QxCmd {
inline constexpr unsigned EventHistory = 32803;
inline constexpr unsigned EventRunNow = 32804;
} // namespace QxCmd

namespace QxStr {
inline constexpr unsigned HistoryCaption = 63100; // "%s": the event's name
inline constexpr unsigned HistoryColumns = 63101; // started, result, duration; one a line
inline constexpr unsigned HistoryNone = 63102;
inline constexpr unsigned HistoryNoOutput = 63103;
inline constexpr unsigned LastRunPane = 63104; // "%s": when and how it ended
inline constexpr unsigned NeverRunPane = 63105;
inline constexpr unsigned NoEngineRunning = 63106;
inline constexpr unsigned RunNowAsked = 63107;  // "%s": the event's name
inline constexpr unsigned RunNowFailed = 63108; // "%s": the reason
inline constexpr unsigned RunNowUnsaved = 63109;
inline constexpr unsigned HistoryOutputLabel = 63110;
inline constexpr unsigned HistoryClose = 63111;
} // namespace QxStr

namespace QxHelp {
inline constexpr unsigned short History = 320; // the history dialog and Run Now
} // namespace QxHelp

// The history dialog.
namespace QxCtl {
inline constexpr unsigned HistoryRuns = 1130;
inline constexpr unsigned HistoryOutput = 1131;
} // namespace QxCtl

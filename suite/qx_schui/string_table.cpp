#include "string_table.h"

namespace {

// Texts by number. Formats take their arguments as noted.
constexpr CStringResource kStrings[] = {
    // --- The engine ---
    // Run-log result texts; the argument is the event's name.
    {55001, "Event \"%s\" ran."},
    {55002, "Event \"%s\" FAILED to run."},
    // Self-test failure message box; the argument is the program file's path.
    {55003, "The program file %s has been altered or damaged and failed its self-test.\n"
            "The scheduler will not start. Reinstall the Quorvex Scheduler."},

    // --- The schedule editor ---
    // Application title (window caption, message box titles).
    {2, "Quorvex Schedule Editor"},

    // Calendar and date texts: month names, day names for dates, two-letter day heads.
    {61902, "January\nFebruary\nMarch\nApril\nMay\nJune\nJuly\nAugust\nSeptember\nOctober\n"
            "November\nDecember"},
    {61903, "Sun\nMon\nTue\nWed\nThu\nFri\nSat"},
    {61905, "SuMoTuWeThFrSaSu"},

    // Lists (one item a line; the orders are fixed by the code that uses them).
    {62002, "Minutes\nHours\nDays\nWeeks\nMonths"},              // period units 1 to 5
    {62009, "Virus scan\nProgram\nNetwork message"},             // event types offered for an event
    {62010, "Normal\nMinimized\nMaximized\nHidden"},             // window types 1 to 4
    {62015, "On\nNext run\nType\nName\nFrequency\nDescription"}, // list columns
    {62016, "Virus scan\nProgram\nMessage"},                     // type column of the list
    {62018, "Once"},
    {62020, "OK\nCancel\nHelp\n"}, // buttons of the property sheets
    {62022, "(type a user or computer name)"},

    // File dialogs: titles, and filters whose parts are separated by "|".
    {62006, "Choose the Program to Run"},
    {62007, "All files (*)|*|Shell scripts (*.sh)|*.sh||"},
    {62011, "Choose the Scan Report File"},
    {62012, "Text files (*.txt)|*.txt|All files (*)|*||"},
    {62013, "Report &file..."},
    {62014, "Report &folder..."},
    {62017, "Choose Where the Run Log Is Written"},
    {62019, "Log files (*.log)|*.log|All files (*)|*||"},
    {62025, "Schedule files (*.sdf)|*.sdf|All files (*)|*||"},
    {62026, "Choose a Schedule File"},

    // Captions.
    {62021, "Scheduler Options"},
    {62023, "Quorvex Schedule Editor, version"},
    {63032, "New Event"},
    {63033, "Edit Event"},
    {63035, "Run Log"},

    // Messages of the event pages.
    {63005, "Please give the event a name."},
    {63006, "An event of this name is already in the schedule. Choose OK to type another "
            "name, or Cancel to close without saving the event."},
    {63008, "The program lies on a network drive, which may not be reachable when the event "
            "runs. Use it anyway?"},
    {63009, "The report is to be written to a network drive, which may not be reachable when "
            "the scan runs. Use it anyway?"},
    {63014, "The start date is the last day of its month.\n\nChoose Yes to run the event on "
            "the last day of every month, No to run it on this day number each month (it is "
            "then left out in shorter months), or Cancel to change the date."},
    {63017, "Please type the text of the message. Choose OK to type it, or Cancel to close "
            "without saving the event."},
    {63018, "Please give the user or computer that receives the message. Choose OK to give "
            "one, or Cancel to close without saving the event."},
    {63019, "The start date cannot be read. Choose OK to correct it, or Cancel to close "
            "without saving the event."},
    {63020, "The start time cannot be read. Choose OK to correct it, or Cancel to close "
            "without saving the event."},
    {63021, "The end time cannot be read. Choose OK to correct it, or Cancel to close "
            "without saving the event."},
    {63022, "The end date cannot be read. Choose OK to correct it, or Cancel to close "
            "without saving the event."},
    {63023, "The date cannot be read. Choose OK to correct it, or Cancel to close without "
            "saving the event."},
    {63024, "The time or the number of units cannot be read. Choose OK to correct it, or "
            "Cancel to close without saving the event."},
    {63025, "The end lies before the start. Choose OK to go on without this end, or Cancel "
            "to correct it."},
    // Paste: OK keeps the copied event's start and end.
    {63070, "The new start lies after the end of the copied event. Choose OK to paste the "
            "event with the start and end it had, or Cancel to change the start."},
    {63027, "No drive is chosen for the scan. Scan without naming any drive?"},
    {63028, "A chosen drive is a network drive, which may not be reachable when the scan "
            "runs.\n\nChoose Yes to scan it anyway, No to change the drives, or Cancel to "
            "close without saving the event."},
    {63029, "A report is asked for, but no report location is given. Choose OK to scan "
            "without a report, or Cancel to give a location."},
    {63031, "Please give the command of the program to run. Choose OK to type it, or Cancel "
            "to close without saving the event."},
    {63045, "This moment has already passed. Choose OK to give a later date or time, or "
            "Cancel to close without saving the event."},
    {63046, "The end has already passed. Choose OK to go on without an end, or Cancel to "
            "give a later end."},

    // The frequency page's list of the next runs. The arguments of 62101 are the event's
    // clock time and the time it runs at; the marks of 62104 are, in order: moved forward,
    // shown twice, weekend.
    {62100, "No further run."},
    {62101, "%s does not exist on this day: the clock is put forward, so the event runs at "
            "%s."},
    {62102, "%s comes twice on this day: the clock is put back, and the event runs at the "
            "first."},
    {62103, "A Saturday or Sunday: the event skips weekends, so it does not run on this day."},
    {62104, "clock put forward\nclock put back\nweekend, no run"},

    // The event sheet: the prompt of a text field given more characters than it takes ("%d"
    // is that number).
    {61715, "Please enter no more than %d characters."},

    // Messages of the run log.
    {63036, "There is no run log yet at"},
    {63037, "It is written the first time an event whose logging is switched on runs."},
    {63038, "The program that shows the run log could not be started."},
    {63039, "There is not enough memory to start the program that shows the run log."},

    // Messages of the schedule document and the start-up.
    {63041, "The event"},
    {63042, "cannot be read and is left out of the schedule.\n\nChoose OK to go on loading, "
            "or Cancel to stop."},
    // The load's one message for several events it cannot read ("%d" is their number, then
    // how many more there are than it names).
    {63071, "These %d events cannot be read and are left out of the schedule:"},
    {63072, "... and %d more."},
    {63073, "Choose OK to go on loading, or Cancel to stop."},
    {63043, "The schedule has changes that are not saved yet. Save them now?"},
    {63044, "The options could not all be saved. Choose Retry to try again, or Cancel to "
            "keep what was saved so far."},
    {63048, "Delete the selected events from the schedule?"},
    {63049, "Check every event of the schedule now? Events that cannot be read are offered "
            "for deletion."},
    {63050, "The event"},
    {63051, "cannot be read and would never run. Delete it from the schedule?"},
    {63052, "The schedule check is finished."},
    {63053, "The schedule file cannot be opened. The scheduler may be using it; please try "
            "again in a moment."},
    {63054, "is missing or damaged. Please reinstall the Quorvex Scheduler."},
    {63056, "does not exist. Create a new, empty schedule file there?"},
    {63057, "The schedule file could not be created. Check that its folder exists and that "
            "you may write to it."},
    {63058, "The schedule already holds 1000 events, as many as it can. Delete an event "
            "before adding another."},
    {63062, "An event name cannot hold a line break or the character ']'. Please choose "
            "another name."},
    // The arguments are the path and the reason given by the system.
    {63059, "The schedule could not be saved to '%s': %s.\n\nThe schedule file was left as it "
            "was, and your changes are kept in the editor."},
    {63060, "A working copy of the schedule could not be made in the temporary folder '%s': "
            "%s.\n\nQuorvex Schedule Editor will terminate."},
    {63061, "The schedule file '%s' could not be read: %s.\n\nThe schedule shown is left as "
            "it was."},
    {63120, "The schedule file '%s' cannot be used: %s.\n\nQuorvex Schedule Editor will "
            "terminate."},

    // Save and the view when another program changed the schedule file meanwhile: the
    // path, then the list of events changed on both sides, one "'name': kind" a line.
    {63080, "Another program changed the schedule file '%s' since the editor read it. Its "
            "changes to the other events are kept, but these events were changed there and "
            "here:\n\n%s\nChoose Yes to save the editor's version of them, No to keep the "
            "other program's version, or Cancel to save nothing now."},
    {63081, "changed in both\nadded in both\ndeleted here, changed there\nchanged here, "
            "deleted there"},
    {63082, "Another program changed the schedule file '%s'. Load it again to show the "
            "schedule as it is now?"},
    {63083, "Another program changed the schedule file '%s'. Load it again? The changes not "
            "yet saved in the editor would be lost; Save instead keeps the other program's "
            "changes together with yours."},
    {63084, "another program kept changing it while it was being saved"},

    // The caption's mark and the status pane of a schedule file that may not be written,
    // and the next-run text of an event that will not run again.
    {63063, " (read-only)"},
    {63064, "No further run"},
    {63065, "READ-ONLY"},

    // What each run did: the history dialog, the last-run pane, Run Now.
    {63100, "Run History of %s"},
    {63101, "Started\nResult\nDuration"},
    {63102, "No run of this event is recorded yet. Runs are recorded by the scheduler "
            "engine as they end."},
    {63103, "No output is kept for this run."},
    {63104, "Last run: %s"},
    {63105, "Not run yet"},
    {63106, "No Quorvex Scheduler engine is running for this schedule file, so nothing can "
            "run the event now. Start the engine (qxschnts in a terminal, or its service) "
            "and choose Run Now again."},
    {63107, "The scheduler engine was asked to run \"%s\" now. Its run appears in the "
            "event's History within seconds of its end."},
    {63108, "The scheduler engine could not be asked to run the event: %s."},
    {63109, "The scheduler engine runs the event as the schedule file holds it. Your "
            "changes are not saved yet: save them first to run the event as you see it."},
    {63110, "Output of the chosen run (the last 64 KiB of its standard output and error):"},
    {63111, "Close"},

    // Status-bar texts of the framework: the idle message and the key indicators.
    {57345, "Ready"},
    {59137, "CAP"},
    {59138, "NUM"},
    {59139, "SCRL"},

    // Prompts of the commands, shown in the status bar ("prompt\ntool tip").
    {57600, "Choose a schedule file to start anew\nNew"},
    {57601, "Open another schedule file\nOpen"},
    {57603, "Save the schedule to its file\nSave"},
    {32802, "Save the schedule under another file name\nSave As"},
    {32801, "Check that every event of the schedule can be read\nCheck Schedule"},
    {57616, "Open this schedule file"},
    {57617, "Open this schedule file"},
    {57618, "Open this schedule file"},
    {57619, "Open this schedule file"},
    {57665, "Quit the schedule editor; asks to save changes\nExit"},
    {57634, "Copy the selected event\nCopy"},
    {57635, "Copy the selected event and remove it from the schedule\nCut"},
    {57637, "Add a copy of the copied event under a new name\nPaste"},
    {32787, "Create a new event\nNew Event"},
    {32788, "Change the selected event\nEdit Event"},
    {32789, "Delete the selected events\nDelete"},
    {32780, "Enable the selected events\nEnable"},
    {32781, "Disable the selected events\nDisable"},
    {32803, "Show the recorded runs of the selected event and what each printed\nHistory"},
    {32804, "Ask the running scheduler engine to run the selected event now\nRun Now"},
    {32790, "Choose the font of the event list\nFont"},
    {32772, "Set the defaults for new events and how changes are saved\nOptions"},
    {32775, "Show or hide the tool tips\nTool Tips"},
    {59392, "Show or hide the tool bar\nToggle ToolBar"},
    {59393, "Show or hide the status bar\nToggle StatusBar"},
    {32791, "Show the log of the events that have run\nRun Log"},
    {32792, "Choose where the scheduler writes its run log\nRun Log Location"},
    {32793, "Show the help on the schedule editor\nHelp"},
    {32794, "Show the help contents\nHelp Contents"},
    {57666, "List the help topics\nHelp Index"},
    {57667, "Find a help topic\nHelp Topics"},
    {57668, "How to use the help\nUsing Help"},
    {57669, "Show help on the window at hand\nContext Help"},
    {57670, "Show help on the window at hand\nHelp"},
    {57664, "Show the program's version\nAbout"},
};

} // namespace

std::span<const CStringResource> StringTable() {
    return kStrings;
}

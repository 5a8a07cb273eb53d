/*
 * Builds the demo event and adds it to a schedule file through CScheduleFile. OpenFile takes the
 * file, IsNameFree and WriteEvent add the event, and Close writes it back. Every early return
 * after an open that succeeded calls Close first. DemoResultText turns the outcome into one
 * console line.
 */
#include "demo_event.h"

#include "clock.h"
#include "schedule_file.h"

CScheduleEvent DemoEvent(TimeValue now) {
    CScheduleEvent event;
    event.Name = kDemoEventName;
    event.Description = std::string("Added by qxschnts -demo: starts ") + kDemoProgram +
                        " every minute and logs each run. Delete this event in the editor, "
                        "or its section in the schedule file, to stop it.";
    event.StartTime = now / 60 * 60;
    // NextTime starts equal to StartTime, so the first run falls on that whole minute.
    event.NextTime = event.StartTime;
    event.EndTime = 0;
    event.WeekendDisable = false;
    event.Enabled = true;
    // Minute units with a value of 1 repeat the run every minute.
    event.SetPeriodUnits(static_cast<std::int32_t>(PeriodUnit::Minute));
    event.SetPeriodValue(1u);
    event.EventType = EventType::Spawn;
    event.CmdLine = kDemoProgram;
    event.WindowType = WindowType::Hidden;
    event.LogAction = LogAction::Always;
    return event;
}

CDemoResult AddDemoEvent(const std::string& schedulePath) {
    CScheduleFile file;
    switch (file.OpenFile(schedulePath)) {
    case ScheduleOpen::Opened:
        break;
    case ScheduleOpen::NoSections:
        // An empty or new file gets the event; one that holds blanks or comments but no
        // section may be someone's notes, and a section written into it would make it look
        // like a schedule file.
        if (file.LookedIdentity() != nullptr && file.LookedIdentity()->Size > 0) {
            CDemoResult refused{DemoOutcome::Failed, file.Failure()};
            file.Close();
            return refused;
        }
        break;
    default:
        // Refused, held by another program, or no schedule file: left alone.
        return {DemoOutcome::Failed, file.Failure()};
    }
    if (!file.IsNameFree(kDemoEventName)) {
        file.Close();
        // An event of that name is reported with no reason, and nothing is written.
        return {DemoOutcome::AlreadyThere, {}};
    }
    if (!file.WriteEvent(kDemoEventName, DemoEvent(CurrentTime()))) {
        file.Close();
        return {DemoOutcome::Failed, "the event could not be written into " + schedulePath};
    }
    // Close is where the file is rewritten, so its failure is reported as a failed rewrite.
    if (!file.Close())
        return {DemoOutcome::Failed, schedulePath + " could not be rewritten"};
    return {DemoOutcome::Added, {}};
}

std::string DemoResultText(const CDemoResult& result, const std::string& runLogPath) {
    const std::string name = std::string("\"") + kDemoEventName + "\"";
    switch (result.Outcome) {
    case DemoOutcome::Added:
        return "Added the demo event " + name + ": it starts " + kDemoProgram +
               " every minute, and " + runLogPath + " gets a line for each run.\n";
    case DemoOutcome::AlreadyThere:
        return "The demo event " + name + " is in the schedule already.\n";
    // Failed falls through to the common line below, which follows Reason with a period, so Reason
    // carries none of its own.
    case DemoOutcome::Failed:
        break;
    }
    return "The demo event was not added: " + result.Reason + ".\n";
}

#include "demo_event.h"

#include "clock.h"
#include "dispatch_loop.h"
#include "schedule_file.h"

#include <sys/stat.h>

CScheduleEvent DemoEvent(TimeValue now) {
    CScheduleEvent event;
    event.Name = kDemoEventName;
    event.Description = std::string("Added by qxschnts -demo: starts ") + kDemoProgram +
                        " every minute and logs each run. Delete this event in the editor, "
                        "or its section in the schedule file, to stop it.";
    event.StartTime = now / 60 * 60;
    event.NextTime = event.StartTime;
    event.EndTime = 0;
    event.WeekendDisable = false;
    event.Enabled = true;
    event.SetPeriodUnits(static_cast<std::int32_t>(PeriodUnit::Minute));
    event.SetPeriodValue(1u);
    event.EventType = EventType::Spawn;
    event.CmdLine = kDemoProgram;
    event.WindowType = WindowType::Hidden;
    event.LogAction = LogAction::Always;
    return event;
}

namespace {

bool HasContent(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

} // namespace

CDemoResult AddDemoEvent(const std::string& schedulePath) {
    if (const auto refusal = ScheduleFileRefusal(schedulePath))
        return {DemoOutcome::Failed, refusal->Reason};
    const bool hadContent = HasContent(schedulePath);
    CScheduleFile file;
    const bool opened = file.Open(schedulePath);
    if (!file.GotLock())
        return {DemoOutcome::Failed,
                file.Failure().empty() ? ScheduleOpenFailure(schedulePath, false) : file.Failure()};
    // A file with text but no sections is no schedule file: writing a section into it would
    // make it look like one.
    if (!opened && hadContent) {
        file.Close();
        return {DemoOutcome::Failed, ScheduleOpenFailure(schedulePath, true)};
    }
    if (!file.IsNameFree(kDemoEventName)) {
        file.Close();
        return {DemoOutcome::AlreadyThere, {}};
    }
    if (!file.WriteEvent(kDemoEventName, DemoEvent(CurrentTime()))) {
        file.Close();
        return {DemoOutcome::Failed, "the event could not be written into " + schedulePath};
    }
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
    case DemoOutcome::Failed:
        break;
    }
    return "The demo event was not added: " + result.Reason + ".\n";
}

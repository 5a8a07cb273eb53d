#pragma once

#include "schedule_event.h"
#include "time_value.h"

#include <string>

// The demo event a newcomer adds with "-demo": a harmless program started every minute with
// every run logged, so that a first run shows the engine at work within a minute. Its name
// says what it is and how to be rid of it, as the run log and the editor show the name.
inline constexpr const char* kDemoEventName = "Demo (delete to stop)";
inline constexpr const char* kDemoProgram = "/bin/true";

// The demo event as added at `now`: it starts at the current whole minute, so a running
// engine runs it at its next tick, every day of the week, with no end.
CScheduleEvent DemoEvent(TimeValue now);

enum class DemoOutcome { Added, AlreadyThere, Failed };

struct CDemoResult {
    DemoOutcome Outcome = DemoOutcome::Failed;
    // Why it failed, for the user.
    std::string Reason;
};

// Adds the demo event to the schedule file at `schedulePath` through the schedule file's own
// handshake: takes the file (waiting out another program's LOCKED), writes the event unless
// an event of its name is there already, and releases the file with CHANGES_MADE, so an
// engine that runs on it takes the event up at its next minute. Every other event stays as
// it is. A file the engine would not use (not a regular file, unsafe for root, or with
// content but no sections) is left alone and the result says why.
CDemoResult AddDemoEvent(const std::string& schedulePath);

// What a console run says about the result, one line with its line end.
std::string DemoResultText(const CDemoResult& result, const std::string& runLogPath);

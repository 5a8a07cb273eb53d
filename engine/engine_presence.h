#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// Whether an engine runs a schedule file, for the editor's Run Now and the command line's
// -run: the running engine holds a lock on the companion "<schedule file>.engine" beside the
// schedule file and keeps its process id in it. The system drops the lock when the engine
// ends, however it ends, so a left-over file never claims a dead engine.

// The companion's path for the schedule file at `schedulePath`.
std::string EnginePresencePath(const std::string& schedulePath);

// Held by the engine for as long as it runs the schedule.
class CEnginePresence {
public:
    explicit CEnginePresence(const std::string& schedulePath);
    ~CEnginePresence();
    CEnginePresence(const CEnginePresence&) = delete;
    CEnginePresence& operator=(const CEnginePresence&) = delete;

    // This engine holds the lock; false when another engine runs the same schedule, or the
    // file cannot be made safely beside it.
    bool IsHeld() const { return Fd >= 0; }

private:
    int Fd = -1;
};

// The process id of the engine that runs the schedule file at `schedulePath`; empty when none
// does.
std::optional<pid_t> RunningEngine(const std::string& schedulePath);

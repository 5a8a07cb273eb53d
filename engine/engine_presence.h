#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// Whether an engine runs a schedule file, for the editor's Run Now and the command line's
// -run. The running engine holds a lock on the companion "<schedule file>.engine" beside the
// schedule file for its whole life (CEngineLock) and keeps its process id in it; the system
// drops the lock when the engine ends, however it ends, so a left-over file never claims a
// dead engine.

// The process id of the engine that runs the schedule file at `schedulePath` (0 when it holds
// the lock but its number cannot be read); empty when none does.
std::optional<pid_t> RunningEngine(const std::string& schedulePath);

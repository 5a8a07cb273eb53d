#pragma once

#include "program_digest.h"

#include <string>

// The stamp region of the engine's program file and its self-test. The build writes the
// toolkit version and the file's digest into the region after linking (tools/stamp_program);
// at start the engine checks its own file against it.

// The marker that starts the region, 16 characters. Only the region itself and the stamping
// tool may hold it: the engine takes it from the region in memory, never from a literal.
#define QX_PROGRAM_STAMP_MARKER "qx!program.stamp"

// The marker as the running program's region holds it.
std::string ProgramStampMarker();

// The toolkit version the build stored with the running program, as "%1d.%02d".
std::string ToolkitVersionText(std::uint8_t major, std::uint8_t minor);

// Checks the program file at `path` (the running program's own file at start) against the
// stamp the build put into it.
CSelfTestResult SelfTestProgramFile(const std::string& path);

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
};

} // namespace

std::span<const CStringResource> StringTable() { return kStrings; }

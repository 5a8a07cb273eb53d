#pragma once

#include "time_value.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The check of a schedule file before it is put in place, as crontab checks a crontab: every
// problem with its line, and warnings about what the engine accepts but is almost surely
// a mistake. It reads the text with the rules the schedule file is read by (lines, section
// headers, key lines, the first of duplicate sections and keys winning) and every event
// through the engine's own event reader, so it finds what the engine would skip.

enum class ProblemKind {
    Error,   // the engine refuses the file or skips the event
    Warning, // the engine takes it, most likely not as meant
};

struct CScheduleProblem {
    std::size_t Line = 0; // from 1; 0 for the file as a whole
    ProblemKind Kind = ProblemKind::Error;
    std::string Text;
};

struct CScheduleCheck {
    // In line order.
    std::vector<CScheduleProblem> Problems;
    // The events the engine would run.
    std::size_t Events = 0;

    std::size_t Count(ProblemKind kind) const;
};

// Checks the text of a schedule file as the engine would read it at `now` (whose past
// one-time events no longer run).
CScheduleCheck CheckScheduleText(std::string_view text, TimeValue now);

// The two texts hold the same sections in the same order with the same key lines, apart
// from [SchedulerSetup], whose status and run-log path the engine writes on its own: no
// other writer has changed the events from one to the other.
bool SameEventSections(std::string_view a, std::string_view b);

// One problem as a line for the user, in the form compilers use so that editors can jump
// to it: "<file>:<line>: error: <text>" (without the line for the file as a whole).
std::string ProblemLine(std::string_view fileName, const CScheduleProblem& problem);

// The closing line: "<file>: 2 errors, 1 warning; 3 events would run.".
std::string CheckSummary(std::string_view fileName, const CScheduleCheck& check);

#pragma once

#include <string>

// The engine's commands for whoever changes the schedule without the editor (a person by
// hand, a configuration tool on many machines), as crontab serves cron's users: check a
// schedule file, put a checked one in place, or edit the schedule and put it in place.
// Each reports on the terminal and returns the process's exit status.

// -check: the problems found, when there are only warnings.
inline constexpr int kExitWarnings = 3;

// Reads the schedule file `file` ("-": standard input) as the engine would and writes every
// problem with its line to standard output, then a summary. kExitSuccess when there is
// nothing to say, kExitFailure for errors (or a file that cannot be read), kExitWarnings
// for warnings only.
int CheckScheduleCommand(const std::string& file);

// Checks `file` ("-": standard input) as CheckScheduleCommand does, saying the problems on
// standard error, and, when it has no errors, puts the text it checked in place of the
// schedule file at `schedulePath`: under the schedule file's lock (waiting out another
// program's LOCKED), in one atomic replace that keeps the schedule file's owner and mode,
// marked CHANGES_MADE, so that a running engine loads it at its next whole minute.
// kExitSuccess when it is in place, else kExitFailure with the schedule file as it was.
int ReplaceScheduleCommand(const std::string& file, const std::string& schedulePath);

// Edits a private copy of the schedule file at `schedulePath` with $VISUAL, else $EDITOR,
// else vi, and puts it in place as ReplaceScheduleCommand does. A copy with errors is not
// put in place: the user may edit it again; declined, the copy is kept and named. Nor is
// it when another program changed the schedule's events during the edit. Unchanged, the
// schedule file is left alone.
int EditScheduleCommand(const std::string& schedulePath);

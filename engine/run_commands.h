#pragma once

#include <cstdio>
#include <string>

// The command line's look at what the engine did, and its trial run:
//   qxschnts -history [NAME]   the recorded runs, oldest first, one a line
//   qxschnts -output NAME      what the last recorded run of NAME printed
//   qxschnts -run NAME         runs NAME now in the foreground as the engine would
// Each returns the program's exit status. They read the schedule file and the run log of
// this user's Windows directory, as the engine does.

// Where the commands look: the schedule file and the run log it names.
struct CRunCommandPlace {
    std::string SchedulePath;
    std::string DefaultLogPath;
};
CRunCommandPlace DefaultRunCommandPlace();

// "start  event  result  duration" for each recorded run (of `eventName` only, when given).
// 0; 1 when nothing is recorded for a named event or the history cannot be read.
int PrintRunHistory(const CRunCommandPlace& place, const std::string& eventName, std::FILE* out,
                    std::FILE* err);

// The output kept for the last recorded run of `eventName`. 0; 1 when there is none.
int PrintLastOutput(const CRunCommandPlace& place, const std::string& eventName, std::FILE* out,
                    std::FILE* err);

// Runs the event `eventName` now, in the foreground: the same words, program search, start
// directory, standard input (/dev/null), session and signals as the engine gives it, and, when
// an engine runs this schedule and its environment can be read, the engine's environment
// (else this one, as the engine would clean it; the difference is said). Its output is copied
// to `out` as it comes; the end ("exit 3 after 0.21 s") goes to `err`. Not recorded in the
// history: a trial is not a run of the schedule. The program's exit status; 128 + the signal
// that ended it; 127 when it could not be started (126 when it was found but not started);
// 1 when the event cannot be read.
int RunEventInForeground(const CRunCommandPlace& place, const std::string& eventName,
                         std::FILE* out, std::FILE* err);

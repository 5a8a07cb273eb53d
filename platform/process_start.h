#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Starting the programs the engine runs. A command line is split into words the way a POSIX
// shell splits them (blanks, single and double quotes, backslash) without any expansion and
// without a shell; the first word is the program. The program starts in its own session with
// /dev/null as standard input, standard output and error inherited (or both sent to a file the
// caller names), no other descriptor, the
// engine's environment without the service manager's variables (NOTIFY_SOCKET, WATCHDOG_*,
// LISTEN_*, INVOCATION_ID) plus QX_SHOW=<show command>, every signal at its default and none
// blocked. The engine
// never waits for a program; finished children are reaped by ReapStartedChildren so that
// none is left a zombie.

// What became of one start. ErrorCode is the system error code (an errno value) when the
// program could not be started, 0 otherwise.
struct CProcessStartResult {
    bool Started = false;
    int ErrorCode = 0;
    pid_t ProcessId = -1;
    // A process descriptor of the started child (pidfd), opened before anyone could reap it,
    // when asked for with KeepEndStatus; the caller closes it. -1 otherwise.
    int ProcessFd = -1;
};

// How a start is wired beyond the command line.
struct CProcessStartOptions {
    // When not -1, the child's standard output and error both go to this descriptor.
    int OutputFd = -1;
    // Keep the child's wait status when it is reaped, for TakeEndStatus, and hand back a
    // process descriptor that becomes readable when the child ends.
    bool KeepEndStatus = false;
};

// Splits a command line into words as a POSIX shell does, with no expansion: blanks (space,
// tab, line break) separate words; inside single quotes every character stands as written;
// inside double quotes a backslash escapes only $ ` " \ and a line break; outside quotes a
// backslash takes the next character literally. Empty when a quote is left open or the line
// ends in a lone backslash: such a line is refused rather than guessed at.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line);

// The file a program word names. A word holding '/' names its file directly (a relative one
// against the engine's current directory). A bare name is looked for in `ownDirectory`
// first, then in each directory of $PATH, taking the first executable regular file. Empty,
// with `errorCode` set (ENOENT, or EACCES when only unusable candidates exist), when there
// is none.
std::optional<std::string> FindProgram(const std::string& word, const std::string& ownDirectory,
                                       int& errorCode);

// Starts the program of `commandLine`. `startDirectory`, when not empty, becomes its working
// directory; `showCommand` is handed on as QX_SHOW. `ownDirectory` is where bare program
// names are looked for first (the engine's own directory). Every failure (a refused command
// line, a program not found or not executable, a bad start directory) is reported here, at
// start, through ErrorCode, never silently in the child.
CProcessStartResult StartProcess(const std::string& commandLine, const std::string& startDirectory,
                                 int showCommand, const std::string& ownDirectory,
                                 const CProcessStartOptions& options = {});

// The wait status of a child started with KeepEndStatus once it has been reaped (by whoever
// reaped it), given out once; empty while it runs or when it was not started so.
std::optional<int> TakeEndStatus(pid_t pid);

// Reaps every started child that has ended, without blocking and without touching children
// the process started by other means (their waits are not stolen). Its cost grows with the
// number of children that ended, not with the number still running (unless a child of
// another part of the process has ended and waits for its own reaping). Returns how many
// started children are still running.
std::size_t ReapStartedChildren();

// How many wait calls ReapStartedChildren has made in this process: its cost.
std::uint64_t ChildReapWaits();

// Waits at most `milliseconds` for the started child `pid` to end and reaps it. Its exit
// status when it ended normally; -1 when it ended by a signal, is not a started child, or
// is still running when the time is up (it is then left running and reaped later).
int WaitForStartedChild(pid_t pid, int milliseconds);

// Blocks until every started child has ended and reaps them. For orderly ends of tests and
// tools; the engine itself never waits for its programs.
void WaitForStartedChildren();

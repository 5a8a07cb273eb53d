#pragma once

#include "schedule_event.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

class CRunRecorder;

// The scanner program a NORRIK event starts, with the engine's own switch before the
// event's parameters.
inline constexpr const char* kScannerProgram = "WNorrik32.exe";
inline constexpr const char* kScannerSwitch = " /!LFS";

// The show command handed to a started program for its window type: NORMAL 1, MIN 2, MAX 3,
// HIDDEN 0; any other value 1.
int ShowCommandOf(WindowType type);

// Replaces the first occurrence of `macro`, found without regard to case, with `value` in
// upper case. The text around it stays as it was, and later occurrences stay too.
void ReplaceMacro(std::string& parameters, std::string_view macro, std::string_view value);

// The command line a program event starts: the program part (the scanner and its switch for
// a NORRIK event, CmdLine otherwise), a blank, and CmdParams with "%UCT" (the current time
// as eight upper-case hexadecimal digits) and "%HOST" (the computer's name) replaced.
std::string EventCommandLine(const CScheduleEvent& event);

// Carries out due events: starts their programs or sends their messages, and hands every
// result to the run log.
class CEventActions {
public:
    // Records one action's result as the event's LogAction asks.
    using ResultLogger = std::function<void(const CScheduleEvent&, bool)>;

    // `ownDirectory` is where bare program names are looked for first (the engine's
    // directory); `console` receives the line for a program that cannot be started.
    CEventActions(ResultLogger logResult, std::string ownDirectory, std::FILE* console = stdout);

    // From now on every program started is handed to `recorder`, with its output going to
    // a file beside the run log that `runLogPath` names at the time of the start.
    void RecordRuns(CRunRecorder* recorder, std::function<std::string()> runLogPath);

    // A MESSAGE event sends its message; every other event starts its program. Returns
    // the action's result.
    bool RunEvent(const CScheduleEvent& event);

    // Starts the event's program without waiting for it. True when it was started. An
    // event with neither program nor parameters does nothing and logs nothing. A program
    // that cannot be started prints "<command line> - Error = <code>" on the console.
    bool StartEventProgram(const CScheduleEvent& event);

    // Sends CmdParams to UserToNotify ("SCREEN" meaning this computer). True when sent.
    bool SendEventMessage(const CScheduleEvent& event);

private:
    ResultLogger LogResult;
    std::string OwnDirectory;
    std::FILE* Console;
    CRunRecorder* Recorder = nullptr;
    std::function<std::string()> RunLogPath;
};

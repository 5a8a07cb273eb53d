/*
 * Turns a schedule event into its action: a program event becomes a command line (scanner or
 * CmdLine, plus parameters with %UCT and %HOST filled in) handed to StartProcess, and a MESSAGE
 * event goes to SendNetMessage. CEventActions hands every result to the LogResult hook. When
 * RecordRuns has set a recorder, each start is prepared through it, with output sent to the
 * recorder's descriptor and the end status kept.
 */
#include "event_actions.h"

#include "clock.h"
#include "net_message.h"
#include "process_start.h"
#include "run_recorder.h"
#include "system_paths.h"
#include "terminal_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// Only the low 32 bits are kept, as eight lower-case digits; ReplaceMacro raises them, so
// 0x5f3a1b2c ends up as "5F3A1B2C".
std::string HexTime(TimeValue time) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<std::uint32_t>(time));
    return text;
}

} // namespace

// The values follow the Windows SW_HIDE, SW_SHOWNORMAL, SW_SHOWMINIMIZED and SW_SHOWMAXIMIZED
// numbers.
int ShowCommandOf(WindowType type) {
    switch (type) {
    case WindowType::Normal:
        return 1;
    case WindowType::Min:
        return 2;
    case WindowType::Max:
        return 3;
    case WindowType::Hidden:
        return 0;
    default:
        return 1;
    }
}

// The match is made in an upper-cased copy; std::toupper maps byte to byte, so the position found
// there is the same in the original, e.g. "/t %uct" finds "%UCT" at 3.
void ReplaceMacro(std::string& parameters, std::string_view macro, std::string_view value) {
    const std::string upperMacro = UpperCase(macro);
    if (upperMacro.empty())
        return;
    // An empty macro returns early, before this search.
    const auto at = UpperCase(parameters).find(upperMacro);
    if (at == std::string::npos)
        return;
    parameters.replace(at, upperMacro.size(), UpperCase(value));
}

std::string EventCommandLine(const CScheduleEvent& event) {
    const std::string program = event.EventType == EventType::Norrik
                                    ? std::string(kScannerProgram) + kScannerSwitch
                                    : event.CmdLine;
    std::string parameters = event.CmdParams;
    // Both macros are looked for in the parameters as the event gives them.
    const std::string upper = UpperCase(parameters);
    // Both tests use the parameters as given, before either replacement is made.
    if (upper.find("%UCT") != std::string::npos)
        ReplaceMacro(parameters, "%UCT", HexTime(CurrentTime()));
    if (upper.find("%HOST") != std::string::npos)
        ReplaceMacro(parameters, "%HOST", ComputerName());
    // An event with empty CmdLine and CmdParams yields just " ", which StartEventProgram takes as
    // nothing to start.
    return program + " " + parameters;
}

CEventActions::CEventActions(ResultLogger logResult, std::string ownDirectory, std::FILE* console)
    : LogResult(std::move(logResult)), OwnDirectory(std::move(ownDirectory)), Console(console) {}

void CEventActions::RecordRuns(CRunRecorder* recorder, std::function<std::string()> runLogPath) {
    Recorder = recorder;
    RunLogPath = std::move(runLogPath);
}

bool CEventActions::RunEvent(const CScheduleEvent& event) {
    if (event.EventType == EventType::Message)
        return SendEventMessage(event);
    return StartEventProgram(event);
}

bool CEventActions::StartEventProgram(const CScheduleEvent& event) {
    const std::string commandLine = EventCommandLine(event);
    if (commandLine == " ")
        return false;
    CRunStart run;
    CProcessStartOptions options;
    // Without a recorder, run stays default and the start options keep their defaults.
    if (Recorder != nullptr) {
        run = Recorder->Prepare(event.Name, RunLogPath ? RunLogPath() : std::string());
        options.OutputFd = run.OutputFd;
        options.KeepEndStatus = true;
    }
    const auto result = StartProcess(commandLine, event.StartDirectory,
                                     ShowCommandOf(event.WindowType), OwnDirectory, options);
    // The recorder gets the prepared run back together with the start result, whether or not the
    // start succeeded.
    if (Recorder != nullptr)
        Recorder->Started(std::move(run), result);
    if (!result.Started && Console != nullptr) {
        // The number as the line has always carried it, and what it means. The command line
        // is schedule text: its control characters are not passed to the terminal.
        std::fprintf(Console, "<%s> - Error = %0d (%s)\n", ShownText(commandLine).c_str(),
                     result.ErrorCode, std::strerror(result.ErrorCode));
        std::fflush(Console);
    }
    // The result is logged only when a program was tried, not for an empty command line.
    if (LogResult)
        LogResult(event, result.Started);
    return result.Started;
}

bool CEventActions::SendEventMessage(const CScheduleEvent& event) {
    const std::string& text = event.CmdParams;
    std::string recipient = event.UserToNotify;
    if (SameNoCase(recipient, "SCREEN"))
        recipient = ComputerName();
    bool sent = false;
    // An empty recipient or empty text sends nothing, yet the false result is still logged.
    if (!recipient.empty() && !text.empty())
        sent = SendNetMessage(recipient, text);
    if (LogResult)
        LogResult(event, sent);
    return sent;
}

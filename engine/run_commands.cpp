/*
 * Serves the switches that show what the engine recorded and that try one event by hand. Every
 * path comes from the schedule and the run log it names, through HistoryPathFor and ReadRunOutput,
 * so these commands read the files the engine writes. RunEventInForeground takes the running
 * engine's environment when it can, starts the program with its output on a pipe, copies that
 * output while it runs, and then waits for its end status, which it reports but does not record.
 */
#include "run_commands.h"

#include "engine_presence.h"
#include "event_actions.h"
#include "process_start.h"
#include "program_digest.h"
#include "run_history.h"
#include "run_log.h"
#include "run_recorder.h"
#include "run_requests.h"
#include "suite_files.h"
#include "system_paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The run log is found by RunLogPath from the schedule and default log paths; the history and
// output paths are derived from it, so each command goes through here.
std::string RunLogOf(const CRunCommandPlace& place) {
    return RunLogPath(CRunLogTarget{place.SchedulePath, place.DefaultLogPath, nullptr});
}

// Puts this process in the environment of the engine `pid`, read from the system's record of
// it. False when it cannot be read (another user's engine, or it ended).
bool TakeEngineEnvironment(pid_t pid) {
    const auto text = ReadWholeFile("/proc/" + std::to_string(pid) + "/environ");
    if (!text || text->empty())
        return false;
    ::clearenv();
    // The old environment is cleared before any entry is read, so afterwards only the engine's
    // variables are set. Entries are NUL-separated and split at their first '=': "A=1\0B=x=y\0"
    // gives A=1 and B=x=y, and an entry without '=' or starting with '=' is skipped.
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        const std::string entry(rest.substr(0, end));
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos && equals > 0)
            ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return true;
}

// Copies what is in `pipe` now to `out`; false at its end.
bool CopyAvailable(int pipe, std::FILE* out) {
    char buffer[8192];
    for (;;) {
        // Reads until nothing more comes: a read of 0 is the end of the output and gives false,
        // EAGAIN (drained for now on the non-blocking pipe) or EINTR gives true so the caller
        // keeps watching, and any other error counts as the end.
        const ssize_t got = ::read(pipe, buffer, sizeof buffer);
        if (got > 0) {
            std::fwrite(buffer, 1, static_cast<std::size_t>(got), out);
            continue;
        }
        std::fflush(out);
        return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

} // namespace

CRunCommandPlace DefaultRunCommandPlace() {
    const std::string directory = WindowsDirectoryPath();
    return CRunCommandPlace{directory + "/qx_sched.sdf", directory + "/qx_sched.log"};
}

int PrintRunHistory(const CRunCommandPlace& place, const std::string& eventName, std::FILE* out,
                    std::FILE* err) {
    const std::string path = HistoryPathFor(RunLogOf(place));
    std::string error;
    const auto runs = ReadRunHistory(path, eventName, error);
    if (!runs) {
        std::fprintf(err, "qxschnts: %s\n", error.c_str());
        return 1;
    }
    if (runs->empty()) {
        if (eventName.empty())
            std::fprintf(err, "qxschnts: no runs are recorded yet in %s\n", path.c_str());
        else
            std::fprintf(err, "qxschnts: no runs of event \"%s\" are recorded in %s\n",
                         eventName.c_str(), path.c_str());
        // No runs at all is a plain empty listing (0); no runs of a named event is a failure (1).
        return eventName.empty() ? 0 : 1;
    }
    std::size_t nameWidth = 0;
    std::size_t resultWidth = 0;
    // Columns as wide as their widest entry; a run that never started has no duration.
    for (const CRunRecord& run : *runs) {
        nameWidth = std::max(nameWidth, run.Event.size());
        if (run.End != RunEnd::NotStarted)
            resultWidth = std::max(resultWidth, RunResultText(run).size());
    }
    // Result padding is added only when a duration follows, so a not-started row ends at its
    // result. With events "a" and "backup", nameWidth is 6 and "a" gets five spaces.
    for (const CRunRecord& run : *runs) {
        std::string line = StartText(run.StartMs) + "  " + run.Event +
                           std::string(nameWidth - run.Event.size(), ' ') + "  " +
                           RunResultText(run);
        if (run.End != RunEnd::NotStarted)
            line += std::string(resultWidth - RunResultText(run).size(), ' ') + "  " +
                    DurationText(run.DurationMs);
        std::fprintf(out, "%s\n", line.c_str());
    }
    return 0;
}

int PrintLastOutput(const CRunCommandPlace& place, const std::string& eventName, std::FILE* out,
                    std::FILE* err) {
    const std::string runLog = RunLogOf(place);
    std::string error;
    const auto runs = ReadRunHistory(HistoryPathFor(runLog), eventName, error);
    if (!runs || runs->empty()) {
        // An empty list is not a read failure, so its message is built here; that temporary string
        // lives to the end of the full expression, which keeps its c_str() valid in the call.
        std::fprintf(err, "qxschnts: %s\n",
                     runs ? ("no runs of event \"" + eventName + "\" are recorded in " +
                             HistoryPathFor(runLog))
                                .c_str()
                          : error.c_str());
        return 1;
    }
    // The history is oldest first, so this is the newest recorded run.
    const CRunRecord& last = runs->back();
    const auto output = ReadRunOutput(runLog, last, error);
    if (!output) {
        std::fprintf(err, "qxschnts: the last run of \"%s\" (%s, %s): %s\n", last.Event.c_str(),
                     StartText(last.StartMs).c_str(), RunResultText(last).c_str(), error.c_str());
        return 1;
    }
    std::fwrite(output->data(), 1, output->size(), out);
    std::fflush(out);
    return 0;
}

int RunEventInForeground(const CRunCommandPlace& place, const std::string& eventName,
                         std::FILE* out, std::FILE* err) {
    CScheduleEvent event;
    std::string error;
    if (!ReadScheduledEvent(place.SchedulePath, eventName, event, error)) {
        std::fprintf(err, "qxschnts: %s\n", error.c_str());
        return 1;
    }
    // An engine that is absent, has a pid of 0 or less, or whose environment cannot be read is
    // only reported: the trial still runs with this process's environment.
    if (const auto engine = RunningEngine(place.SchedulePath);
        !engine || *engine <= 0 || !TakeEngineEnvironment(*engine))
        std::fprintf(err,
                     "qxschnts: %s; the program gets this environment, less the service "
                     "manager's variables\n",
                     engine ? "the running engine's environment cannot be read"
                            : "no engine runs this schedule");
    if (event.EventType == EventType::Message) {
        CEventActions actions(nullptr, ProgramDirectory(), err);
        const bool sent = actions.SendEventMessage(event);
        std::fprintf(err, "qxschnts: the message of \"%s\" was %s\n", event.Name.c_str(),
                     sent ? "sent" : "not sent");
        return sent ? 0 : 1;
    }
    const std::string commandLine = EventCommandLine(event);
    if (commandLine == " ") {
        std::fprintf(err, "qxschnts: event \"%s\" names no program\n", event.Name.c_str());
        return 1;
    }
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        std::fprintf(err, "qxschnts: %s\n", std::strerror(errno));
        return 1;
    }
    CProcessStartOptions options;
    options.OutputFd = pipeEnds[1];
    options.KeepEndStatus = true;
    const std::int64_t started = MonotonicMs();
    const CProcessStartResult result =
        StartProcess(commandLine, event.StartDirectory, ShowCommandOf(event.WindowType),
                     ProgramDirectory(), options);
    ::close(pipeEnds[1]);
    // The write end was closed in this process just above, so the read end reaches end of file
    // once the program and anything it left holding the pipe have closed it.
    if (!result.Started) {
        ::close(pipeEnds[0]);
        std::fprintf(err, "<%s> - Error = %0d (%s)\n", commandLine.c_str(), result.ErrorCode,
                     std::strerror(result.ErrorCode));
        // As shells do: 127 when the program was not found, 126 for any other start failure.
        return result.ErrorCode == ENOENT ? 127 : 126;
    }
    // The output as it comes, until the program ends; what a program it left running in the
    // background prints afterwards is not waited for.
    ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    // `open` tells whether the pipe may still bring output; once false only the process descriptor
    // is polled, and since poll skips a negative descriptor, a missing one leaves the pipe alone
    // to watch.
    bool open = true;
    for (;;) {
        pollfd waits[2] = {{result.ProcessFd, POLLIN, 0}, {pipeEnds[0], POLLIN, 0}};
        if (::poll(waits, open ? 2 : 1, -1) < 0 && errno != EINTR)
            break;
        if (open && (waits[1].revents & (POLLIN | POLLHUP)) != 0)
            open = CopyAvailable(pipeEnds[0], out);
        // The program ended: what the pipe already holds is copied once more and the loop stops,
        // even with the pipe still open.
        if ((waits[0].revents & POLLIN) != 0) {
            if (open)
                CopyAvailable(pipeEnds[0], out);
            break;
        }
        // Without a process descriptor the end of the output stands for the end.
        if (result.ProcessFd < 0 && !open)
            break;
    }
    ::close(pipeEnds[0]);
    if (result.ProcessFd >= 0)
        ::close(result.ProcessFd);
    // The wait is bounded by 1000 ms when the descriptor already reported the end, else by a day,
    // as only the pipe's end was seen.
    WaitForStartedChild(result.ProcessId, result.ProcessFd >= 0 ? 1000 : 24 * 3600 * 1000);
    CRunRecord record;
    record.Event = event.Name;
    record.DurationMs = MonotonicMs() - started;
    // Stays 1 when no end status can be taken; otherwise the exit code, or 128 + the signal, so
    // signal 15 gives 143.
    int status = 1;
    if (const auto ended = TakeEndStatus(result.ProcessId)) {
        if (WIFEXITED(*ended)) {
            record.End = RunEnd::Exited;
            record.Code = status = WEXITSTATUS(*ended);
        } else if (WIFSIGNALED(*ended)) {
            record.End = RunEnd::Signalled;
            record.Code = WTERMSIG(*ended);
            status = 128 + record.Code;
        }
    }
    std::fprintf(err, "qxschnts: \"%s\": %s after %s\n", event.Name.c_str(),
                 RunResultText(record).c_str(), DurationText(record.DurationMs).c_str());
    return status;
}

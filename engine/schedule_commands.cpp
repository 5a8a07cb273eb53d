#include "schedule_commands.h"

#include "clock.h"
#include "command_line.h"
#include "schedule_check.h"
#include "schedule_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The whole text of `path` ("-": standard input); false with the system's reason.
bool ReadText(const std::string& path, std::string& text, std::string& error) {
    const int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = path + " cannot be read: " + std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = path + " cannot be read: " + std::strerror(errno);
        break;
    }
    if (fd != STDIN_FILENO)
        close(fd);
    return error.empty();
}

std::string TemporaryDirectory() {
    const char* directory = std::getenv("TMPDIR");
    return directory && *directory ? directory : "/tmp";
}

// A new file readable and writable by this user only, holding `text`: its path, or empty
// with the reason in `error`.
std::string PrivateCopy(const std::string& text, std::string& error) {
    std::string path = TemporaryDirectory() + "/qx_sched.XXXXXX.sdf";
    const int fd = mkstemps(path.data(), 4);
    if (fd < 0) {
        error =
            "no private copy can be made in " + TemporaryDirectory() + ": " + std::strerror(errno);
        return {};
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            error = path + " cannot be written: " + std::strerror(errno);
            close(fd);
            unlink(path.c_str());
            return {};
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (close(fd) != 0) {
        error = path + " cannot be written: " + std::strerror(errno);
        unlink(path.c_str());
        return {};
    }
    return path;
}

// Reads `file` ("-": standard input) into `text` and checks it as the engine would; false,
// said on standard error, when it cannot be read.
bool ReadAndCheck(const std::string& file, std::string& text, CScheduleCheck& check) {
    std::string error;
    if (!ReadText(file, text, error)) {
        std::fprintf(stderr, "qxschnts: %s\n", error.c_str());
        return false;
    }
    check = CheckScheduleText(text, CurrentTime());
    return true;
}

// Says the problems of `check` on `out`, each on its line, then the summary.
void Report(std::FILE* out, const std::string& name, const CScheduleCheck& check) {
    for (const CScheduleProblem& problem : check.Problems)
        std::fprintf(out, "%s\n", ProblemLine(name, problem).c_str());
    std::fprintf(out, "%s\n", CheckSummary(name, check).c_str());
}

// Puts `text` in place of the schedule file at `schedulePath` under its lock, marked
// CHANGES_MADE. With `before`, only while the schedule's events are still those of that
// text. False with the reason in `error`; the schedule file is then as it was.
bool PutInPlace(const std::string& schedulePath, const std::string& text, const std::string* before,
                std::string& error) {
    // A file the engine would refuse is not taken (a replace keeps its owner and mode), nor
    // one that another program keeps LOCKED or that is no schedule file. An empty or a new
    // schedule file gets the text.
    CScheduleFile file;
    const ScheduleOpen found = file.OpenFile(schedulePath);
    if (found != ScheduleOpen::Opened && found != ScheduleOpen::NoSections) {
        error = file.Failure();
        return false;
    }
    bool done = false;
    const std::string copy = PrivateCopy(text, error);
    if (!copy.empty()) {
        std::string now;
        std::string readError;
        if (before != nullptr && ReadText(schedulePath, now, readError) &&
            !SameEventSections(*before, now))
            error =
                "another program changed the events of " + schedulePath + " while you edited it";
        else if (file.ReplaceWithCopy(copy, error))
            done = true;
        unlink(copy.c_str());
    }
    // Releases the file: CHANGES_MADE after the replace, the status found otherwise.
    if (!file.Close() && done) {
        error = "the status of " + schedulePath + " could not be written";
        done = false;
    }
    return done;
}

// Runs the user's editor on `path` in the terminal; its exit status, or -1 when it could
// not be started.
int RunEditor(const std::string& path) {
    const char* editor = std::getenv("VISUAL");
    if (editor == nullptr || *editor == '\0')
        editor = std::getenv("EDITOR");
    if (editor == nullptr || *editor == '\0')
        editor = "vi";
    // Through the shell, as crontab does: the variable may hold the editor's own switches.
    const std::string command = std::string(editor) + " \"$1\"";
    std::vector<std::string> words{"/bin/sh", "-c", command, "qxschnts-edit", path};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The terminal's interrupt is the editor's while it runs.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldInt {};
    struct sigaction oldQuit {};
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    pid_t pid = -1;
    int status = -1;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    if (posix_spawn(&pid, "/bin/sh", nullptr, &attributes, argv.data(), environ) == 0) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawnattr_destroy(&attributes);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return status;
}

// Asks `question` on standard error and reads the answer from standard input: yes or no.
bool AskYes(const char* question) {
    std::fprintf(stderr, "%s (y/n) ", question);
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// What a new schedule's copy starts as: the setup section and an example to copy from.
constexpr const char* kNewScheduleText =
    "[SchedulerSetup]\n"
    "\n"
    "; An event, for example (remove the \"; \" of each line to use it; every key is\n"
    "; in qx_sched.sdf(5)):\n"
    "; [Event:Nightly backup]\n"
    "; StartTime=14-12-2026 23:00\n"
    "; PeriodUnits=DAY\n"
    "; PeriodValue=1\n"
    "; EventType=SPAWN\n"
    "; CmdLine=/usr/local/bin/backup.sh\n"
    "; LogAction=ALWAYS\n";

} // namespace

int CheckScheduleCommand(const std::string& file) {
    std::string text;
    CScheduleCheck check;
    if (!ReadAndCheck(file, text, check))
        return kExitFailure;
    Report(stdout, file, check);
    if (check.Count(ProblemKind::Error) != 0)
        return kExitFailure;
    return check.Count(ProblemKind::Warning) != 0 ? kExitWarnings : kExitSuccess;
}

int ReplaceScheduleCommand(const std::string& file, const std::string& schedulePath) {
    std::string text;
    CScheduleCheck check;
    if (!ReadAndCheck(file, text, check))
        return kExitFailure;
    if (!check.Problems.empty())
        Report(stderr, file, check);
    if (check.Count(ProblemKind::Error) != 0) {
        std::fprintf(stderr, "qxschnts: %s has errors: the schedule file %s was left as it was.\n",
                     file.c_str(), schedulePath.c_str());
        return kExitFailure;
    }
    std::string error;
    if (!PutInPlace(schedulePath, text, nullptr, error)) {
        std::fprintf(stderr, "qxschnts: the schedule file was left as it was: %s\n", error.c_str());
        return kExitFailure;
    }
    std::printf("The schedule file %s now holds %s (%zu event%s, marked CHANGES_MADE); a running "
                "engine loads it at the next whole minute.\n",
                schedulePath.c_str(), file == "-" ? "the standard input" : file.c_str(),
                check.Events, check.Events == 1 ? "" : "s");
    return kExitSuccess;
}

int EditScheduleCommand(const std::string& schedulePath) {
    // A file the engine would refuse is not edited at all.
    CScheduleFile look;
    look.Look(schedulePath);
    if (IsRefused(look.Found())) {
        std::fprintf(stderr, "qxschnts: %s\n", look.Failure().c_str());
        return kExitFailure;
    }
    std::string before;
    std::string error;
    struct stat st {};
    if (stat(schedulePath.c_str(), &st) == 0 && !ReadText(schedulePath, before, error)) {
        std::fprintf(stderr, "qxschnts: %s\n", error.c_str());
        return kExitFailure;
    }
    // A schedule without a section yet starts from an example to copy.
    const std::string original =
        before.find('[') == std::string::npos ? std::string(kNewScheduleText) : before;
    const std::string copy = PrivateCopy(original, error);
    if (copy.empty()) {
        std::fprintf(stderr, "qxschnts: %s\n", error.c_str());
        return kExitFailure;
    }
    for (;;) {
        const int status = RunEditor(copy);
        if (status != 0) {
            std::fprintf(stderr,
                         "qxschnts: the editor ended with status %d: the schedule file was left "
                         "as it was; your copy is %s\n",
                         status, copy.c_str());
            return kExitFailure;
        }
        std::string edited;
        if (!ReadText(copy, edited, error)) {
            std::fprintf(stderr, "qxschnts: %s\n", error.c_str());
            return kExitFailure;
        }
        if (edited == original) {
            unlink(copy.c_str());
            std::printf("No change: the schedule file %s was left as it was.\n",
                        schedulePath.c_str());
            return kExitSuccess;
        }
        const CScheduleCheck check = CheckScheduleText(edited, CurrentTime());
        if (!check.Problems.empty())
            Report(stderr, copy, check);
        if (check.Count(ProblemKind::Error) != 0) {
            if (AskYes("The schedule has errors and was not put in place. Edit it again?"))
                continue;
            std::fprintf(stderr,
                         "qxschnts: the schedule file %s was left as it was; your copy is %s\n",
                         schedulePath.c_str(), copy.c_str());
            return kExitFailure;
        }
        if (!PutInPlace(schedulePath, edited, &before, error)) {
            std::fprintf(stderr,
                         "qxschnts: the schedule file was left as it was: %s; your copy is %s "
                         "(qxschnts -replace %s puts it in place)\n",
                         error.c_str(), copy.c_str(), copy.c_str());
            return kExitFailure;
        }
        unlink(copy.c_str());
        std::printf("The schedule file %s was changed (%zu event%s, marked CHANGES_MADE); a "
                    "running engine loads it at the next whole minute.\n",
                    schedulePath.c_str(), check.Events, check.Events == 1 ? "" : "s");
        return kExitSuccess;
    }
}

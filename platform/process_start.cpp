#include "process_start.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

extern char** environ;

namespace {

// The children this module started and has not reaped yet. Only these are ever waited for,
// so waits of other parts of the process on their own children are left alone.
struct CChildTable {
    std::mutex Mutex;
    std::unordered_set<pid_t> Running;
    // Children whose wait status is kept, and the statuses of those reaped so far.
    std::unordered_set<pid_t> KeepStatus;
    std::unordered_map<pid_t, int> EndStatus;
    // Wait calls made by ReapStartedChildren so far.
    std::uint64_t ReapWaits = 0;
};

CChildTable& Children() {
    static CChildTable table;
    return table;
}

// Notes the status of a reaped child whose status is kept. With the table's lock held.
void NoteReaped(CChildTable& children, pid_t pid, int status) {
    if (children.KeepStatus.erase(pid) != 0)
        children.EndStatus[pid] = status;
}

bool IsExecutableFile(const std::string& path, int& errorCode) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) {
        errorCode = EACCES;
        return false;
    }
    return true;
}

std::string CurrentDirectory() {
    std::vector<char> buffer(4096);
    if (getcwd(buffer.data(), buffer.size()) == nullptr)
        return {};
    return buffer.data();
}

// Variables the service manager gives the engine alone: with NOTIFY_SOCKET a job could send
// status for the service, and the others describe the engine's own watchdog and sockets.
bool IsServiceManagerVariable(std::string_view entry) {
    return entry.starts_with("NOTIFY_SOCKET=") || entry.starts_with("WATCHDOG_") ||
           entry.starts_with("LISTEN_") || entry.starts_with("INVOCATION_ID=");
}

// The engine's environment without the service manager's variables, with QX_SHOW set to
// the show command (any inherited QX_SHOW is replaced, so the child sees exactly one).
std::vector<std::string> ChildEnvironment(int showCommand) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("QX_SHOW=") || IsServiceManagerVariable(text))
            continue;
        entries.emplace_back(*entry);
    }
    entries.push_back("QX_SHOW=" + std::to_string(showCommand));
    return entries;
}

std::vector<char*> PointerList(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Owns the spawn attributes and file actions for one start.
class CSpawnSetup {
public:
    CSpawnSetup() {
        Ok = posix_spawnattr_init(&Attributes) == 0;
        Ok = posix_spawn_file_actions_init(&Actions) == 0 && Ok;
    }
    ~CSpawnSetup() {
        posix_spawn_file_actions_destroy(&Actions);
        posix_spawnattr_destroy(&Attributes);
    }
    CSpawnSetup(const CSpawnSetup&) = delete;
    CSpawnSetup& operator=(const CSpawnSetup&) = delete;

    // Own session, no blocked signals, every signal at its default; /dev/null as standard
    // input, no descriptor above standard error, and the start directory. 0 or an errno.
    int Prepare(const std::string& startDirectory, int outputFd) {
        if (!Ok)
            return ENOMEM;
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        // Every signal, also the two real-time signals the C library keeps for itself and
        // leaves out of sigfillset: it would otherwise start the child with them ignored,
        // and an ignored signal stays ignored across exec.
        std::memset(&all, 0xff, sizeof all);
        int error = posix_spawnattr_setflags(
            &Attributes, static_cast<short>(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF));
        if (error == 0)
            error = posix_spawnattr_setsigmask(&Attributes, &none);
        if (error == 0)
            error = posix_spawnattr_setsigdefault(&Attributes, &all);
        if (error == 0)
            error =
                posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (error == 0 && outputFd >= 0)
            error = posix_spawn_file_actions_adddup2(&Actions, outputFd, STDOUT_FILENO);
        if (error == 0 && outputFd >= 0)
            error = posix_spawn_file_actions_adddup2(&Actions, outputFd, STDERR_FILENO);
        if (error == 0)
            error = posix_spawn_file_actions_addclosefrom_np(&Actions, STDERR_FILENO + 1);
        if (error == 0 && !startDirectory.empty())
            error = posix_spawn_file_actions_addchdir_np(&Actions, startDirectory.c_str());
        return error;
    }

    posix_spawnattr_t Attributes{};
    posix_spawn_file_actions_t Actions{};

private:
    bool Ok = false;
};

} // namespace

std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    enum class Quote { None, Single, Double } quote = Quote::None;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        switch (quote) {
        case Quote::Single:
            if (c == '\'')
                quote = Quote::None;
            else
                word += c;
            break;
        case Quote::Double:
            if (c == '"') {
                quote = Quote::None;
            } else if (c == '\\' && i + 1 < line.size() &&
                       std::string_view("$`\"\\\n").find(line[i + 1]) != std::string_view::npos) {
                // A backslash before a line break joins the lines; before the others it
                // stands for the character itself.
                if (line[++i] != '\n')
                    word += line[i];
            } else {
                word += c;
            }
            break;
        case Quote::None:
            if (c == ' ' || c == '\t' || c == '\n') {
                if (inWord)
                    words.push_back(std::move(word));
                word.clear();
                inWord = false;
            } else if (c == '\'') {
                quote = Quote::Single;
                inWord = true;
            } else if (c == '"') {
                quote = Quote::Double;
                inWord = true;
            } else if (c == '\\') {
                if (i + 1 >= line.size())
                    return std::nullopt;
                if (line[++i] != '\n') {
                    word += line[i];
                    inWord = true;
                }
            } else {
                word += c;
                inWord = true;
            }
            break;
        }
    }
    if (quote != Quote::None)
        return std::nullopt;
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

std::optional<std::string> FindProgram(const std::string& word, const std::string& ownDirectory,
                                       int& errorCode) {
    errorCode = 0;
    if (word.empty()) {
        errorCode = ENOENT;
        return std::nullopt;
    }
    if (word.find('/') != std::string::npos) {
        if (word.front() == '/')
            return word;
        // Relative to the engine's directory, not to the program's start directory.
        const std::string current = CurrentDirectory();
        if (current.empty()) {
            errorCode = errno != 0 ? errno : ENOENT;
            return std::nullopt;
        }
        return current + "/" + word;
    }
    int candidateError = 0;
    auto tryIn = [&](std::string_view directory) -> std::optional<std::string> {
        std::string path = directory.empty() ? std::string(".") : std::string(directory);
        path += "/";
        path += word;
        if (IsExecutableFile(path, candidateError))
            return path;
        return std::nullopt;
    };
    if (!ownDirectory.empty())
        if (auto found = tryIn(ownDirectory))
            return found;
    const char* pathVariable = std::getenv("PATH");
    std::string_view search =
        pathVariable != nullptr ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = search.find(':');
        if (auto found = tryIn(search.substr(0, colon)))
            return found;
        if (colon == std::string_view::npos)
            break;
        search.remove_prefix(colon + 1);
    }
    errorCode = candidateError != 0 ? candidateError : ENOENT;
    return std::nullopt;
}

CProcessStartResult StartProcess(const std::string& commandLine, const std::string& startDirectory,
                                 int showCommand, const std::string& ownDirectory,
                                 const CProcessStartOptions& options) {
    CProcessStartResult result;
    ReapStartedChildren();

    auto words = SplitCommandLine(commandLine);
    if (!words || words->empty()) {
        result.ErrorCode = EINVAL;
        return result;
    }
    int errorCode = 0;
    const auto program = FindProgram(words->front(), ownDirectory, errorCode);
    if (!program) {
        result.ErrorCode = errorCode;
        return result;
    }

    CSpawnSetup setup;
    if (const int error = setup.Prepare(startDirectory, options.OutputFd); error != 0) {
        result.ErrorCode = error;
        return result;
    }
    std::vector<char*> argv = PointerList(*words);
    std::vector<std::string> environment = ChildEnvironment(showCommand);
    std::vector<char*> envp = PointerList(environment);

    // The table is held across the spawn so that a concurrent reap cannot miss the new pid.
    auto& children = Children();
    std::lock_guard lock(children.Mutex);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program->c_str(), &setup.Actions, &setup.Attributes,
                                  argv.data(), envp.data());
    if (error != 0) {
        result.ErrorCode = error;
        return result;
    }
    children.Running.insert(pid);
    if (options.KeepEndStatus) {
        children.KeepStatus.insert(pid);
        // Opened while the table is held: nobody can have reaped the child yet, so the
        // descriptor is this child's and not a later process's with the same number.
        result.ProcessFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    }
    result.Started = true;
    result.ProcessId = pid;
    return result;
}

std::size_t ReapStartedChildren() {
    auto& children = Children();
    std::lock_guard lock(children.Mutex);
    // The ended children are found by asking the system for any ended child, leaving it
    // waitable (WNOWAIT), and reaping it only when it is one of ours: the cost follows the
    // number of children that ended, not the number still running.
    for (;;) {
        siginfo_t info{};
        ++children.ReapWaits;
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
            return children.Running.size();
        const pid_t pid = info.si_pid;
        if (!children.Running.contains(pid))
            break;
        int status = 0;
        ++children.ReapWaits;
        while (waitpid(pid, &status, WNOHANG) < 0 && errno == EINTR) {
        }
        children.Running.erase(pid);
        NoteReaped(children, pid, status);
    }
    // The first ended child is another part of the process's, left for its own wait: ours
    // are then looked at one by one.
    std::erase_if(children.Running, [&children](pid_t pid) {
        int status = 0;
        ++children.ReapWaits;
        const pid_t reaped = waitpid(pid, &status, WNOHANG);
        if (reaped == pid)
            NoteReaped(children, pid, status);
        // Reaped, or no longer our child to wait for (someone else's wait took it).
        return reaped == pid || (reaped < 0 && errno == ECHILD);
    });
    return children.Running.size();
}

std::uint64_t ChildReapWaits() {
    auto& children = Children();
    std::lock_guard lock(children.Mutex);
    return children.ReapWaits;
}

void WaitForStartedChildren() {
    auto& children = Children();
    std::lock_guard lock(children.Mutex);
    for (const pid_t pid : children.Running) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        NoteReaped(children, pid, status);
    }
    children.Running.clear();
}

int WaitForStartedChild(pid_t pid, int milliseconds) {
    auto& children = Children();
    {
        std::lock_guard lock(children.Mutex);
        if (!children.Running.contains(pid))
            return -1;
    }
    // A process descriptor becomes readable when the child ends: no polling loop.
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0) {
        pollfd ready{pidFd, POLLIN, 0};
        while (poll(&ready, 1, milliseconds) < 0 && errno == EINTR) {
        }
        close(pidFd);
    }
    std::lock_guard lock(children.Mutex);
    int status = 0;
    pid_t reaped = waitpid(pid, &status, WNOHANG);
    if (reaped == 0 && pidFd < 0) {
        // Without process descriptors: look again every 10 milliseconds until the time is up.
        for (int waited = 0; reaped == 0 && waited < milliseconds; waited += 10) {
            usleep(10000);
            reaped = waitpid(pid, &status, WNOHANG);
        }
    }
    if (reaped == 0)
        return -1;
    children.Running.erase(pid);
    if (reaped == pid)
        NoteReaped(children, pid, status);
    return reaped == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<int> TakeEndStatus(pid_t pid) {
    auto& children = Children();
    std::lock_guard lock(children.Mutex);
    const auto found = children.EndStatus.find(pid);
    if (found == children.EndStatus.end())
        return std::nullopt;
    const int status = found->second;
    children.EndStatus.erase(found);
    return status;
}

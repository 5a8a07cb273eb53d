#pragma once

// Starting the real engine from a test: in console mode with this process's environment
// changed as the test says, or with exactly the environment a service manager would give.

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qx_test {

// Starts `program` with `arguments` (none by default) and with exactly `environment`
// ("NAME=value" each). Standard output goes to `output` and standard error to `errors` (the
// same file for both when they are equal), each made anew. The process id, or -1 when it
// cannot be started.
inline pid_t StartEngineProcess(const std::string& program, std::vector<std::string> environment,
                                const std::string& output, const std::string& errors,
                                const std::vector<std::string>& arguments = {}) {
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (errors == output)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    pid_t pid = -1;
    const bool started =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started ? pid : -1;
}

// Starts `program` with `arguments` (none by default). Its environment is this process's,
// less the service manager's socket (so it runs as a console program) and less every
// variable `settings` names, plus `settings` ("NAME=value" each). Standard output goes to
// `output` and standard error to `errors`, as StartEngineProcess does.
inline pid_t StartConsoleEngine(const std::string& program,
                                const std::vector<std::string>& settings, const std::string& output,
                                const std::string& errors,
                                const std::vector<std::string>& arguments = {}) {
    const auto setByTest = [&](std::string_view entry) {
        for (const std::string& setting : settings)
            if (entry.substr(0, entry.find('=') + 1) ==
                std::string_view(setting).substr(0, setting.find('=') + 1))
                return true;
        return false;
    };
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("NOTIFY_SOCKET=") && !setByTest(text))
            environment.emplace_back(text);
    }
    environment.insert(environment.end(), settings.begin(), settings.end());
    return StartEngineProcess(program, std::move(environment), output, errors, arguments);
}

// Waits for the started process `pid` to end: its wait status, or -1 when it does not end
// within `timeoutMs` (it is then killed and reaped, so no test leaves an engine behind).
inline int WaitForEngineExit(pid_t pid, int timeoutMs) {
    if (pid <= 0)
        return -1; // never a process group, nor every process
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd p{pidFd, POLLIN, 0};
    const bool ended = pidFd >= 0 && poll(&p, 1, timeoutMs) == 1;
    if (pidFd >= 0)
        close(pidFd);
    if (!ended)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return ended ? status : -1;
}

} // namespace qx_test

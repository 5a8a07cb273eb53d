#include "service_units.h"

#include "file_replace.h"
#include "system_paths.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Where a quoted text stands in the unit: the command line expands "$VARIABLE", an
// Environment= assignment does not.
enum class UnitQuoting { CommandWord, Environment };

// Quotes a text for a unit file: inside double quotes, backslash and quote are escaped
// C-style and '%' (a specifier) is doubled; in a command word '$' is doubled as well, so
// that a path holding it is not taken for a variable.
std::string QuoteForUnit(const std::string& text, UnitQuoting where) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '\\':
            quoted += "\\\\";
            break;
        case '"':
            quoted += "\\\"";
            break;
        case '%':
            quoted += "%%";
            break;
        case '$':
            quoted += where == UnitQuoting::CommandWord ? "$$" : "$";
            break;
        default:
            quoted.push_back(c);
        }
    }
    return quoted + "\"";
}

bool HasControlCharacter(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

} // namespace

bool IsServiceManagerRunning() {
    struct stat st {};
    return stat((SystemRoot() + "/run/systemd/system").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool UsesUserServiceManager() {
    return geteuid() != 0;
}

std::string ServiceUnitDirectory() {
    const char* overridden = std::getenv("QX_UNIT_DIR");
    if (overridden && *overridden) {
        std::string directory(overridden);
        while (directory.size() > 1 && directory.back() == '/')
            directory.pop_back();
        return directory;
    }
    return UsesUserServiceManager() ? ConfigHome() + "/systemd/user"
                                    : SystemRoot() + "/etc/systemd/system";
}

std::string ServiceUnitPath(const std::string& serviceName) {
    return ServiceUnitDirectory() + "/" + serviceName + ".service";
}

std::optional<std::string> PackagedUnitPath(const std::string& serviceName) {
    if (UsesUserServiceManager())
        return std::nullopt;
    for (const char* directory : {"/lib/systemd/system/", "/usr/lib/systemd/system/"}) {
        const std::string path = SystemRoot() + directory + serviceName + ".service";
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return path;
    }
    return std::nullopt;
}

std::string UnitProgram(const std::string& unitText) {
    std::size_t start = 0;
    while (start < unitText.size()) {
        std::size_t end = unitText.find('\n', start);
        if (end == std::string::npos)
            end = unitText.size();
        std::string_view line(unitText.data() + start, end - start);
        start = end + 1;
        if (!line.starts_with("ExecStart="))
            continue;
        line.remove_prefix(10);
        // The prefixes that change how the manager runs the command, not which program.
        while (!line.empty() && std::string_view("-@:+!|").find(line.front()) != line.npos)
            line.remove_prefix(1);
        std::string word;
        const bool quoted = !line.empty() && line.front() == '"';
        for (std::size_t i = quoted ? 1 : 0; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted ? c == '"' : (c == ' ' || c == '\t'))
                break;
            if (c == '\\' && i + 1 < line.size())
                word += line[++i];
            else if ((c == '%' || c == '$') && i + 1 < line.size() && line[i + 1] == c)
                word += line[++i];
            else
                word += c;
        }
        return word;
    }
    return {};
}

std::optional<std::string> FindSystemctl() {
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos)
            end = directories.size();
        const std::string directory = directories.substr(start, end - start);
        const std::string candidate = (directory.empty() ? "." : directory) + "/systemctl";
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

namespace {

// Runs systemctl (--user for a user) with `arguments`, with /dev/null as standard input and
// default signal handling, and waits for it. With `output` its standard output is collected
// there; otherwise it runs with --quiet. Its exit status, or -1 when it could not be started
// or did not exit normally.
int Systemctl(const std::vector<std::string>& arguments, std::string* output) {
    const std::optional<std::string> program = FindSystemctl();
    if (!program)
        return -1;
    std::vector<std::string> words{"systemctl"};
    if (output == nullptr)
        words.emplace_back("--quiet");
    if (UsesUserServiceManager())
        words.emplace_back("--user");
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    if (output != nullptr && pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output != nullptr)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The caller may have blocked signals for its own signal loop; systemctl gets them back.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int spawned =
        posix_spawn(&child, program->c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (output != nullptr) {
        close(pipeFds[1]);
        char buffer[256];
        for (;;) {
            const ssize_t got = spawned == 0 ? read(pipeFds[0], buffer, sizeof buffer) : 0;
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            // A state is one short word; more than a screenful is not worth keeping.
            if (output->size() < 4096)
                output->append(buffer, static_cast<std::size_t>(got));
        }
        close(pipeFds[0]);
    }
    if (spawned != 0)
        return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int RunSystemctl(const std::vector<std::string>& arguments) {
    return Systemctl(arguments, nullptr);
}

std::string ServiceActiveState(const std::string& unit) {
    std::string output;
    Systemctl({"is-active", unit}, &output);
    const auto end = output.find_first_of(" \t\r\n");
    return output.substr(0, end);
}

std::string ServiceEnabledState(const std::string& unit) {
    std::string output;
    Systemctl({"is-enabled", unit}, &output);
    const auto end = output.find_first_of(" \t\r\n");
    return output.substr(0, end);
}

bool IsStoppedState(const std::string& state) {
    return state.empty() || state == "inactive" || state == "failed" || state == "unknown";
}

std::string ServiceUnitText(const CServiceUnitDescription& description) {
    if (description.ExecutablePath.empty() || HasControlCharacter(description.Description) ||
        HasControlCharacter(description.ExecutablePath) ||
        HasControlCharacter(description.WantedBy) || HasControlCharacter(description.Documentation))
        return {};
    for (const std::string& assignment : description.Environment)
        if (HasControlCharacter(assignment) || assignment.find('=') == std::string::npos)
            return {};
    std::string after;
    for (const std::string& unit : description.After) {
        if (unit.empty() || HasControlCharacter(unit) || unit.find(' ') != std::string::npos)
            return {};
        after += (after.empty() ? "" : " ") + unit;
    }
    std::string text = "[Unit]\nDescription=" + description.Description + "\n";
    if (!description.Documentation.empty())
        text += "Documentation=" + description.Documentation + "\n";
    if (!after.empty())
        text += "After=" + after + "\n";
    // Five starts in a minute and the manager gives up: a crash now and then is mended, an
    // engine that fails at every start is left failed for the administrator to see.
    text += "StartLimitIntervalSec=60\n";
    text += "StartLimitBurst=5\n";
    text += "\n[Service]\n";
    text += "Type=notify\n";
    text += "NotifyAccess=main\n";
    text +=
        "ExecStart=" + QuoteForUnit(description.ExecutablePath, UnitQuoting::CommandWord) + "\n";
    text += "KillMode=process\n";
    text += "Restart=on-failure\n";
    text += "RestartSec=2\n";
    for (const std::string& assignment : description.Environment)
        text += "Environment=" + QuoteForUnit(assignment, UnitQuoting::Environment) + "\n";
    if (!description.WantedBy.empty())
        text += "\n[Install]\nWantedBy=" + description.WantedBy + "\n";
    return text;
}

int WriteServiceUnitFile(const std::string& path, const std::string& text) {
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash)))
        return errno ? errno : EACCES;
    const CFileDirectory directory(path);
    if (!directory.IsValid())
        return directory.Errno != 0 ? directory.Errno : EACCES;
    // Whoever installs the service holds no lock of the unit: its temporary file has a name
    // of its own.
    CReplacement replacement;
    replacement.Text = text;
    replacement.NewMode = 0644;
    replacement.NewModeExact = true; // the service manager reads it whatever the umask
    replacement.Temporary = TemporaryName::Unique;
    std::string error;
    if (ReplaceFile(directory, replacement, error) != ReplaceOutcome::Done)
        return errno != 0 ? errno : EIO;
    return 0;
}

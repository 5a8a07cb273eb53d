/*
 * Delivers a short text to the terminals of logged-in users. TerminalsOf scans the login record
 * file as fixed-size utmpx records and picks the lines of the recipient. Send then writes one
 * message to each of those lines through OpenTerminal. The message is a banner with the computer
 * name and the minute, followed by the cleaned text.
 */
#include "messenger.h"

#include "ascii_text.h"
#include "system_paths.h"
#include "terminal_text.h"
#include "write_all.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utmpx.h>

namespace {

// A utmpx character field filled to its last byte has no terminating NUL, so the length is capped
// at the field's size.
std::string FixedField(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

// A login record's terminal line is input: only names of terminal devices are accepted
// ("pts/<n>", "tty<name>", "console"), so no record can make the engine open some other
// device or a path outside the device directory.
bool IsTerminalLine(std::string_view line) {
    auto allAlnum = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0;
        });
    };
    auto allDigits = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        });
    };
    // For example "pts/12", "tty1" and "ttyS0" pass. "pts/", "pts/../x" and "tty.." fail, because
    // the rest must be non-empty digits or alphanumerics.
    if (line == "console")
        return true;
    if (line.starts_with("pts/"))
        return allDigits(line.substr(4));
    if (line.starts_with("tty"))
        return allAlnum(line.substr(3));
    return false;
}

// Opens `line` beneath `directory` for writing without following any symbolic link, and
// keeps it only when it is a terminal. -1 otherwise.
int OpenTerminal(const std::string& directory, const std::string& line) {
    const int base = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (base < 0)
        return -1;
    open_how how{};
    how.flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW;
    // RESOLVE_BENEATH keeps the lookup inside the device directory, and the NO_SYMLINKS and
    // NO_MAGICLINKS flags refuse a link at any component, not only the last.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd = static_cast<int>(syscall(SYS_openat2, base, line.c_str(), &how, sizeof how));
    // Kernels without openat2 report ENOSYS. The fallback still refuses a link at the final name,
    // and IsTerminalLine has already ruled out any ".." component.
    if (fd < 0 && errno == ENOSYS)
        fd = openat(base, line.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    close(base);
    if (fd < 0)
        return -1;
    struct stat st {};
    // O_NONBLOCK keeps the open from waiting on a terminal. A descriptor is kept only when it is a
    // character device that isatty accepts.
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || isatty(fd) == 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string Banner(const std::string& computer, long long when) {
    char clock[16] = "";
    const auto now = static_cast<std::time_t>(when);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(clock, sizeof clock, "%H:%M", &local);
    return "\r\n\aMessage from " + ShownText(computer) + " at " + clock + " ...\r\n";
}

} // namespace

CMessenger::CMessenger(std::string loginRecordFile, std::string deviceDirectory,
                       std::string computerName)
    : LoginRecords(std::move(loginRecordFile)), DeviceDirectory(std::move(deviceDirectory)),
      Computer(std::move(computerName)) {}

CMessenger CMessenger::FromEnvironment() {
    const char* records = std::getenv("QX_UTMP_FILE");
    const char* devices = std::getenv("QX_DEV_DIR");
    return CMessenger(records != nullptr && *records != '\0' ? records : _PATH_UTMPX,
                      devices != nullptr && *devices != '\0' ? devices : "/dev", ComputerName());
}

std::vector<std::string> CMessenger::TerminalsOf(std::string_view recipient) const {
    std::vector<std::string> lines;
    if (recipient.empty())
        return lines;
    // A recipient equal to the computer name, without regard to case, selects every user's
    // terminal. An empty computer name never does.
    const bool everyone = !Computer.empty() && SameNoCase(recipient, Computer);
    std::FILE* file = std::fopen(LoginRecords.c_str(), "rbe");
    if (file == nullptr)
        return lines;
    utmpx record{};
    // A partial record at the end stops the scan. A missing or unreadable file gives no lines.
    while (std::fread(&record, sizeof record, 1, file) == 1) {
        if (record.ut_type != USER_PROCESS)
            continue;
        const std::string user = FixedField(record.ut_user, sizeof record.ut_user);
        const std::string line = FixedField(record.ut_line, sizeof record.ut_line);
        if (!everyone && !SameNoCase(user, recipient))
            continue;
        if (!IsTerminalLine(line))
            continue;
        // A line that appears in several records, such as a user logged in twice or several users
        // in a broadcast, gets one copy of the message.
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    }
    std::fclose(file);
    return lines;
}

bool CMessenger::Send(std::string_view recipient, std::string_view text) const {
    // The precise clock, not time(), which may still show the previous minute just after one.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return Send(recipient, text, static_cast<long long>(now.tv_sec));
}

bool CMessenger::Send(std::string_view recipient, std::string_view text, long long when) const {
    if (recipient.empty() || text.empty())
        return false;
    const std::string message = Banner(Computer, when) + ShownText(text, LineBreaks::CrLf) + "\r\n";
    bool delivered = false;
    for (const auto& line : TerminalsOf(recipient)) {
        const int fd = OpenTerminal(DeviceDirectory, line);
        if (fd < 0)
            continue;
        // WriteAll runs before the ||, so a failed terminal does not stop the later ones, and any
        // one success makes the result true.
        delivered = WriteAll(fd, message) || delivered;
        close(fd);
    }
    return delivered;
}

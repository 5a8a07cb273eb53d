#include "messenger.h"

#include "system_paths.h"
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

std::string FixedField(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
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
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd = static_cast<int>(syscall(SYS_openat2, base, line.c_str(), &how, sizeof how));
    if (fd < 0 && errno == ENOSYS)
        fd = openat(base, line.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    close(base);
    if (fd < 0)
        return -1;
    struct stat st {};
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
    return "\r\n\aMessage from " + TerminalSafeText(computer) + " at " + clock + " ...\r\n";
}

} // namespace

std::string TerminalSafeText(std::string_view text) {
    std::string safe;
    safe.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            if (lead == '\n')
                safe += "\r\n";
            else if (lead == '\t' || (lead >= 0x20 && lead != 0x7f))
                safe += static_cast<char>(lead);
            ++i;
            continue;
        }
        // A multi-byte sequence: kept only when it is well-formed UTF-8 and not a C1
        // control (U+0080 to U+009F), which some terminals obey like escape sequences.
        std::size_t length = 0;
        std::uint32_t code = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07u;
        }
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3Fu);
        }
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && code >= kSmallest[length] && code <= 0x10FFFF &&
            !(code >= 0xD800 && code <= 0xDFFF) && !(code >= 0x80 && code <= 0x9F)) {
            safe.append(text.substr(i, length));
            i += length;
        } else {
            ++i; // drop the stray byte and resynchronise on the next one
        }
    }
    return safe;
}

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
    const bool everyone = !Computer.empty() && EqualsIgnoringCase(recipient, Computer);
    std::FILE* file = std::fopen(LoginRecords.c_str(), "rbe");
    if (file == nullptr)
        return lines;
    utmpx record{};
    while (std::fread(&record, sizeof record, 1, file) == 1) {
        if (record.ut_type != USER_PROCESS)
            continue;
        const std::string user = FixedField(record.ut_user, sizeof record.ut_user);
        const std::string line = FixedField(record.ut_line, sizeof record.ut_line);
        if (!everyone && !EqualsIgnoringCase(user, recipient))
            continue;
        if (!IsTerminalLine(line))
            continue;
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
    const std::string message = Banner(Computer, when) + TerminalSafeText(text) + "\r\n";
    bool delivered = false;
    for (const auto& line : TerminalsOf(recipient)) {
        const int fd = OpenTerminal(DeviceDirectory, line);
        if (fd < 0)
            continue;
        delivered = WriteAll(fd, message) || delivered;
        close(fd);
    }
    return delivered;
}

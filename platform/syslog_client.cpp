#include "syslog_client.h"

#include "terminal_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Longest record sent; the local log socket takes far more, but a record stays readable.
constexpr std::size_t kMaxRecord = 2048;

} // namespace

std::string FormatSyslogRecord(int facility, SyslogSeverity severity, std::string_view ident,
                               long pid, long long time, std::string_view message) {
    const std::time_t when = static_cast<std::time_t>(time);
    std::tm local{};
    localtime_r(&when, &local);
    char head[96];
    std::snprintf(head, sizeof head, "<%d>%s %2d %02d:%02d:%02d ",
                  facility * 8 + static_cast<int>(severity),
                  kMonths[local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0], local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    std::string record(head);
    record.append(ident);
    record.append("[" + std::to_string(pid) + "]: ");
    record.append(ShownText(message));
    if (record.size() > kMaxRecord) {
        // Cut before the character the limit falls in, so no half of one is sent.
        std::size_t cut = kMaxRecord;
        while (cut > 0 && (static_cast<unsigned char>(record[cut]) & 0xC0) == 0x80)
            --cut;
        record.resize(cut);
    }
    return record;
}

CSyslogClient::CSyslogClient(std::string ident, int facility, std::string socketPath)
    : Ident(std::move(ident)), Facility(facility), Path(std::move(socketPath)) {
    if (Path.empty()) {
        const char* overridden = std::getenv("QX_SYSLOG_SOCKET");
        Path = overridden && *overridden ? overridden : "/dev/log";
    }
    Descriptor = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (Descriptor < 0)
        Error = errno;
}

CSyslogClient::~CSyslogClient() {
    if (Descriptor >= 0)
        close(Descriptor);
}

bool CSyslogClient::Send(SyslogSeverity severity, std::string_view message) {
    // The precise clock, not time(): that may lag it by up to a scheduler tick, and so
    // still show the previous minute just after a whole minute.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return Send(severity, message, static_cast<long long>(now.tv_sec));
}

bool CSyslogClient::Send(SyslogSeverity severity, std::string_view message, long long time) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (Descriptor < 0 || Path.size() >= sizeof address.sun_path) {
        Error = Descriptor < 0 ? Error : ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, Path.c_str(), Path.size() + 1);
    const std::string record =
        FormatSyslogRecord(Facility, severity, Ident, static_cast<long>(getpid()), time, message);
    // Not connected: each record names the socket, so a log daemon that restarted (and
    // bound a new socket under the same name) still gets the next one.
    const ssize_t sent =
        sendto(Descriptor, record.data(), record.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
               reinterpret_cast<const sockaddr*>(&address), sizeof address);
    Error = sent < 0 ? errno : 0;
    return sent == static_cast<ssize_t>(record.size());
}

#include "syslog_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// UTC for the life of the object. The platform layer converts with the C library alone, so
// setting TZ and tzset is all it takes (the schedule's tests use tz_guard.h, which also
// tells the core's conversions).
class CUtcZone {
public:
    CUtcZone() {
        if (const char* old = std::getenv("TZ"))
            Previous = old;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~CUtcZone() {
        if (Previous)
            setenv("TZ", Previous->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    CUtcZone(const CUtcZone&) = delete;
    CUtcZone& operator=(const CUtcZone&) = delete;

private:
    std::optional<std::string> Previous;
};

} // namespace

TEST(SyslogRecord, TraditionalLocalFormatWithEnglishMonths) {
    CUtcZone utc;
    const struct {
        SyslogSeverity Severity;
        long long Time;
        const char* Message;
        const char* Expected;
    } kCases[] = {
        {SyslogSeverity::Error, 849863100, "boom", "<27>Dec  6 09:05:00 Quorvex[42]: boom"},
        {SyslogSeverity::Warning, 0, "w", "<28>Jan  1 00:00:00 Quorvex[42]: w"},
        {SyslogSeverity::Information, 1214870399, "line\nbreak\x7f",
         "<30>Jun 30 23:59:59 Quorvex[42]: line?break?"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(
            FormatSyslogRecord(kSyslogFacilityDaemon, c.Severity, "Quorvex", 42, c.Time, c.Message),
            c.Expected);
}

TEST(SyslogClient, SendsOneDatagramToTheOverriddenSocket) {
    const std::string path = "/tmp/qx_syslog_test_" + std::to_string(getpid());
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    setenv("QX_SYSLOG_SOCKET", path.c_str(), 1);
    CSyslogClient client("Quorvex", kSyslogFacilityDaemon);
    unsetenv("QX_SYSLOG_SOCKET");
    EXPECT_EQ(client.SocketPath(), path);
    ASSERT_TRUE(client.Send(SyslogSeverity::Warning, "hello"));
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    char buffer[512];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    const std::string record(buffer, static_cast<std::size_t>(got));
    EXPECT_EQ(record.substr(0, 4), "<28>");
    EXPECT_NE(record.find(" Quorvex[" + std::to_string(getpid()) + "]: hello"), std::string::npos)
        << record;
    close(fd);
    unlink(path.c_str());

    // Nobody listens any more: the record is lost, the error kept, nothing else happens.
    EXPECT_FALSE(client.Send(SyslogSeverity::Error, "lost"));
    EXPECT_NE(client.LastError(), 0);
}

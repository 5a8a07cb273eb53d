#include "syslog_client.h"

#include "datagram_sink.h"
#include "environment_guard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// UTC for the life of the object. The platform layer converts with the C library alone, so
// setting TZ and tzset is all it takes (the schedule's tests use tz_guard.h, which also
// tells the core's conversions).
class CUtcZone {
public:
    CUtcZone() : Zone("TZ", "UTC") { tzset(); }
    ~CUtcZone() {
        Zone.Restore();
        tzset();
    }
    CUtcZone(const CUtcZone&) = delete;
    CUtcZone& operator=(const CUtcZone&) = delete;

private:
    qx_test::CEnvironmentGuard Zone;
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
    auto log = std::make_unique<qx_test::CDatagramSink>(path);
    ASSERT_TRUE(log->IsValid());

    setenv("QX_SYSLOG_SOCKET", path.c_str(), 1);
    CSyslogClient client("Quorvex", kSyslogFacilityDaemon);
    unsetenv("QX_SYSLOG_SOCKET");
    EXPECT_EQ(client.SocketPath(), path);
    ASSERT_TRUE(client.Send(SyslogSeverity::Warning, "hello"));
    const std::string record = log->Next(5000);
    ASSERT_NE(record, "<none>");
    EXPECT_EQ(record.substr(0, 4), "<28>");
    EXPECT_NE(record.find(" Quorvex[" + std::to_string(getpid()) + "]: hello"), std::string::npos)
        << record;
    log.reset(); // the socket closed and its path gone

    // Nobody listens any more: the record is lost, the error kept, nothing else happens.
    EXPECT_FALSE(client.Send(SyslogSeverity::Error, "lost"));
    EXPECT_NE(client.LastError(), 0);
}

/*
 * Tests the event-log source that reports numbered events to the system log: an identifier's
 * severity bits give its type, message text is built from the code, category, user and insertion
 * strings, and reports go as datagrams to the socket named by QX_SYSLOG_SOCKET. The variable is
 * needed only while the source is constructed. A fixed clock supplies the time each record
 * carries.
 */
#include "event_log_source.h"

#include "clock.h"
#include "datagram_sink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <unistd.h>

// The last identifier has none of its high bits set and maps to information.
TEST(EventLogSource, TypeComesFromTheSeverityBits) {
    const struct {
        std::uint32_t Identifier;
        EventLogType Type;
    } kCases[] = {
        {kEventTimerFailed, EventLogType::Error},
        {kEventSchedulerStarted, EventLogType::Information},
        {kEventInvalidEvent, EventLogType::Warning},
        {kEventScheduleUnreadable, EventLogType::Error},
        {kEventSchedulerStopped, EventLogType::Information},
        {kEventSelfTestFailed, EventLogType::Error},
        {kEventResourceLibraryMissing, EventLogType::Error},
        {0x000003E9, EventLogType::Information},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(EventTypeOf(c.Identifier), c.Type) << std::hex << c.Identifier;
}

// Insertion strings fill the text in order; a second string is added as its own sentence with its
// first letter capitalised and a closing period, and for 0x40000007 the strings appear quoted and
// separated by spaces.
TEST(EventLogSource, MessagesCarryTheCodeAndTheInsertionStrings) {
    EXPECT_EQ(EventLogMessage(kEventInvalidEvent, 2, {"Daily scan"}, "root"),
              "Event 1002 (warning, category 2, user root): Event \"Daily scan\" of the schedule "
              "file is not a valid event and was skipped.");
    EXPECT_EQ(
        EventLogMessage(kEventInvalidEvent, 2, {"Daily scan", "cannot read PeriodUnits=X"}, "root"),
        "Event 1002 (warning, category 2, user root): Event \"Daily scan\" of the schedule "
        "file is not a valid event and was skipped. Cannot read PeriodUnits=X.");
    EXPECT_EQ(
        EventLogMessage(kEventSchedulerStopped, 2, {}, "u").rfind("Event 1004 (information", 0),
        0u);
    EXPECT_EQ(EventLogMessage(kEventScheduleUnreadable, 2, {"/x is owned by user id 5"}, "root"),
              "Event 1003 (error, category 2, user root): The schedule file could not be opened. "
              "/x is owned by user id 5.");
    EXPECT_NE(EventLogMessage(0x40000007, 3, {"a", "b"}, "u").find("\"a\" \"b\""),
              std::string::npos);
}

TEST(EventLogSource, ReportsGoToTheSystemLogWithTheirSeverity) {
    const std::string path = "/tmp/qx_eventlog_test_" + std::to_string(getpid());
    auto log = std::make_unique<qx_test::CDatagramSink>(path);
    ASSERT_TRUE(log->IsValid());
    // Unset right after construction; the reports below still reach the sink, so the socket path
    // is taken when the source is built.
    setenv("QX_SYSLOG_SOCKET", path.c_str(), 1);
    CEventLogSource source("Quorvex", 2);
    unsetenv("QX_SYSLOG_SOCKET");

    const struct {
        std::uint32_t Identifier;
        std::uint16_t Category;
        std::vector<std::string> Strings;
        const char* Priority;
        const char* Text;
    } kCases[] = {
        {kEventSelfTestFailed, 0, {}, "<27>", "Event 1005 (error, category 2"},
        {kEventInvalidEvent, 0, {"Bad\nname"}, "<28>", "Event \"Bad?name\""},
        {kEventSchedulerStarted, 5, {}, "<30>", "Event 1001 (information, category 5"},
    };
    // Records carry the engine's clock (the one its tick goes by), not a later time().
    const TimeValue tick = 1765620000; // a whole minute
    // Held through the loop, so every record carries this time; the expected stamp is its local
    // time of day with a space on each side.
    CFixedClock clock(tick);
    const std::time_t tickTime = tick;
    std::tm local{};
    localtime_r(&tickTime, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, " %H:%M:%S ", &local);
    for (const auto& c : kCases) {
        EXPECT_TRUE(source.Report(c.Identifier, c.Category, c.Strings));
        const std::string record = log->Next(5000);
        ASSERT_NE(record, "<none>");
        // The first four characters are the syslog priority, which here differs only by severity;
        // the first case passes category 0 and gets the source's own category 2, while category 5
        // is kept.
        EXPECT_EQ(record.substr(0, 4), c.Priority) << record;
        EXPECT_NE(record.find(" Quorvex["), std::string::npos) << record;
        EXPECT_NE(record.find(c.Text), std::string::npos) << record;
        EXPECT_NE(record.find(stamp), std::string::npos) << record;
    }
    // Destroying the sink removes its socket, so the next report has nowhere to go, returns false
    // and leaves a nonzero LastError.
    log.reset(); // the socket closed and its path gone
    EXPECT_FALSE(source.Report(kEventSchedulerStopped));
    EXPECT_NE(source.LastError(), 0);
}

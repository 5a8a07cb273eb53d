#include "minute_timer.h"

#include "clock_set_watch.h"

#include <gtest/gtest.h>

#include <ctime>
#include <poll.h>

namespace {

timespec RealNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

} // namespace

TEST(MinuteTimer, ArmsForTheNextWholeMinute) {
    CMinuteTimer timer;
    ASSERT_TRUE(timer.Start());
    const timespec now = RealNow();
    EXPECT_EQ(timer.ArmedFor() % 60, 0);
    EXPECT_GT(timer.ArmedFor(), now.tv_sec);
    EXPECT_LE(timer.ArmedFor(), now.tv_sec + 60);
    // Nothing has expired yet: acknowledging does not block and finds nothing.
    EXPECT_EQ(timer.Acknowledge(), CMinuteTimer::Expiry::Nothing);
    timer.Stop();
    EXPECT_EQ(timer.Fd(), -1);
    EXPECT_EQ(timer.Acknowledge(), CMinuteTimer::Expiry::Failed);
}

// With a one-second period the same code shows, within seconds, that every tick comes at
// or after its whole period and never before, and that each re-arm aims at the next whole
// period of the current time, so late handling cannot accumulate into drift.
TEST(MinuteTimer, TicksOnWholePeriodsWithoutDrift) {
    const qx_test::CClockSetWatch clockSet;
    CMinuteTimer timer(1);
    ASSERT_TRUE(timer.Start());
    long long previous = timer.ArmedFor();
    for (int tick = 0; tick < 3; ++tick) {
        pollfd wait{timer.Fd(), POLLIN, 0};
        ASSERT_EQ(poll(&wait, 1, 5000), 1);
        const timespec woke = RealNow();
        const CMinuteTimer::Expiry expiry = timer.Acknowledge();
        const timespec after = RealNow();
        if (clockSet.WasSet())
            GTEST_SKIP() << "the system clock was set during the test";
        EXPECT_GE(woke.tv_sec, previous) << "a tick came before its whole period";
        ASSERT_EQ(expiry, CMinuteTimer::Expiry::Tick);
        EXPECT_GT(timer.ArmedFor(), woke.tv_sec);
        EXPECT_LE(timer.ArmedFor(), after.tv_sec + 1);
        EXPECT_GT(timer.ArmedFor(), previous);
        previous = timer.ArmedFor();
    }
}

TEST(MinuteTimer, ATickHandledLateAimsAtTheNextWholePeriodNotAPeriodLater) {
    const qx_test::CClockSetWatch clockSet;
    CMinuteTimer timer(1);
    ASSERT_TRUE(timer.Start());
    pollfd wait{timer.Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, 5000), 1);
    // Handle the tick late: a second period passes before the acknowledgement.
    const long long missed = timer.ArmedFor();
    timespec pause{1, 200'000'000};
    nanosleep(&pause, nullptr);
    const timespec before = RealNow();
    const CMinuteTimer::Expiry expiry = timer.Acknowledge();
    const timespec after = RealNow();
    if (clockSet.WasSet())
        GTEST_SKIP() << "the system clock was set during the test";
    ASSERT_EQ(expiry, CMinuteTimer::Expiry::Tick);
    EXPECT_GE(timer.ArmedFor(), missed + 2);
    EXPECT_GT(timer.ArmedFor(), before.tv_sec);
    EXPECT_LE(timer.ArmedFor(), after.tv_sec + 1);
}

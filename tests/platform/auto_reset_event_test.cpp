/*
 * Tests the auto-reset event. A Set leaves it signalled until one Wait or TryConsume takes the
 * signal, and Sets made before then merge into one signal. Its descriptor polls readable exactly
 * while it is signalled. WaitForAnyEvent returns the index of the first signalled event in the
 * list and takes only that event's signal, or returns -1 when the wait times out.
 */
#include "auto_reset_event.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <thread>

TEST(AutoResetEvent, OneSetWakesOneWaitAndSeveralSetsCountAsOne) {
    CAutoResetEvent event;
    ASSERT_TRUE(event.IsValid());
    EXPECT_FALSE(event.Wait(0)) << "created non-signalled";
    EXPECT_TRUE(event.Set());
    EXPECT_TRUE(event.Set());
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0)) << "the first wait reset it";
    EXPECT_FALSE(event.TryConsume());
}

TEST(AutoResetEvent, DescriptorIsReadableOnlyWhileSignalled) {
    CAutoResetEvent event;
    pollfd fd{event.Fd(), POLLIN, 0};
    EXPECT_EQ(poll(&fd, 1, 0), 0);
    event.Set();
    EXPECT_EQ(poll(&fd, 1, 0), 1);
    EXPECT_TRUE(event.TryConsume());
    EXPECT_EQ(poll(&fd, 1, 0), 0);
}

TEST(AutoResetEvent, WaitWakesWhenAnotherThreadSets) {
    CAutoResetEvent event;
    std::thread setter([&] { event.Set(); });
    // Wait(-1) has no time limit, so this returns only once the setter thread's Set arrives.
    EXPECT_TRUE(event.Wait(-1));
    setter.join();
}

TEST(AutoResetEvent, WaitForAnyPrefersTheFirstAndLeavesTheOthersSignalled) {
    CAutoResetEvent stop;
    CAutoResetEvent tick;
    CAutoResetEvent* both[] = {&stop, &tick};
    EXPECT_EQ(WaitForAnyEvent(both, 2, 0), -1);
    tick.Set();
    stop.Set();
    EXPECT_EQ(WaitForAnyEvent(both, 2, 0), 0) << "stop wins when both are signalled";
    EXPECT_EQ(WaitForAnyEvent(both, 2, 0), 1) << "the tick is still pending";
    EXPECT_EQ(WaitForAnyEvent(both, 2, 10), -1);
    // A list holding a null entry gives -2, which is kept apart from a timeout's -1.
    CAutoResetEvent* none[] = {nullptr};
    EXPECT_EQ(WaitForAnyEvent(none, 1, 0), -2);
}

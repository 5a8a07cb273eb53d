#pragma once

// Tells whether the system's wall clock was set while a test ran. Timer tests that count on
// whole seconds of that clock cannot judge anything once it has been set under them (a
// virtual machine resumed from a snapshot, a time daemon stepping it): they skip instead of
// failing on what the machine did.

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace qx_test {

class CClockSetWatch {
public:
    // Watches from now on, with an absolute timer a day away that the kernel cancels when
    // the clock is set.
    CClockSetWatch() : Fd(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        itimerspec far{};
        far.it_value.tv_sec = now.tv_sec + 86400;
        if (Fd >= 0 &&
            timerfd_settime(Fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) != 0) {
            close(Fd);
            Fd = -1;
        }
    }
    ~CClockSetWatch() {
        if (Fd >= 0)
            close(Fd);
    }
    CClockSetWatch(const CClockSetWatch&) = delete;
    CClockSetWatch& operator=(const CClockSetWatch&) = delete;

    // The clock was set since the watch began.
    bool WasSet() const {
        std::uint64_t expirations = 0;
        return Fd >= 0 && read(Fd, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
    }

private:
    int Fd;
};

} // namespace qx_test

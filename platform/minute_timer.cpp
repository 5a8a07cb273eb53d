#include "minute_timer.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

CMinuteTimer::CMinuteTimer(int periodSeconds) : Period(periodSeconds > 0 ? periodSeconds : 60) {}

CMinuteTimer::~CMinuteTimer() {
    Stop();
}

bool CMinuteTimer::Start() {
    Stop();
    Descriptor = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (Descriptor < 0)
        return false;
    if (!ArmNext()) {
        Stop();
        return false;
    }
    return true;
}

void CMinuteTimer::Stop() {
    if (Descriptor >= 0)
        close(Descriptor);
    Descriptor = -1;
    Armed = 0;
}

// The next whole period strictly after the current wall-clock time, as an absolute expiry.
// Cancelled by the kernel when the clock is set, so a jump is noticed at once.
bool CMinuteTimer::ArmNext() {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    const long long next = (static_cast<long long>(now.tv_sec) / Period + 1) * Period;
    itimerspec expiry{};
    expiry.it_value.tv_sec = static_cast<time_t>(next);
    expiry.it_value.tv_nsec = 0;
    if (timerfd_settime(Descriptor, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &expiry,
                        nullptr) != 0)
        return false;
    Armed = next;
    return true;
}

CMinuteTimer::Expiry CMinuteTimer::Acknowledge() {
    if (Descriptor < 0)
        return Expiry::Failed;
    std::uint64_t expirations = 0;
    const ssize_t got = read(Descriptor, &expirations, sizeof expirations);
    if (got == static_cast<ssize_t>(sizeof expirations))
        return ArmNext() ? Expiry::Tick : Expiry::Failed;
    if (got < 0 && errno == ECANCELED) {
        // A clock set forward past the armed minute has passed that minute: it counts as
        // the tick, so a step of the clock across a whole minute does not lose it.
        const long long missed = Armed;
        if (!ArmNext())
            return Expiry::Failed;
        return Armed - Period >= missed ? Expiry::Tick : Expiry::ClockChanged;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return Expiry::Nothing;
    return Expiry::Failed;
}

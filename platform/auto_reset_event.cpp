#include "auto_reset_event.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

CAutoResetEvent::CAutoResetEvent() : Descriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CAutoResetEvent::~CAutoResetEvent() {
    if (Descriptor >= 0)
        close(Descriptor);
}

bool CAutoResetEvent::Set() {
    if (Descriptor < 0)
        return false;
    const std::uint64_t one = 1;
    // EAGAIN would mean the counter is near its limit, which is still "signalled".
    return write(Descriptor, &one, sizeof one) == sizeof one || errno == EAGAIN;
}

bool CAutoResetEvent::TryConsume() {
    if (Descriptor < 0)
        return false;
    std::uint64_t count = 0;
    // Reading an eventfd (not in semaphore mode) returns the whole count and resets it to 0.
    for (;;) {
        if (read(Descriptor, &count, sizeof count) == sizeof count)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool CAutoResetEvent::Wait(int timeoutMs) {
    CAutoResetEvent* self = this;
    return WaitForAnyEvent(&self, 1, timeoutMs) == 0;
}

int WaitForAnyEvent(CAutoResetEvent* const* events, int count, int timeoutMs) {
    if (count <= 0)
        return -2;
    std::vector<pollfd> fds(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (events[i] == nullptr || !events[i]->IsValid())
            return -2;
        fds[static_cast<std::size_t>(i)] = pollfd{events[i]->Fd(), POLLIN, 0};
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // Another waiter may consume a signal between our poll and our read: then look again.
        for (int i = 0; i < count; ++i)
            if (events[i]->TryConsume())
                return i;
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return -1;
            wait = static_cast<int>(left.count());
        }
        const int ready = poll(fds.data(), static_cast<nfds_t>(fds.size()), wait);
        if (ready < 0 && errno != EINTR)
            return -2;
    }
}

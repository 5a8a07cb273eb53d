#pragma once

#include <functional>

// The pause between two readings of a profile file that another program holds: the
// calling thread sleeps (it costs no processor time) for the given number of milliseconds.
void WaitMilliseconds(unsigned milliseconds);

// While alive, WaitMilliseconds calls the given function instead of sleeping, so that a
// test can count the waits of a handshake without spending the time. Not thread-safe
// against concurrent waiters while it is being installed.
class CWaitOverride {
public:
    explicit CWaitOverride(std::function<void(unsigned)> wait);
    ~CWaitOverride();
    CWaitOverride(const CWaitOverride&) = delete;
    CWaitOverride& operator=(const CWaitOverride&) = delete;

private:
    std::function<void(unsigned)> Previous;
};

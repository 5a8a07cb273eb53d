#pragma once

#include <functional>

// The pause between two readings of a profile file that another program holds: the
// calling thread sleeps (it costs no processor time) for the given number of milliseconds.
// False, at once, when a stop was requested (see CWaitCancel): the caller then gives up.
bool WaitMilliseconds(unsigned milliseconds);

// The same for the short pauses of a wait for a lock; never replaced by CWaitOverride.
bool SleepUnlessStopped(unsigned milliseconds);

// A stop was requested: the descriptor given to CWaitCancel is readable.
bool StopRequested();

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

// While alive, every wait of this process ends early once `fd` becomes readable (the
// engine's stop event, which stays signalled until its own wait consumes it), so that a
// stop request is honoured within moments also while the worker waits for the schedule
// file or its lock.
class CWaitCancel {
public:
    explicit CWaitCancel(int fd);
    ~CWaitCancel();
    CWaitCancel(const CWaitCancel&) = delete;
    CWaitCancel& operator=(const CWaitCancel&) = delete;

private:
    int Previous;
};

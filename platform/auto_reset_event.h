#pragma once

// An auto-reset event, as the engine's worker waits on it: Set makes it signalled, and the
// one wait that sees it signalled also resets it, so one Set wakes one wait and several Sets
// before a wait count as one. Backed by an eventfd, so its descriptor can be polled together
// with other descriptors (the minute timer, a second event) and any thread may Set it, also
// from a signal handler. The descriptor is closed on exec, so started programs never inherit
// it.
class CAutoResetEvent {
public:
    // Creates the event non-signalled; IsValid() tells whether the system gave a descriptor.
    CAutoResetEvent();
    ~CAutoResetEvent();
    CAutoResetEvent(const CAutoResetEvent&) = delete;
    CAutoResetEvent& operator=(const CAutoResetEvent&) = delete;

    bool IsValid() const { return Descriptor >= 0; }

    // Makes the event signalled. False only when the event is not valid.
    bool Set();

    // Resets the event if it is signalled and tells whether it was: the non-blocking half of
    // a wait, for a caller that polled Fd() itself.
    bool TryConsume();

    // Waits until the event is signalled and resets it. `timeoutMs` < 0 waits without a time
    // limit. True when the event was consumed, false on time-out or failure.
    bool Wait(int timeoutMs = -1);

    // The descriptor to poll for readability (readable while signalled); -1 when not valid.
    int Fd() const { return Descriptor; }

private:
    int Descriptor = -1;
};

// Waits for the first of several events, as the original platform's wait for one of many
// handles does: the first signalled one in `events` order wins and is reset, the others keep
// their state. Returns its index, -1 on time-out (`timeoutMs` >= 0) or -2 on failure.
int WaitForAnyEvent(CAutoResetEvent* const* events, int count, int timeoutMs = -1);

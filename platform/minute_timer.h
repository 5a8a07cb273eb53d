#pragma once

// A timer that fires on every whole minute of the wall clock. Each expiry is an absolute
// time (the next whole minute of CLOCK_REALTIME), set afresh after every tick, so the timer
// never drifts away from the minute however late a tick is handled. When the system clock
// is set, the armed expiry is cancelled and the timer re-arms for the next whole minute of
// the new time; a clock set forward past the armed minute counts as that minute's tick.
// Its descriptor can be polled together with other descriptors (the stop event), so a loop
// waits on both at once and does not wake in between.
class CMinuteTimer {
public:
    // What one Acknowledge found.
    enum class Expiry {
        Tick,         // a whole minute has come
        ClockChanged, // the clock was set but no whole minute passed; re-armed, no tick
        Nothing,      // nothing has happened yet (spurious wake)
        Failed,       // the timer no longer works
    };

    // `periodSeconds` is the alignment: 60 for the engine; tests use shorter periods to see
    // alignment and re-arming without waiting for minutes.
    explicit CMinuteTimer(int periodSeconds = 60);
    ~CMinuteTimer();
    CMinuteTimer(const CMinuteTimer&) = delete;
    CMinuteTimer& operator=(const CMinuteTimer&) = delete;

    // Creates the timer and arms it for the next whole period. False when it cannot be
    // created or armed.
    bool Start();
    // Disarms and closes the timer.
    void Stop();
    bool IsRunning() const { return Descriptor >= 0; }

    // The descriptor to poll for readability; -1 when not running.
    int Fd() const { return Descriptor; }

    // Called when Fd() is readable (or to check without blocking): consumes the expiry and
    // arms the timer for the whole period after the current time.
    Expiry Acknowledge();

    // The absolute expiry (seconds of CLOCK_REALTIME) the timer is armed for; 0 when not
    // armed.
    long long ArmedFor() const { return Armed; }

private:
    bool ArmNext();

    int Period;
    int Descriptor = -1;
    long long Armed = 0;
};

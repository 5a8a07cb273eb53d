#pragma once

#include "environment_guard.h"
#include "local_time.h"

// Puts the process in a time zone for the life of the object and restores the previous one.
class CTzGuard {
public:
    explicit CTzGuard(const char* zone) : Zone("TZ", zone) { FollowLocalZone(); }
    ~CTzGuard() {
        Zone.Restore();
        FollowLocalZone();
    }
    CTzGuard(const CTzGuard&) = delete;
    CTzGuard& operator=(const CTzGuard&) = delete;

private:
    qx_test::CEnvironmentGuard Zone;
};

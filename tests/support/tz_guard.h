#pragma once

#include "local_time.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// Puts the process in a time zone for the life of the object and restores the previous one.
class CTzGuard {
public:
    explicit CTzGuard(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            Previous = old;
        setenv("TZ", zone, 1);
        FollowLocalZone();
    }
    ~CTzGuard() {
        if (Previous)
            setenv("TZ", Previous->c_str(), 1);
        else
            unsetenv("TZ");
        FollowLocalZone();
    }
    CTzGuard(const CTzGuard&) = delete;
    CTzGuard& operator=(const CTzGuard&) = delete;

private:
    std::optional<std::string> Previous;
};

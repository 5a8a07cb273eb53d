#pragma once

#include <cstdint>

// A time value: signed 32-bit seconds since 1970-01-01 00:00:00 UTC, the schedule's only
// notion of an instant. 0 means "not set". It is always shown, entered and broken into
// fields in local time (see local_time.h).
using TimeValue = std::int32_t;

// The latest instant a time value can hold: 2038-01-19 03:14:07 UTC.
inline constexpr TimeValue kLatestTimeValue = INT32_MAX;

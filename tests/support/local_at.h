#pragma once

#include "c_library_local_time.h"
#include "local_time.h"

#include <gtest/gtest.h>

// A local calendar time as a time value in the zone of the test (mktime's reading: a time a
// clock change skips comes out later by the shift).
inline TimeValue LocalAt(int year, int month, int day, int hour, int minute, int second = 0) {
    const auto time = MakeLocalTime(CLocalFields{year, month, day, hour, minute, second});
    EXPECT_TRUE(time) << year << "-" << month << "-" << day;
    return time.value_or(0);
}

#include "calendar.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// The last year a time value reaches; a month step beyond it has no instant.
constexpr std::int64_t kLastReachableYear = 2038;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct CCivilDate {
    std::int64_t Year;
    int Month;
    int Day;
};

// Inverse of DaysFromCivil for in-range dates (proleptic Gregorian calendar).
CCivilDate CivilFromDays(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {year, static_cast<int>(month), static_cast<int>(day)};
}

// Seconds of a local calendar time counted as if the local clock were UTC; the difference
// to an instant showing it is that instant's offset from UTC.
std::int64_t CivilSeconds(const CLocalFields& fields) {
    return DaysFromCivil(fields.Year, fields.Month, fields.Day) * kSecondsPerDay +
           std::int64_t{fields.Hour} * 3600 + std::int64_t{fields.Minute} * 60 + fields.Second;
}

TimeValue ClampToTimeValue(std::int64_t instant) {
    return static_cast<TimeValue>(std::clamp<std::int64_t>(instant, INT32_MIN, INT32_MAX));
}

bool IsTimeValue(std::int64_t instant) { return instant >= INT32_MIN && instant <= INT32_MAX; }

// Offset of local time from UTC at an instant (clamped into the time values).
std::optional<std::int64_t> OffsetAt(std::int64_t instant) {
    const TimeValue clamped = ClampToTimeValue(instant);
    const auto fields = BreakLocalTime(clamped);
    if (!fields)
        return std::nullopt;
    return CivilSeconds(*fields) - clamped;
}

// A day of the local calendar that no daylight-saving change comes near has one offset for
// every time of it. The schedule's times mostly fall on few days (a thousand nightly jobs
// started on the same date), so each such day is probed once, every twelve hours from two
// days before it to two days after it (as closely as LookUpLocalTime probes), and its
// times then cost no conversion at all. A small cache a thread, dropped whenever the zone
// is taken up again.
struct CPlainDay {
    bool Known = false;
    unsigned Generation = 0;
    std::int64_t Day = 0;
    std::optional<std::int64_t> Offset; // empty: a change lies near the day
};
thread_local std::array<CPlainDay, 16> PlainDays;

std::optional<std::int64_t> PlainDayOffset(std::int64_t day) {
    const unsigned generation = LocalZoneGeneration();
    CPlainDay& slot = PlainDays[static_cast<std::size_t>(day & 15)];
    if (slot.Known && slot.Generation == generation && slot.Day == day)
        return slot.Offset;
    slot = CPlainDay{true, generation, day, std::nullopt};
    std::optional<std::int64_t> offset;
    for (std::int64_t half = -4; half <= 6; ++half) {
        const std::int64_t probe = day * kSecondsPerDay + half * (kSecondsPerDay / 2);
        const auto found = IsTimeValue(probe) ? OffsetAt(probe) : std::nullopt;
        if (!found || (offset && *found != *offset))
            return std::nullopt;
        offset = found;
    }
    slot.Offset = offset;
    return offset;
}

} // namespace

bool IsLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(std::int64_t year, int month) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return kDays[static_cast<std::size_t>(month - 1)];
}

std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Carry the month into the year first, then count from the first of that month.
    year += FloorDiv(month - 1, 12);
    month = month - 1 - FloorDiv(month - 1, 12) * 12 + 1;
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = month > 2 ? month - 3 : month + 9;
    const std::int64_t doy = (153 * mp + 2) / 5;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + (day - 1);
}

CLocalFields AddCalendarDays(const CLocalFields& fields, std::int64_t days) {
    const std::int64_t count = DaysFromCivil(fields.Year, fields.Month, fields.Day) + days;
    const CCivilDate date = CivilFromDays(count);
    CLocalFields result = fields;
    result.Year = static_cast<int>(date.Year);
    result.Month = date.Month;
    result.Day = date.Day;
    // 1970-01-01 was a Thursday (4).
    result.WeekDay = static_cast<int>(count - FloorDiv(count + 4, 7) * 7 + 4);
    return result;
}

std::optional<CLocalTimeLookup> LookUpLocalTime(const CLocalFields& fields) {
    const std::int64_t civil = CivilSeconds(fields);
    if (const auto offset = PlainDayOffset(FloorDiv(civil, kSecondsPerDay))) {
        const std::int64_t instant = civil - *offset;
        return CLocalTimeLookup{LocalTimeKind::Unique, instant, instant};
    }
    // The offsets in force around the time: an instant showing it lies within a day of
    // `civil`, so probing two days either side finds the offsets before and after any
    // change near it.
    std::vector<std::int64_t> offsets;
    for (const std::int64_t probe : {-2 * kSecondsPerDay, -kSecondsPerDay / 2, std::int64_t{0},
                                     kSecondsPerDay / 2, 2 * kSecondsPerDay}) {
        const auto offset = OffsetAt(civil + probe);
        if (!offset)
            return std::nullopt;
        if (std::find(offsets.begin(), offsets.end(), *offset) == offsets.end())
            offsets.push_back(*offset);
    }

    // Instants that really show the time: those whose own offset is the one assumed.
    std::vector<std::int64_t> showing;
    for (const std::int64_t offset : offsets) {
        const std::int64_t instant = civil - offset;
        if (IsTimeValue(instant) && OffsetAt(instant) == offset)
            showing.push_back(instant);
    }
    if (!showing.empty()) {
        const auto [first, last] = std::minmax_element(showing.begin(), showing.end());
        return CLocalTimeLookup{first == last ? LocalTimeKind::Unique : LocalTimeKind::Repeated,
                                *first, *last};
    }

    // No instant shows it: a change put the clock forward over it. Find the pair of offsets
    // whose instants each fall on the other side of that change.
    for (const std::int64_t before : offsets) {
        for (const std::int64_t after : offsets) {
            if (before >= after)
                continue;
            const std::int64_t pre = civil - before;
            const std::int64_t post = civil - after;
            if (IsTimeValue(pre) && IsTimeValue(post) && OffsetAt(pre) == after &&
                OffsetAt(post) == before)
                return CLocalTimeLookup{LocalTimeKind::Skipped, pre, post};
        }
    }
    return std::nullopt;
}

std::optional<TimeValue> ResolveLocalTime(const CLocalFields& fields) {
    const auto lookup = LookUpLocalTime(fields);
    if (!lookup || !IsTimeValue(lookup->Pre))
        return std::nullopt;
    return static_cast<TimeValue>(lookup->Pre);
}

std::optional<CLocalFields> StepMonths(const CLocalFields& fields, std::uint32_t periodValue,
                                       bool endOfMonth) {
    if (periodValue == 0)
        return std::nullopt;
    const auto monthStep = static_cast<int>(periodValue % 12);
    const std::int64_t yearStep = periodValue / 12;
    // A month outside 1 to 12 carries into the year; the day is kept as it is, since a
    // day this month lacks is exactly what the steps below skip over.
    std::int64_t year = fields.Year + FloorDiv(fields.Month - 1, 12);
    int month = static_cast<int>(fields.Month - 1 - FloorDiv(fields.Month - 1, 12) * 12 + 1);
    int day = fields.Day;
    // Each round moves on by at least one month, and the year bound ends it within
    // (2038 - 1901) x 12 rounds even for a day no month reached has.
    for (;;) {
        month += monthStep;
        year += yearStep;
        if (month > 12) {
            month -= 12;
            ++year;
        }
        if (year > kLastReachableYear)
            return std::nullopt;
        if (endOfMonth)
            day = DaysInMonth(year, month);
        if (DaysInMonth(year, month) >= day)
            break;
    }
    CLocalFields result = fields;
    result.Year = static_cast<int>(year);
    result.Month = month;
    result.Day = day;
    result.WeekDay = AddCalendarDays(result, 0).WeekDay;
    return result;
}

std::optional<TimeValue> ApplyTimeOfDayRule(const CLocalFields& before, std::int64_t days) {
    return ResolveLocalTime(AddCalendarDays(before, days));
}

// An independent check of CatchUp and Advance: generated events of every unit, compared
// with a second computation written plainly from the rules, walking the local calendar
// and the local clock through the C library only (none of calendar.h).

#include "clock.h"
#include "schedule_event.h"
#include "tz_guard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kNone = CScheduleEvent::kNoFurtherOccurrence;

// Local calendar fields as UTC seconds; timegm carries fields over the way mktime does.
std::int64_t CivilSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&tm));
}

std::tm LocalTm(std::int64_t instant) {
    const std::time_t value = static_cast<std::time_t>(instant);
    std::tm tm{};
    localtime_r(&value, &tm);
    return tm;
}

// What the local clock shows at an instant, as UTC seconds.
std::int64_t Shown(std::int64_t instant) {
    std::tm tm = LocalTm(instant);
    return static_cast<std::int64_t>(timegm(&tm));
}

int MonthLength(int year, int month) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month; // the month after, day 0: the last day of `month`
    tm.tm_mday = 0;
    const std::time_t t = timegm(&tm);
    std::tm back{};
    gmtime_r(&t, &back);
    return back.tm_mday;
}

// The moment a local calendar time takes, found by watching the clock minute by minute:
// the first minute that shows it; when the clock jumps over it, the moment the clock as it
// ran before the jump would have shown it. Empty outside the time values.
std::optional<std::int64_t> ClockMoment(int year, int month, int day, int hour, int minute,
                                        int second) {
    const std::int64_t civil = CivilSeconds(year, month, day, hour, minute, second);
    // Start well before: three hours more than the offset in force around then.
    std::int64_t t = civil - (Shown(civil) - civil) - 3 * 3600;
    if (Shown(t) >= civil)
        t = civil - 16 * 3600;
    std::int64_t previous = t;
    for (; t <= civil + 16 * 3600; t += 60) {
        const std::int64_t shown = Shown(t);
        std::optional<std::int64_t> moment;
        if (shown == civil)
            moment = t;
        else if (shown > civil)
            moment = previous + (civil - Shown(previous));
        if (moment) {
            if (*moment < INT32_MIN || *moment >= kNone)
                return std::nullopt;
            return moment;
        }
        previous = t;
    }
    return std::nullopt;
}

// The occurrences of an event, in order, from its start: the reference schedule.
class CReferenceSchedule {
public:
    CReferenceSchedule(PeriodUnit unit, int value, std::int64_t start)
        : Unit(unit), Value(value), Start(start), StartFields(LocalTm(start)) {}

    // The first `count` occurrences not before `now`; kNone from the first that no time
    // value holds.
    std::vector<std::int64_t> From(std::int64_t now, int count) const {
        std::vector<std::int64_t> result;
        if (Unit == PeriodUnit::Once || Unit == PeriodUnit::Pattern)
            return std::vector<std::int64_t>(static_cast<std::size_t>(count), Start); // fixed
        for (std::int64_t k = FirstCandidate(now); static_cast<int>(result.size()) < count; ++k) {
            const auto occurrence = Occurrence(k, now);
            if (occurrence == kSkipMonth)
                continue;
            if (!occurrence) {
                result.push_back(kNone);
                continue;
            }
            if (*occurrence >= now || !result.empty())
                result.push_back(*occurrence);
        }
        return result;
    }

private:
    static constexpr std::optional<std::int64_t> kSkipMonth = INT64_MIN;

    int DaysPerPeriod() const { return Unit == PeriodUnit::Week ? 7 * Value : Value; }

    std::int64_t FirstCandidate(std::int64_t now) const {
        switch (Unit) {
        case PeriodUnit::Minute:
        case PeriodUnit::Hour: {
            const std::int64_t period = Value * (Unit == PeriodUnit::Minute ? 60 : 3600);
            return now > Start ? (now - Start) / period : 0;
        }
        case PeriodUnit::Day:
        case PeriodUnit::Week:
            return std::max<std::int64_t>(0, (now - Start) / (DaysPerPeriod() * 86400LL) - 2);
        default:
            return 0;
        }
    }

    // Occurrence number k; kSkipMonth for a month the day does not fit; empty when no time
    // value holds it.
    std::optional<std::int64_t> Occurrence(std::int64_t k, std::int64_t now) const {
        const std::tm& s = StartFields;
        switch (Unit) {
        case PeriodUnit::Minute:
        case PeriodUnit::Hour: {
            const std::int64_t t = Start + k * Value * (Unit == PeriodUnit::Minute ? 60 : 3600);
            return t < kNone ? std::optional(t) : std::nullopt;
        }
        case PeriodUnit::Day:
        case PeriodUnit::Week:
            if (k == 0)
                return Start;
            // k periods of whole local days after the start's day, at its clock time.
            return ClockMoment(s.tm_year + 1900, s.tm_mon + 1,
                               static_cast<int>(s.tm_mday + k * DaysPerPeriod()), s.tm_hour,
                               s.tm_min, s.tm_sec);
        case PeriodUnit::Month:
        case PeriodUnit::EndOfMonth: {
            const std::int64_t monthIndex = (s.tm_year + 1900) * 12LL + s.tm_mon + k * Value;
            const int year = static_cast<int>(monthIndex / 12);
            const int month = static_cast<int>(monthIndex % 12) + 1;
            if (year > 2038)
                return std::nullopt;
            const bool endOfMonth = Unit == PeriodUnit::EndOfMonth;
            const int day = endOfMonth ? MonthLength(year, month) : s.tm_mday;
            if (day > MonthLength(year, month))
                return kSkipMonth;
            if (k == 0 && day == s.tm_mday)
                return Start;
            // Months wholly before the month of now are past; no need to find the moment.
            const std::tm n = LocalTm(now);
            if (monthIndex < (n.tm_year + 1900) * 12LL + n.tm_mon - 1)
                return INT32_MIN;
            return ClockMoment(year, month, day, s.tm_hour, s.tm_min, s.tm_sec);
        }
        default:
            return Start;
        }
    }

    PeriodUnit Unit;
    int Value;
    std::int64_t Start;
    std::tm StartFields;
};

std::string Show(std::int64_t t) {
    if (t == kNone)
        return "none";
    const std::tm tm = LocalTm(t);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &tm);
    return text;
}

TEST(EventTimingReference, CatchUpAndAdvanceAgreeWithTheLocalCalendarWalk) {
    for (const char* zone : {"America/New_York", "America/Santiago", "Australia/Lord_Howe"}) {
        CTzGuard tz(zone);
        std::mt19937 random(19960331);
        const auto uniform = [&](std::int64_t low, std::int64_t high) {
            return std::uniform_int_distribution<std::int64_t>(low, high)(random);
        };
        int checked = 0;
        while (checked < 300) {
            const auto unit = static_cast<PeriodUnit>(uniform(1, 8));
            const int value = static_cast<int>(uniform(1, 30));

            // Start: half of them a local clock time near the hours the changes touch, half
            // any minute of the time values.
            std::optional<std::int64_t> start;
            if (uniform(0, 1) == 0) {
                const int year = static_cast<int>(uniform(1970, 2037));
                const int month = static_cast<int>(uniform(1, 12));
                const int day = static_cast<int>(uniform(1, MonthLength(year, month)));
                const int hours[] = {0, 1, 2, 3, 23};
                const int hour = uniform(0, 1) == 0 ? hours[uniform(0, 4)]
                                                    : static_cast<int>(uniform(0, 23));
                const int minute = uniform(0, 1) == 0 ? static_cast<int>(uniform(0, 1)) * 30
                                                      : static_cast<int>(uniform(0, 59));
                start = ClockMoment(year, month, day, hour, minute, 0);
            } else {
                start = uniform(0, INT32_MAX - 86400) / 60 * 60;
            }
            if (!start)
                continue;

            // Now: a little before the start, a few periods after it, within two hours of
            // the start's moment some whole days later (where a change between puts an
            // occurrence on the other side of now), or anywhere later.
            std::int64_t now = 0;
            switch (uniform(0, 3)) {
            case 0: now = *start - uniform(0, 3 * 86400); break;
            case 1: now = *start + uniform(0, 40LL * 86400 * value); break;
            case 2: {
                const int days = unit == PeriodUnit::Week  ? 7 * value
                                 : unit == PeriodUnit::Day ? value
                                                           : 1;
                now = *start + 86400LL * days * uniform(1, std::max(1, 400 / days)) +
                      uniform(-7200, 7200);
                break;
            }
            default: now = uniform(*start, INT32_MAX); break;
            }
            now = std::clamp<std::int64_t>(now, 0, INT32_MAX);

            CScheduleEvent event;
            event.SetPeriodUnits(static_cast<std::int32_t>(unit));
            event.SetPeriodValue(static_cast<std::uint32_t>(value));
            event.StartTime = static_cast<TimeValue>(*start);
            event.NextTime = event.StartTime;

            const std::vector<std::int64_t> expected =
                CReferenceSchedule(unit, value, *start).From(now, 5);
            CFixedClock clock(static_cast<TimeValue>(now));
            std::vector<std::int64_t> actual;
            event.CatchUp();
            actual.push_back(event.NextTime);
            for (int i = 1; i < 5; ++i) {
                event.Advance();
                actual.push_back(event.NextTime);
            }

            std::ostringstream what;
            what << zone << " unit " << static_cast<int>(unit) << " value " << value
                 << " start " << Show(*start) << " now " << Show(now);
            for (std::size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(Show(actual[i]), Show(expected[i])) << what.str() << " occurrence " << i;
            if (HasFailure())
                return; // one event's story is enough to read
            ++checked;
        }
    }
}

} // namespace

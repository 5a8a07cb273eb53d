/*
 * Keeps calendar dates for the editor's date control within kFirstYear to kLastYear and moves them
 * by days, months and key shortcuts. Day moves go through DaysFromCivil day numbers, clamped to
 * the first and last allowed day, and back through AddCalendarDays. Conversions to and from time
 * values go through local time.
 */
#include "controls/calendar_day.h"

#include "calendar.h"
#include "clock.h"
#include "local_time.h"

#include <algorithm>
#include <cctype>

namespace {

long long DayNumber(const CCalendarDay& date) {
    return DaysFromCivil(date.Year, date.Month, date.Day);
}

// These bounds are what AddDays and Clamped clamp to, so a move past either end stops at 1 January
// of kFirstYear or 31 December of kLastYear.
const long long kFirstDay = DaysFromCivil(CCalendarDay::kFirstYear, 1, 1);
const long long kLastDay = DaysFromCivil(CCalendarDay::kLastYear, 12, 31);

CCalendarDay FromDayNumber(long long days) {
    CLocalFields epoch;
    const CLocalFields fields = AddCalendarDays(epoch, days);
    return {fields.Year, fields.Month, fields.Day};
}

} // namespace

CCalendarDay CCalendarDay::FromTime(TimeValue time) {
    const auto fields = BreakLocalTime(time);
    // An instant that cannot be broken into local fields gives a default-built day.
    if (!fields)
        return {};
    return CCalendarDay{fields->Year, fields->Month, fields->Day}.Clamped();
}

CCalendarDay CCalendarDay::Today() {
    return FromTime(CurrentTime());
}

TimeValue CCalendarDay::ToTime() const {
    CLocalFields fields;
    fields.Year = Year;
    fields.Month = Month;
    fields.Day = Day;
    // A date local time cannot resolve gives 0, a time value's "not set".
    return ResolveLocalTime(fields).value_or(0);
}

int CCalendarDay::WeekDay() const {
    CLocalFields fields;
    fields.Year = Year;
    fields.Month = Month;
    fields.Day = Day;
    // Adding no days only fills in the weekday of the given date.
    return AddCalendarDays(fields, 0).WeekDay;
}

int CCalendarDay::DaysInThisMonth() const {
    return DaysInMonth(Year, Month);
}

CCalendarDay CCalendarDay::AddDays(long long days) const {
    return FromDayNumber(std::clamp(DayNumber(*this) + days, kFirstDay, kLastDay));
}

CCalendarDay CCalendarDay::AddMonths(int months) const {
    // Months are counted from year 0. Example: 31-01-2024 plus one month gives index 2024*12+1,
    // which is February 2024, and the day drops to 29.
    const long long index = static_cast<long long>(Year) * 12 + (Month - 1) + months;
    const int year = static_cast<int>(index / 12);
    // Out of range, the date is returned unchanged rather than clamped.
    if (index < 0 || year < kFirstYear || year > kLastYear)
        return *this;
    CCalendarDay moved{year, static_cast<int>(index % 12) + 1, 1};
    moved.Day = std::min(Day, moved.DaysInThisMonth());
    return moved;
}

std::optional<CCalendarDay> CCalendarDay::AfterShortcut(char key) const {
    // toupper lets lower-case letters work; '=' and '_' act as '+' and '-'.
    switch (std::toupper(static_cast<unsigned char>(key))) {
    case '+':
    case '=':
        return AddDays(1);
    case '-':
    case '_':
        return AddDays(-1);
    case 'T':
        return Today();
    case 'M':
        return CCalendarDay{Year, Month, 1};
    case 'H':
        return CCalendarDay{Year, Month, DaysInThisMonth()};
    case 'Y':
        return CCalendarDay{Year, 1, 1};
    case 'R':
        return CCalendarDay{Year, 12, 31};
    case 'W':
        // W and K go to the start and the end of the week as WeekDay counts it.
        return AddDays(-WeekDay());
    case 'K':
        return AddDays(6 - WeekDay());
    default:
        return std::nullopt;
    }
}

CCalendarDay CCalendarDay::Clamped() const {
    return FromDayNumber(std::clamp(DayNumber(*this), kFirstDay, kLastDay));
}

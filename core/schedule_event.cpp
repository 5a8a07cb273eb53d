#include "schedule_event.h"

#include "schedule_time.h"

#include <optional>
#include <string>

namespace {

// Seconds of one unit, for the units that step by a fixed count of seconds; 0 otherwise.
std::int64_t UnitSeconds(PeriodUnit unit) {
    switch (unit) {
    case PeriodUnit::Minute: return 60;
    case PeriodUnit::Hour: return 3600;
    case PeriodUnit::Day: return 86400;
    case PeriodUnit::Week: return 604800;
    default: return 0;
    }
}

// The count of units a stored PeriodValue gives: decimal digits only, 1 to 65535. Anything
// else (0, a sign, a number past 16 bits, text that is no number) is no count: taking its low
// 16 bits or reading it as 1 would run the event at another period than the file says,
// without a word.
std::optional<std::uint16_t> PeriodCount(std::string_view text) {
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value < 1 || value > 0xFFFFu)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace

bool CScheduleEvent::SetStartTime(std::string_view text) {
    if (const auto time = ParseScheduleTime(text)) {
        StartTime = *time;
        NextTime = *time;
        return true;
    }
    StartTime = 0;
    return false;
}

bool CScheduleEvent::SetEndTime(std::string_view text) {
    if (text.empty()) {
        EndTime = 0;
        return true;
    }
    const auto time = ParseScheduleTime(text);
    EndTime = time.value_or(0);
    return time.has_value();
}

bool CScheduleEvent::SetPeriodUnits(std::string_view text) {
    const auto unit = PeriodUnitFromKeyword(text);
    if (!unit) {
        PeriodUnits = PeriodUnit::None;
        return false;
    }
    PeriodUnits = *unit;
    UpdatePeriodSeconds();
    return true;
}

bool CScheduleEvent::SetPeriodValue(std::string_view text) {
    const auto count = PeriodCount(text);
    if (!count)
        return false;
    SetPeriodValue(std::uint32_t{*count});
    return HasValidPeriod();
}

bool CScheduleEvent::SetEventType(std::string_view text) {
    EventType = EventTypeFromKeyword(text).value_or(::EventType::None);
    return EventType != ::EventType::None;
}

bool CScheduleEvent::SetWindowType(std::string_view text) {
    WindowType = WindowTypeFromKeyword(text).value_or(::WindowType::Normal);
    return true;
}

bool CScheduleEvent::SetLogAction(std::string_view text) {
    LogAction = LogActionFromKeyword(text).value_or(::LogAction::None);
    return LogAction != ::LogAction::None;
}

bool CScheduleEvent::BoolFromText(std::string_view text) { return SameNoCase(text, "TRUE"); }

void CScheduleEvent::SetPeriodUnits(std::int32_t units) {
    PeriodUnits = static_cast<PeriodUnit>(units);
    UpdatePeriodSeconds();
}

void CScheduleEvent::SetPeriodValue(std::uint32_t value) {
    PeriodValue = static_cast<std::uint16_t>(value & 0xFFFFu);
    if (PeriodValue == 0)
        PeriodValue = 1;
    UpdatePeriodSeconds();
}

void CScheduleEvent::UpdatePeriodSeconds() {
    const std::int64_t unitSeconds = UnitSeconds(PeriodUnits);
    if (unitSeconds == 0)
        return;
    const std::int64_t seconds = unitSeconds * PeriodValue;
    PeriodSeconds = seconds <= INT32_MAX ? static_cast<std::int32_t>(seconds) : 0;
}

bool CScheduleEvent::HasValidPeriod() const {
    return UnitSeconds(PeriodUnits) == 0 || PeriodSeconds > 0;
}

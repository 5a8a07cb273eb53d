#include "schedule_event.h"

#include "schedule_time.h"

#include <cctype>
#include <cstdlib>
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

// atoi without its undefined behaviour on overflow: leading blanks, an optional sign,
// digits; anything else ends the number. Saturates far outside the 16 bits kept later.
std::int64_t AtoiLike(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    std::int64_t value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = value * 10 + (text[pos++] - '0');
        if (value > INT32_MAX)
            value = static_cast<std::int64_t>(INT32_MAX) + 1;
    }
    const std::int64_t result = negative ? -value : value;
    // atoi's int result: what does not fit wraps as the C library's conversion does.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(result));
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
    SetPeriodValue(static_cast<std::uint32_t>(AtoiLike(text)));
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

bool CScheduleEvent::BoolFromText(std::string_view text) { return EqualsNoCase(text, "TRUE"); }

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

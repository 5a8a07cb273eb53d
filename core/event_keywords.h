#pragma once

#include "ascii_text.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The enumerations of an event and the keywords that stand for them in the schedule file.
// Keywords are written in upper case and matched without regard to case (SameNoCase). Value 0
// of each is "none" and has no keyword. The fixed underlying type lets a field hold any number
// a caller stores, as the numeric setters allow.

enum class PeriodUnit : std::int32_t {
    None = 0,
    Minute = 1,
    Hour = 2,
    Day = 3,
    Week = 4,
    Month = 5,
    EndOfMonth = 6,
    Pattern = 7,
    Once = 8,
};

enum class EventType : std::int32_t { None = 0, Norrik = 1, Calpex = 2, Spawn = 3, Message = 4 };

enum class WindowType : std::int32_t { None = 0, Normal = 1, Min = 2, Max = 3, Hidden = 4 };

enum class LogAction : std::int32_t { None = 0, Always = 1, FailOnly = 2, Never = 3 };

// Keyword of a value; empty for 0 and for numbers that are no value of the enumeration.
std::string_view Keyword(PeriodUnit unit);
std::string_view Keyword(EventType type);
std::string_view Keyword(WindowType type);
std::string_view Keyword(LogAction action);

// Value of a keyword, matched without regard to case; empty for any other text.
std::optional<PeriodUnit> PeriodUnitFromKeyword(std::string_view text);
std::optional<EventType> EventTypeFromKeyword(std::string_view text);
std::optional<WindowType> WindowTypeFromKeyword(std::string_view text);
std::optional<LogAction> LogActionFromKeyword(std::string_view text);

/*
 * Maps each event enumeration to its schedule-file keyword and back through one array per
 * enumeration, where a keyword's position is the number it stands for. KeywordOf turns a value
 * into an index and returns that entry. ValueOf scans the entries from 1 on and casts the index of
 * the first case-blind match back to the enumeration. The public functions only choose the array,
 * so each array must keep its enumeration's order for both directions to agree.
 */
#include "event_keywords.h"

#include <array>

namespace {

// Keywords indexed by value; index 0 is the keyword-less "none".
constexpr std::array<std::string_view, 9> kPeriodUnitKeywords = {
    "", "MINUTE", "HOUR", "DAY", "WEEK", "MONTH", "END_OF_MONTH", "PATTERN", "ONCE"};
constexpr std::array<std::string_view, 5> kEventTypeKeywords = {"",      "NORRIK", "CALPEX",
                                                                "SPAWN", "MESSAGE"};
constexpr std::array<std::string_view, 5> kWindowTypeKeywords = {"", "NORMAL", "MIN", "MAX",
                                                                 "HIDDEN"};
constexpr std::array<std::string_view, 4> kLogActionKeywords = {"", "ALWAYS", "FAIL_ONLY",
                                                                "NEVER"};

template <typename Enum, std::size_t N>
std::string_view KeywordOf(Enum value, const std::array<std::string_view, N>& keywords) {
    const auto index = static_cast<std::int32_t>(value);
    // Zero, negative numbers and numbers from N up all give an empty view, so a PeriodUnit stored
    // as 9 or -1 is never read past the array.
    if (index <= 0 || static_cast<std::size_t>(index) >= N)
        return {};
    return keywords[static_cast<std::size_t>(index)];
}

template <typename Enum, std::size_t N>
std::optional<Enum> ValueOf(std::string_view text, const std::array<std::string_view, N>& keywords) {
    // Only keywords of the text's length are compared: in most lists that is one.
    for (std::size_t i = 1; i < N; ++i)
        if (text.size() == keywords[i].size() && SameNoCase(text, keywords[i]))
            return static_cast<Enum>(i);
    // The entry at 0 is never compared, so no text, empty or not, yields None; unknown text gives
    // nullopt.
    return std::nullopt;
}

} // namespace

std::string_view Keyword(PeriodUnit unit) { return KeywordOf(unit, kPeriodUnitKeywords); }
std::string_view Keyword(EventType type) { return KeywordOf(type, kEventTypeKeywords); }
std::string_view Keyword(WindowType type) { return KeywordOf(type, kWindowTypeKeywords); }
std::string_view Keyword(LogAction action) { return KeywordOf(action, kLogActionKeywords); }

std::optional<PeriodUnit> PeriodUnitFromKeyword(std::string_view text) {
    return ValueOf<PeriodUnit>(text, kPeriodUnitKeywords);
}
std::optional<EventType> EventTypeFromKeyword(std::string_view text) {
    return ValueOf<EventType>(text, kEventTypeKeywords);
}
std::optional<WindowType> WindowTypeFromKeyword(std::string_view text) {
    return ValueOf<WindowType>(text, kWindowTypeKeywords);
}
std::optional<LogAction> LogActionFromKeyword(std::string_view text) {
    return ValueOf<LogAction>(text, kLogActionKeywords);
}

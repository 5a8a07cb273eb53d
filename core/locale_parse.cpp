/*
 * Reads a date or a time typed in a regional format into a time value. ThreeFields cuts both the
 * pattern and the text into exactly three fields. FieldStartingWith finds which position holds
 * year, month and day by each pattern field's first letter, and FieldNumber reads a field of
 * digits. ParseLocaleDate checks field lengths and ranges and resolves the day at local midnight.
 * ParseLocaleTime splits at one separator, brings the hour onto the 24-hour clock and resolves it
 * on a fixed day.
 */
#include "locale_parse.h"

#include "ascii_text.h"
#include "calendar.h"
#include "local_time.h"

#include <array>
#include <cctype>

namespace {

// The number of a field of digits only, at most four long; empty for anything else. An
// empty field is 0 when `emptyIsZero`.
std::optional<int> FieldNumber(std::string_view field, bool emptyIsZero) {
    if (field.empty())
        return emptyIsZero ? std::optional<int>(0) : std::nullopt;
    // At most four digits keeps the value at or below 9999, so the sum below cannot overflow an
    // int.
    if (field.size() > 4)
        return std::nullopt;
    int value = 0;
    for (const char c : field) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0)
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Cuts a text into exactly three fields at the separator.
std::optional<std::array<std::string_view, 3>> ThreeFields(std::string_view text, char separator) {
    std::array<std::string_view, 3> fields;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto end = text.find(separator);
        // A separator must follow the first two fields and none may follow the third: "1/2" and
        // "1/2/3/4" are both refused.
        if ((end == std::string_view::npos) != (i == 2))
            return std::nullopt;
        fields[i] = text.substr(0, end);
        if (fields[i].size() > 4)
            return std::nullopt;
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return fields;
}

// The position of the first pattern field starting with `letter` (either case), or 3.
std::size_t FieldStartingWith(const std::array<std::string_view, 3>& pattern, char letter) {
    // The first match wins: for "dd/MM/yy", d is at 0, m at 1 and y at 2.
    for (std::size_t i = 0; i < 3; ++i)
        if (!pattern[i].empty() && LowerAscii(pattern[i].front()) == letter)
            return i;
    return 3;
}

} // namespace

std::optional<TimeValue> ParseLocaleDate(std::string_view text, std::string_view pattern,
                                         char separator) {
    const auto patternFields = ThreeFields(pattern, separator);
    const auto textFields = ThreeFields(text, separator);
    if (!patternFields || !textFields)
        return std::nullopt;

    const std::size_t y = FieldStartingWith(*patternFields, 'y');
    if (y == 3 || (*textFields)[y].size() != (*patternFields)[y].size())
        return std::nullopt;
    auto year = FieldNumber((*textFields)[y], false);
    if (!year)
        return std::nullopt;
    if ((*patternFields)[y].size() == 2) {
        // For example, 99 becomes 1999 and 05 becomes 2005; 50 stays 50 and fails the range check
        // below.
        if (*year > 70)
            *year += 1900;
        else if (*year < 38)
            *year += 2000;
    }
    if (*year < 1970 || *year > 2038)
        return std::nullopt;

    auto number = [&](char letter) -> std::optional<int> {
        const std::size_t at = FieldStartingWith(*patternFields, letter);
        // A longer field is allowed, up to FieldNumber's four digits: "005" against "dd" reads as
        // 5.
        if (at == 3 || (*textFields)[at].size() < (*patternFields)[at].size())
            return std::nullopt;
        return FieldNumber((*textFields)[at], false);
    };
    const auto month = number('m');
    if (!month || *month < 1 || *month > 12)
        return std::nullopt;
    const auto day = number('d');
    // DaysInMonth follows the year, so 29/02/2023 is refused while 29/02/2024 is read.
    if (!day || *day < 1 || *day > DaysInMonth(*year, *month))
        return std::nullopt;

    // The time fields keep their default of 0, which is what makes the result local midnight.
    CLocalFields fields;
    fields.Year = *year;
    fields.Month = *month;
    fields.Day = *day;
    return ResolveLocalTime(fields);
}

std::optional<TimeValue> ParseLocaleTime(std::string_view text, char separator, bool am,
                                         bool twentyFourHour) {
    const auto cut = text.find(separator);
    if (cut == std::string_view::npos)
        return std::nullopt;
    auto hours = FieldNumber(text.substr(0, cut), true);
    const auto minutes = FieldNumber(text.substr(cut + 1), true);
    if (!hours || !minutes)
        return std::nullopt;
    // For example, with AM "12:05" becomes 00:05, with PM "1:30" becomes 13:30, and with PM
    // "12:00" stays 12:00.
    if (!twentyFourHour) {
        if (am && *hours >= 12)
            *hours -= 12;
        else if (!am && *hours < 12)
            *hours += 12;
    }
    // "24:00" becomes 00:00 and "25:10" becomes 01:10; 48 and above stay over 23 and are refused
    // below.
    if (*hours > 23)
        *hours -= 24;
    if (*hours < 0 || *hours > 23 || *minutes > 59)
        return std::nullopt;
    CLocalFields fields;
    fields.Year = 1988;
    fields.Month = 12;
    fields.Day = 29;
    fields.Hour = *hours;
    fields.Minute = *minutes;
    return ResolveLocalTime(fields);
}

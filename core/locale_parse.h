#pragma once

#include "time_value.h"

#include <optional>
#include <string_view>

// Reading dates and times typed in the user's regional format (the intl settings of the
// system profile). Pure text and calendar work: the settings are read by the caller.

// Reads a date typed as `pattern` says ("dd/MM/yy", "yyyy-MM-dd", ...), the pattern and the
// text both cut into three fields at `separator`. The year field must be exactly as long as
// the pattern's (a two-digit year above 70 is 19xx, below 38 is 20xx, 38 to 70 are refused)
// and lie in 1970 to 2038; day and month fields may not be shorter than the pattern's; the
// day must exist in that month. Every field is digits only and at most four long. The result
// is that day at local midnight; empty when the text cannot be read so.
std::optional<TimeValue> ParseLocaleDate(std::string_view text, std::string_view pattern,
                                         char separator);

// Reads a time typed as hours, `separator`, minutes (an empty part is 0). On the 12-hour
// clock `am` says which half of the day is meant: with AM an hour from 12 on loses 12
// (12:05 is 00:05), with PM an hour below 12 gains 12. The result is that hour and minute on
// 29 December 1988, local time (only hour and minute are meant to be used); empty when the
// text is no time.
std::optional<TimeValue> ParseLocaleTime(std::string_view text, char separator, bool am,
                                         bool twentyFourHour);

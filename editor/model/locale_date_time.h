#pragma once

#include "locale_parse.h"
#include "time_value.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The regional settings of the "intl" section of the system profile
// ($XDG_CONFIG_HOME/quorvex/win.ini). A key the profile does not hold comes from the user's
// LC_TIME locale where that names one (not C or POSIX), else from the defaults here.
struct CIntlSettings {
    std::string ShortDate = "dd/MM/yy"; // sShortDate
    std::string DateSeparator = "/";    // sDate
    std::string TimeSeparator = ":";    // sTime
    int TwentyFourHour = 0;             // iTime: 1 for the 24-hour clock
    int LeadingZero = 0;                // iTLzero: 1 for hours below 10 with a "0"
};

// The system profile's path.
std::string SystemProfilePath();
// Reads the intl section of the system profile.
CIntlSettings ReadIntlSettings();

// Day name, blank, date, blank, time, blank, suffix ("am"/"pm" on the 12-hour clock, else
// empty): "Sat 12/12/26 4:40 pm". `dayNames` holds seven names, Sunday first; a missing
// name shows empty. Empty text when the time cannot be converted.
std::string FormatLocaleDateTime(TimeValue time, const CIntlSettings& intl,
                                 const std::vector<std::string>& dayNames);

// The clock time as the day-and-time text shows it: hour (with "0" below 10 only for iTLzero
// 1; on the 12-hour clock 1 to 12), sTime's first character, two-digit minute, and on the
// 12-hour clock a blank and "am" or "pm".
std::string FormatLocaleTime(int hour, int minute, const CIntlSettings& intl);

// The character that separates hours from minutes: the first of sTime, ":" when it is empty.
char TimeSeparatorOf(const CIntlSettings& intl);
// The character that separates the fields of a date: the first of sDate, "/" when empty.
char DateSeparatorOf(const CIntlSettings& intl);

// Splits a date-and-time text of FormatLocaleDateTime for the two status-bar panes: finds
// the last time separator with a digit on both sides (the time follows the date, which may
// use the same character), then the last blank before it; the date is the text before that
// blank and the time the text from it on. Empty when there is no such separator.
std::optional<std::pair<std::string, std::string>> SplitDateAndTime(const std::string& text,
                                                                    const CIntlSettings& intl);

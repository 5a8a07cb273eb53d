/*
 * Reads the date and time settings from the "intl" section of a profile file under the config
 * home. It uses them to print a time value as weekday name, date, clock and am/pm, and to split
 * such text back into its date and time parts. Any setting missing from the file keeps its
 * CIntlSettings default.
 */
#include "locale_date_time.h"

#include "local_time.h"
#include "profile_file.h"
#include "system_paths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

std::string SystemProfilePath() { return ConfigHome() + "/quorvex/win.ini"; }

CIntlSettings ReadIntlSettings() {
    CIntlSettings intl;
    const std::string path = SystemProfilePath();
    CProfileFile profile(path);
    const CProfileSection section = profile.ReadSection("intl");
    if (!section.Exists)
        return intl;
    auto text = [&](const char* key, const std::string& fallback) {
        // "\x01" marks an absent key, so a key that is present with an empty value still replaces
        // the fallback.
        const std::string value = section.Get(key, "\x01", 260);
        return value == "\x01" ? fallback : value;
    };
    intl.ShortDate = text("sShortDate", intl.ShortDate);
    const std::string date = text("sDate", intl.DateSeparator);
    // Only the first character is used, and an empty value keeps the default separator.
    if (!date.empty())
        intl.DateSeparator = date.substr(0, 1);
    const std::string time = section.Get("sTime", "\x01", 260);
    if (time != "\x01") {
        // Set even for an empty value; SplitDateAndTime only uses the setting when it is exactly
        // one character long.
        intl.HasTimeSeparator = true;
        intl.TimeSeparator = time;
    }
    // atoi turns a non-numeric value into 0, which counts as 12-hour time.
    intl.TwentyFourHour = std::atoi(text("iTime", "0").c_str());
    intl.LeadingZero = std::atoi(text("iTLzero", "0").c_str());
    return intl;
}

std::string FormatLocaleDateTime(TimeValue time, const CIntlSettings& intl,
                                 const std::vector<std::string>& dayNames) {
    const auto fields = BreakLocalTime(time);
    if (!fields)
        return {};
    // Only the presence of "dd", "mm" and "yyyy" and the first letter matter, compared without
    // case, so "M/d/yy" and "m/d/yy" give the same result.
    std::string pattern = intl.ShortDate;
    std::transform(pattern.begin(), pattern.end(), pattern.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    char buffer[16];
    std::snprintf(buffer, sizeof buffer,
                  pattern.find("dd") != std::string::npos ? "%02d" : "%d", fields->Day);
    const std::string day = buffer;
    std::snprintf(buffer, sizeof buffer,
                  pattern.find("mm") != std::string::npos ? "%02d" : "%d", fields->Month);
    const std::string month = buffer;
    if (pattern.find("yyyy") != std::string::npos)
        std::snprintf(buffer, sizeof buffer, "%04d", fields->Year);
    else
        std::snprintf(buffer, sizeof buffer, "%02d", fields->Year % 100);
    const std::string year = buffer;
    const std::string& separator = intl.DateSeparator;
    std::string date;
    // The first letter picks the order: y gives year-month-day, m gives month-day-year, and
    // anything else, an empty pattern included, gives day-month-year. With "m/d/yy", separator
    // "/", day 5, month 3 and year 2024 the result is "3/5/24".
    const char first = pattern.empty() ? 'd' : pattern.front();
    if (first == 'y')
        date = year + separator + month + separator + day;
    else if (first == 'm')
        date = month + separator + day + separator + year;
    else
        date = day + separator + month + separator + year;

    int hour = fields->Hour;
    std::string suffix;
    // Any value other than 1 means 12-hour time: hour 0 shows as 12 am, 12 as 12 pm and 14 as 2
    // pm.
    if (intl.TwentyFourHour != 1) {
        suffix = hour >= 12 ? "pm" : "am";
        if (hour >= 12)
            hour -= 12;
        if (hour == 0)
            hour = 12;
    }
    std::snprintf(buffer, sizeof buffer, intl.LeadingZero == 1 ? "%02d" : "%d", hour);
    // Only the first character of the separator is printed; an empty separator joins hour and
    // minutes directly.
    const std::string timeSeparator = intl.TimeSeparator.substr(0, 1);
    std::string clock = buffer + timeSeparator;
    std::snprintf(buffer, sizeof buffer, "%02d", fields->Minute);
    clock += buffer;

    const auto weekDay = static_cast<std::size_t>(fields->WeekDay);
    // A weekday outside the given names leaves the name empty, and the blank after it is still
    // kept.
    const std::string name = weekDay < dayNames.size() ? dayNames[weekDay] : std::string();
    return name + " " + date + " " + clock + " " + suffix;
}

std::optional<std::pair<std::string, std::string>> SplitDateAndTime(const std::string& text,
                                                                   const CIntlSettings& intl) {
    // Falls back to ':' unless the settings hold a separator of exactly one character.
    const char separator =
        intl.HasTimeSeparator && intl.TimeSeparator.size() == 1 ? intl.TimeSeparator[0] : ':';
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // The first separator with a digit on each side marks the clock, and the last blank before it
    // starts the time part, which keeps that blank. For example, "Tue 3/5/24 2:07 pm" splits into
    // "Tue 3/5/24" and " 2:07 pm"; if there is no blank before the separator, nothing is returned.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] != separator || !digit(text[i - 1]) || !digit(text[i + 1]))
            continue;
        const auto blank = text.rfind(' ', i);
        if (blank == std::string::npos)
            return std::nullopt;
        return std::make_pair(text.substr(0, blank), text.substr(blank));
    }
    return std::nullopt;
}

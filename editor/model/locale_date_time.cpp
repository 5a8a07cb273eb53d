/*
 * Builds the regional date and time settings and formats times with them. LocaleDefaults turns the
 * LC_TIME locale's formats into settings, ReadIntlSettings lays the profile's "intl" keys over
 * them, and the formatting functions read only the resulting CIntlSettings. SplitDateAndTime
 * undoes the layout of FormatLocaleDateTime, so the two must agree on the time separator and the
 * blank before the time.
 */
#include "locale_date_time.h"

#include "ascii_text.h"
#include "local_time.h"
#include "profile_file.h"
#include "system_paths.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>

std::string SystemProfilePath() {
    return ConfigHome() + "/quorvex/win.ini";
}

namespace {

// What the user's LC_TIME locale says, for the keys the profile does not hold. The C and
// POSIX locales (C.UTF-8 too) say nothing of a user, so the built-in defaults stay then.
CIntlSettings LocaleDefaults() {
    CIntlSettings intl;
    // Passing null only asks for the current LC_TIME name and changes nothing.
    const char* name = std::setlocale(LC_TIME, nullptr);
    if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
        std::strncmp(name, "C.", 2) == 0)
        return intl;
    // The date: "%d.%m.%Y" becomes "dd.MM.yyyy" with the separator ".".
    const std::string date = nl_langinfo(D_FMT);
    std::string pattern;
    std::string separator;
    for (std::size_t i = 0; i < date.size(); ++i) {
        if (date[i] == '%' && i + 1 < date.size()) {
            const char field = date[++i];
            if (field == 'd' || field == 'e')
                pattern += "dd";
            else if (field == 'm')
                pattern += "MM";
            else if (field == 'y')
                pattern += "yy";
            else if (field == 'Y')
                pattern += "yyyy";
            else
                return intl; // a form the profile's pattern cannot say
        } else {
            // The first literal character of the format becomes the date separator: "%m/%d/%y"
            // gives "MM/dd/yy" with "/".
            if (separator.empty())
                separator = date.substr(i, 1);
            pattern += date[i];
        }
    }
    // A pattern under 8 characters, or one with no separator such as "ddMMyyyy" from "%d%m%Y",
    // leaves the built-in date settings.
    if (pattern.size() >= 8 && !separator.empty()) {
        intl.ShortDate = pattern;
        intl.DateSeparator = separator;
    }
    // The time: a 12-hour form uses %I or %l; the separator follows the hour field.
    const std::string time = nl_langinfo(T_FMT);
    // "%r" counts as 12-hour too; "%H:%M:%S" gives the 24-hour clock, a leading zero and ":".
    intl.TwentyFourHour = time.find("%I") == std::string::npos &&
                                  time.find("%l") == std::string::npos &&
                                  time.find("%r") == std::string::npos
                              ? 1
                              : 0;
    intl.LeadingZero = time.find("%H") != std::string::npos ||
                               time.find("%I") != std::string::npos ||
                               time.find("%T") != std::string::npos
                           ? 1
                           : 0;
    // The separator is the character right after the first hour letter found from the first '%',
    // unless that character starts another field.
    const auto hour = time.find_first_of("HIkl", time.find('%'));
    if (hour != std::string::npos && hour + 1 < time.size() && time[hour + 1] != '%')
        intl.TimeSeparator = time.substr(hour + 1, 1);
    return intl;
}

} // namespace

CIntlSettings ReadIntlSettings() {
    CIntlSettings intl = LocaleDefaults();
    const std::string path = SystemProfilePath();
    CProfileFile profile(path);
    const CProfileSection section = profile.ReadSection("intl");
    if (!section.Exists)
        return intl;
    auto text = [&](const char* key, const std::string& fallback) {
        // A value equal to the marker default means the key is missing, so a key set to empty text
        // keeps its empty value.
        const std::string value = section.Get(key, "\x01", 260);
        return value == "\x01" ? fallback : value;
    };
    intl.ShortDate = text("sShortDate", intl.ShortDate);
    // Only the first character of sDate is kept; an empty sDate keeps the earlier separator.
    const std::string date = text("sDate", intl.DateSeparator);
    if (!date.empty())
        intl.DateSeparator = date.substr(0, 1);
    intl.TimeSeparator = text("sTime", intl.TimeSeparator);
    // atoi turns text that is not a number into 0, which means the 12-hour clock.
    intl.TwentyFourHour = std::atoi(text("iTime", std::to_string(intl.TwentyFourHour)).c_str());
    intl.LeadingZero = std::atoi(text("iTLzero", std::to_string(intl.LeadingZero)).c_str());
    return intl;
}

std::string FormatLocaleDateTime(TimeValue time, const CIntlSettings& intl,
                                 const std::vector<std::string>& dayNames) {
    const auto fields = BreakLocalTime(time);
    if (!fields)
        return {};
    // Lowercasing lets "MM" and "mm" both ask for two digits, and the pattern's first letter picks
    // the order: "M/d/yy" with "/" on 5 December 2026 gives "12/5/26".
    const std::string pattern = LowerAsciiText(intl.ShortDate);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, pattern.find("dd") != std::string::npos ? "%02d" : "%d",
                  fields->Day);
    const std::string day = buffer;
    std::snprintf(buffer, sizeof buffer, pattern.find("mm") != std::string::npos ? "%02d" : "%d",
                  fields->Month);
    const std::string month = buffer;
    if (pattern.find("yyyy") != std::string::npos)
        std::snprintf(buffer, sizeof buffer, "%04d", fields->Year);
    else
        std::snprintf(buffer, sizeof buffer, "%02d", fields->Year % 100);
    const std::string year = buffer;
    const std::string& separator = intl.DateSeparator;
    std::string date;
    const char first = pattern.empty() ? 'd' : pattern.front();
    if (first == 'y')
        date = year + separator + month + separator + day;
    else if (first == 'm')
        date = month + separator + day + separator + year;
    else
        date = day + separator + month + separator + year;

    std::string clock = FormatLocaleTime(fields->Hour, fields->Minute, intl);
    // The 24-hour time gets a trailing blank where the 12-hour time ends in its suffix.
    if (intl.TwentyFourHour == 1)
        clock += ' ';

    const auto weekDay = static_cast<std::size_t>(fields->WeekDay);
    // A week day with no name still leaves the blank before the date.
    const std::string name = weekDay < dayNames.size() ? dayNames[weekDay] : std::string();
    return name + " " + date + " " + clock;
}

std::string FormatLocaleTime(int hour, int minute, const CIntlSettings& intl) {
    std::string suffix;
    // On the 12-hour clock hour 0 becomes 12 am, 12 stays 12 pm and 13 becomes 1 pm.
    if (intl.TwentyFourHour != 1) {
        suffix = hour >= 12 ? " pm" : " am";
        if (hour >= 12)
            hour -= 12;
        if (hour == 0)
            hour = 12;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, intl.LeadingZero == 1 ? "%02d" : "%d", hour);
    std::string clock = buffer;
    clock += TimeSeparatorOf(intl);
    std::snprintf(buffer, sizeof buffer, "%02d", minute);
    return clock + buffer + suffix;
}

char TimeSeparatorOf(const CIntlSettings& intl) {
    return intl.TimeSeparator.empty() ? ':' : intl.TimeSeparator.front();
}

char DateSeparatorOf(const CIntlSettings& intl) {
    return intl.DateSeparator.empty() ? '/' : intl.DateSeparator.front();
}

std::optional<std::pair<std::string, std::string>> SplitDateAndTime(const std::string& text,
                                                                    const CIntlSettings& intl) {
    const char separator = TimeSeparatorOf(intl);
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // Starting at the second-to-last character keeps text[i + 1] in range, and stopping at 1 keeps
    // text[i - 1] in range; text under two characters is not scanned.
    for (std::size_t i = text.size() < 2 ? 0 : text.size() - 2; i >= 1; --i) {
        if (text[i] != separator || !digit(text[i - 1]) || !digit(text[i + 1]))
            continue;
        const auto blank = text.rfind(' ', i);
        if (blank == std::string::npos)
            return std::nullopt;
        // The time keeps its leading blank: "Sat 12/12/26 4:40 pm" splits into "Sat 12/12/26" and
        // " 4:40 pm".
        return std::make_pair(text.substr(0, blank), text.substr(blank));
    }
    return std::nullopt;
}

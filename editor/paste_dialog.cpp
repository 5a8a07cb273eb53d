#include "paste_dialog.h"

#include "framework/data_exchange.h"
#include "framework/modal.h"
#include "resource_ids.h"

#include <QComboBox>
#include <QLineEdit>

#include <cctype>
#include <cstdio>
#include <ctime>

namespace {

// The order of day, month and year in a short-date format: 'd', 'M', 'y' in order.
std::string FieldOrder(const std::string& format) {
    std::string order;
    for (char c : format) {
        const char field = c == 'D' ? 'd' : c == 'm' ? 'M' : c == 'Y' ? 'y' : c;
        if ((field == 'd' || field == 'M' || field == 'y') &&
            order.find(field) == std::string::npos)
            order += field;
    }
    return order.size() == 3 ? order : "dMy";
}

std::optional<int> Number(const std::string& text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && text[start] == ' ')
        ++start;
    while (end > start && text[end - 1] == ' ')
        --end;
    if (start == end || end - start > 4)
        return std::nullopt;
    int value = 0;
    for (std::size_t i = start; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

char Separator(const std::string& text, char fallback) {
    return text.empty() ? fallback : text[0];
}

bool LocalParts(TimeValue time, std::tm& parts) {
    const std::time_t seconds = time;
    return localtime_r(&seconds, &parts) != nullptr;
}

} // namespace

std::string FormatShortDate(TimeValue time, const CIntlSettings& intl) {
    std::tm parts{};
    if (time == 0 || !LocalParts(time, parts))
        return {};
    const char separator = Separator(intl.DateSeparator, '/');
    std::string text;
    for (char field : FieldOrder(intl.ShortDate)) {
        char buffer[16];
        if (field == 'd')
            std::snprintf(buffer, sizeof buffer, "%02d", parts.tm_mday);
        else if (field == 'M')
            std::snprintf(buffer, sizeof buffer, "%02d", parts.tm_mon + 1);
        else if (intl.ShortDate.find("yyyy") != std::string::npos)
            std::snprintf(buffer, sizeof buffer, "%04d", parts.tm_year + 1900);
        else
            std::snprintf(buffer, sizeof buffer, "%02d", (parts.tm_year + 1900) % 100);
        if (!text.empty())
            text += separator;
        text += buffer;
    }
    return text;
}

std::string FormatClockTime(TimeValue time, const CIntlSettings& intl, bool& afternoon) {
    std::tm parts{};
    afternoon = false;
    if (time == 0 || !LocalParts(time, parts))
        return {};
    int hour = parts.tm_hour;
    if (intl.TwentyFourHour == 0) {
        afternoon = hour >= 12;
        hour = hour % 12 == 0 ? 12 : hour % 12;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d%c%02d", hour, Separator(intl.TimeSeparator, ':'),
                  parts.tm_min);
    return buffer;
}

std::optional<CDateParts> ParseShortDate(const std::string& text, const CIntlSettings& intl) {
    const auto parts = Split(text, Separator(intl.DateSeparator, '/'));
    if (parts.size() != 3)
        return std::nullopt;
    CDateParts date;
    const std::string order = FieldOrder(intl.ShortDate);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto value = Number(parts[i]);
        if (!value)
            return std::nullopt;
        if (order[i] == 'd')
            date.Day = *value;
        else if (order[i] == 'M')
            date.Month = *value;
        else
            date.Year = *value < 100 ? (*value < 70 ? 2000 + *value : 1900 + *value) : *value;
    }
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.Month < 1 || date.Month > 12 || date.Day < 1 || date.Day > kDays[date.Month - 1])
        return std::nullopt;
    const bool leap = (date.Year % 4 == 0 && date.Year % 100 != 0) || date.Year % 400 == 0;
    if (date.Month == 2 && date.Day == 29 && !leap)
        return std::nullopt;
    if (date.Year < 1970 || date.Year > 2037)
        return std::nullopt;
    return date;
}

std::optional<std::pair<int, int>> ParseClockTime(const std::string& text,
                                                  const CIntlSettings& intl, bool afternoon) {
    const auto parts = Split(text, Separator(intl.TimeSeparator, ':'));
    if (parts.size() != 2)
        return std::nullopt;
    const auto hour = Number(parts[0]);
    const auto minute = Number(parts[1]);
    if (!hour || !minute || *minute > 59)
        return std::nullopt;
    if (intl.TwentyFourHour != 0) {
        if (*hour > 23)
            return std::nullopt;
        return std::make_pair(*hour, *minute);
    }
    if (*hour < 1 || *hour > 12)
        return std::nullopt;
    return std::make_pair(*hour % 12 + (afternoon ? 12 : 0), *minute);
}

std::optional<TimeValue> LocalTimeOf(const CDateParts& date, int hour, int minute) {
    std::tm parts{};
    parts.tm_year = date.Year - 1900;
    parts.tm_mon = date.Month - 1;
    parts.tm_mday = date.Day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&parts);
    if (seconds == static_cast<std::time_t>(-1) || seconds <= 0 || seconds > kLatestTimeValue)
        return std::nullopt;
    return static_cast<TimeValue>(seconds);
}

CPasteDialog::CPasteDialog(const CScheduleEvent& event, NameCheck isNameFree, QWidget* parent)
    : CDialog(QxRes::PasteDialog, parent), Pasted(event), IsNameFree(std::move(isNameFree)),
      Intl(ReadIntlSettings()) {}

void CPasteDialog::OnInitDialog() {
    std::string name = Pasted.Name;
    ExchangeText(*this, QxCtl::PasteName, name, false);
    std::string date = FormatShortDate(Pasted.StartTime, Intl);
    ExchangeText(*this, QxCtl::PasteDate, date, false);
    bool afternoon = false;
    std::string time = FormatClockTime(Pasted.StartTime, Intl, afternoon);
    ExchangeText(*this, QxCtl::PasteTime, time, false);
    // The AM/PM choice is there only on the 12-hour clock.
    if (auto* amPm = Item<QComboBox>(QxCtl::PasteAmPm)) {
        amPm->setVisible(Intl.TwentyFourHour == 0);
        amPm->setCurrentIndex(afternoon ? 1 : 0);
    }
}

int CPasteDialog::AskAfter(unsigned stringId) {
    return ShowMessage(stringId, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK ? IDRETRY : IDCANCEL;
}

void CPasteDialog::OnOK() {
    std::string name;
    std::string dateText;
    std::string timeText;
    ExchangeText(*this, QxCtl::PasteName, name, true);
    ExchangeText(*this, QxCtl::PasteDate, dateText, true);
    ExchangeText(*this, QxCtl::PasteTime, timeText, true);
    int amPm = 0;
    ExchangeListIndex(*this, QxCtl::PasteAmPm, amPm, true);
    auto focus = [this](unsigned id) {
        if (auto* edit = Item<QLineEdit>(id)) {
            edit->setFocus();
            edit->selectAll();
        }
    };

    if (name.empty()) {
        ShowMessage(QxStr::NeedName, MB_OK | MB_ICONEXCLAMATION);
        focus(QxCtl::PasteName);
        return;
    }
    const std::optional<bool> free = IsNameFree(name);
    if (!free) {
        ShowMessage(QxStr::CannotOpenSchedule, MB_OK | MB_ICONSTOP);
        EndDialog(IDCANCEL);
        return;
    }
    // Each failed check: OK returns to the dialog, Cancel closes it cancelled.
    auto refuse = [&](unsigned stringId, unsigned control) {
        if (AskAfter(stringId) == IDCANCEL)
            EndDialog(IDCANCEL);
        else
            focus(control);
    };
    if (!*free)
        return refuse(QxStr::NameTaken, QxCtl::PasteName);
    const auto date = ParseShortDate(dateText, Intl);
    if (!date)
        return refuse(QxStr::BadDate, QxCtl::PasteDate);
    const auto clock = ParseClockTime(timeText, Intl, amPm == 1);
    const auto start = clock ? LocalTimeOf(*date, clock->first, clock->second) : std::nullopt;
    if (!start)
        return refuse(QxStr::BadTime, QxCtl::PasteTime);
    Pasted.Name = name;
    if (Pasted.EndTime != 0 && *start > Pasted.EndTime) {
        // OK keeps the start the event had; Cancel returns to the dialog.
        if (ShowMessage(QxStr::EndBeforeStart, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK)
            EndDialog(IDOK);
        return;
    }
    Pasted.StartTime = *start;
    Pasted.NextTime = *start;
    EndDialog(IDOK);
}

#pragma once

#include "framework/dialog.h"
#include "locale_date_time.h"
#include "schedule_event.h"

#include <functional>
#include <optional>
#include <string>

// The Paste dialog: the name and start of the event about to be pasted. It opens with the
// copied event's name and start; OK checks the name (given, free in the working copy), the
// date and the time, and that the start does not lie after the event's end.
class CPasteDialog : public CDialog {
    Q_OBJECT
public:
    // `isNameFree` asks the working copy; nothing when it cannot be opened.
    using NameCheck = std::function<std::optional<bool>(const std::string& name)>;
    CPasteDialog(const CScheduleEvent& event, NameCheck isNameFree, QWidget* parent = nullptr);

    // The event with the name and start the user gave (valid after IDOK).
    const CScheduleEvent& Event() const { return Pasted; }

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    // IDOK to go on, IDRETRY to stay in the dialog, IDCANCEL to close it cancelled.
    int AskAfter(unsigned stringId);

    CScheduleEvent Pasted;
    NameCheck IsNameFree;
    CIntlSettings Intl;
};

// A date as the short-date format writes it ("dd/MM/yy" with the date separator), and
// back; the time on the 24-hour or 12-hour clock. Text that does not parse gives nothing.
std::string FormatShortDate(TimeValue time, const CIntlSettings& intl);
std::string FormatClockTime(TimeValue time, const CIntlSettings& intl, bool& afternoon);
struct CDateParts {
    int Year = 0;
    int Month = 0;
    int Day = 0;
};
std::optional<CDateParts> ParseShortDate(const std::string& text, const CIntlSettings& intl);
// Hours and minutes; on the 12-hour clock `afternoon` adds twelve hours (12 am is 0:00).
std::optional<std::pair<int, int>> ParseClockTime(const std::string& text,
                                                  const CIntlSettings& intl, bool afternoon);
// The local time of a date and a clock time, seconds 0; nothing when it does not exist.
std::optional<TimeValue> LocalTimeOf(const CDateParts& date, int hour, int minute);

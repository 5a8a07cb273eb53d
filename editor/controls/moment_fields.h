#pragma once

#include "locale_date_time.h"
#include "time_value.h"

#include <optional>

class CDateEdit;
class CTimeEdit;
class QComboBox;
class QWidget;

// One moment to the minute as the user gives it: a date box with its drop-down calendar, a
// time box with its arrows and, on the 12-hour clock, the AM/PM list beside them. Every
// dialog that takes a date and a time uses these, so each reads the same texts the same way
// (ParseLocaleDate and ParseLocaleTime under the regional settings).
class CMomentFields {
public:
    // What the boxes hold: the date and the time as read, and both together (that day at
    // that time, seconds 0) when both were read and the moment exists.
    struct CValue {
        std::optional<TimeValue> Date;
        std::optional<TimeValue> Time;
        std::optional<TimeValue> Composed;
    };

    // Puts a date box and a time box in place of the plain controls `dateId` and `timeId`
    // of `parent`; `halfId` is the AM/PM list, shown only on the 12-hour clock.
    void Attach(QWidget& parent, unsigned dateId, unsigned timeId, unsigned halfId,
                const CIntlSettings& intl);

    // Today and the current hour and minute of the schedule's clock, with the half of the
    // day that goes with them.
    void ShowNow();
    // The local date, hour and minute of `moment`; nothing changes when it cannot be broken up.
    void Show(TimeValue moment);
    // Reads the texts as the user left them: a text the boxes cannot read is not taken for
    // today or for the last valid time.
    CValue Read() const;

    CDateEdit* Date() const { return DateBox; }
    CTimeEdit* Time() const { return TimeBox; }
    QComboBox* Half() const { return HalfList; }

private:
    CIntlSettings Intl;
    bool TwentyFourHour = false;
    CDateEdit* DateBox = nullptr;
    CTimeEdit* TimeBox = nullptr;
    QComboBox* HalfList = nullptr;
};

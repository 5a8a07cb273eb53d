/*
 * Puts a date edit and a time edit in place of two dialog controls and keeps the AM/PM list in
 * step with them. Show and ShowNow fill the boxes from a moment or from the current time. Read
 * ignores the edits' own remembered values and parses their texts again with the regional parsers.
 * An unreadable text therefore gives an empty value instead of a fallback.
 */
#include "controls/moment_fields.h"

#include "controls/date_edit.h"
#include "controls/time_edit.h"
#include "framework/dialog.h"

#include "calendar.h"
#include "clock.h"
#include "local_time.h"

#include <QComboBox>

void CMomentFields::Attach(QWidget& parent, unsigned dateId, unsigned timeId, unsigned halfId,
                           const CIntlSettings& intl) {
    Intl = intl;
    // Only a setting of exactly 1 counts as the 24-hour clock.
    TwentyFourHour = intl.TwentyFourHour == 1;
    DateBox = ReplaceControlWith(parent, dateId,
                                 new CDateEdit(intl, CDateEdit::Companion::DropDown, &parent));
    TimeBox = ReplaceControlWith(parent, timeId,
                                 new CTimeEdit(TwentyFourHour, intl.LeadingZero == 1, &parent));
    TimeBox->SetSeparator(QString::fromStdString(intl.TimeSeparator));
    HalfList = Control<QComboBox>(parent, halfId);
    if (HalfList != nullptr)
        HalfList->setVisible(!TwentyFourHour);
}

void CMomentFields::ShowNow() {
    DateBox->SetText({}, false);
    TimeBox->SetNow(CTimeEdit::kNowCode);
    const auto now = BreakLocalTime(CurrentTime());
    if (HalfList != nullptr)
        HalfList->setCurrentIndex(now && now->Hour >= 12 ? 1 : 0);
}

void CMomentFields::Show(TimeValue moment) {
    const auto fields = BreakLocalTime(moment);
    if (!fields)
        return;
    DateBox->SetDay(CCalendarDay::FromTime(moment));
    TimeBox->SetTime(fields->Hour, fields->Minute);
    if (HalfList != nullptr)
        HalfList->setCurrentIndex(fields->Hour / 12);
}

CMomentFields::CValue CMomentFields::Read() const {
    CValue value;
    value.Date =
        ParseLocaleDate(DateBox->text().toStdString(), Intl.ShortDate, DateSeparatorOf(Intl));
    // With no list, or on the 24-hour clock, the time is read with the AM flag.
    const bool am = TwentyFourHour || HalfList == nullptr || HalfList->currentIndex() == 0;
    value.Time =
        ParseLocaleTime(TimeBox->text().toStdString(),
                        static_cast<char>(TimeBox->Separator().toLatin1()), am, TwentyFourHour);
    if (!value.Date || !value.Time)
        return value;
    const auto day = BreakLocalTime(*value.Date);
    const auto clock = BreakLocalTime(*value.Time);
    if (!day || !clock)
        return value;
    // Takes the day's fields with the time's hour and minute. Composed stays empty when
    // ResolveLocalTime gives nothing for them.
    CLocalFields fields = *day;
    fields.Hour = clock->Hour;
    fields.Minute = clock->Minute;
    fields.Second = 0;
    value.Composed = ResolveLocalTime(fields);
    return value;
}

#pragma once

#include "controls/calendar_day.h"
#include "controls/companion_edit.h"

#include "locale_date_time.h"

class CCalendarPopup;

// A date in the user's short-date format (order, separator and field widths from the
// regional settings), with keys that step and jump (+ - T M H Y R W K), arrows or a
// drop-down calendar. Typed text is read when it is asked for or stepped from; text that
// cannot be read gives today.
class CDateEdit : public CCompanionEdit {
    Q_OBJECT
public:
    enum class Companion { DropDown, Arrows };
    enum class Order { YearMonthDay = 0, DayMonthYear = 1, MonthDayYear = 2 };
    static constexpr int kMaxTextLength = 12;

    CDateEdit(const CIntlSettings& intl, Companion companion, QWidget* parent = nullptr);
    ~CDateEdit() override;

    // The date becomes today; then, when `force` is set or the text is not empty, the text
    // is read and the date it gives is shown.
    void SetText(const QString& text, bool force);
    // Reads the text, shows it in the normal form and returns that.
    QString GetText();
    // The date shown, at local midnight.
    TimeValue GetDate() const { return Date.ToTime(); }
    CCalendarDay Day() const { return Date; }
    void SetDay(CCalendarDay day);

    // The calendar pop-up, once it was opened; null before.
    CCalendarPopup* Calendar() const { return Popup; }
    // Opens the calendar under the edit (what the drop-down button does).
    void DropDown();

signals:
    // The shown date changed by a key, an arrow or the calendar.
    void DateChanged();

protected:
    bool OnCharacter(QKeyEvent& event) override;
    void Step(int direction) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // Reads the text into the date: fields of digits in the field order; an unreadable text
    // gives today.
    void ReadText();
    void Show();
    void SelectField(int index);
    void SelectNextField();
    void ChangeTo(CCalendarDay day);

    Order FieldOrder = Order::MonthDayYear;
    bool TwoDigitDay = false;
    bool TwoDigitMonth = false;
    bool FourDigitYear = false;
    QChar Separator = '/';
    bool Typed = false;
    CCalendarDay Date;
    CCalendarPopup* Popup = nullptr; // a child pop-up window, made when first opened
};

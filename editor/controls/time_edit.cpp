/*
 * Edits a time of day as an hour, a separator and a two-digit minute, on a 12- or 24-hour clock.
 * HourValue and MinuteValue hold the state. SetTime and Step change them, and Show writes the text
 * from them. Typing changes only the text, and OnCharacterTyped copies it back only when it reads
 * as a valid time.
 */
#include "controls/time_edit.h"

#include "controls/spin_button.h"

#include "clock.h"
#include "local_time.h"

#include <QKeyEvent>

namespace {

// A part of the typed time: digits only, empty counting as 0; -1 for anything else.
int PartValue(const QString& part) {
    // Parts longer than two characters are refused. An empty part is 0, so "9:" reads as 9:00.
    if (part.size() > 2)
        return -1;
    int value = 0;
    for (const QChar c : part) {
        if (!c.isDigit() || c.unicode() >= 128)
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

CTimeEdit::CTimeEdit(bool twentyFourHour, bool leadingZero, QWidget* parent)
    : CCompanionEdit(parent), TwentyFourHour(twentyFourHour), LeadingZero(leadingZero) {
    // Five characters fit "hh" plus the separator and "mm".
    setMaxLength(5);
    auto* arrows = new CSpinButton(this);
    connect(arrows, &CSpinButton::Stepped, this, [this](int direction) { Step(direction); });
    SetCompanion(arrows, 2);
    HourValue = LowestHour();
    Show();
}

void CTimeEdit::SetSeparator(const QString& separator) {
    SeparatorChar = separator.isEmpty() ? QChar(':') : separator.front();
    Show();
}

void CTimeEdit::SetTime(int hour, int minute) {
    if (!TwentyFourHour) {
        // On the 12-hour clock, 13 becomes 1, 0 becomes 12 and 12 stays 12.
        if (hour > 12)
            hour -= 12;
        if (hour == 0)
            hour = 12;
    }
    HourValue = hour;
    MinuteValue = minute;
    Show();
}

void CTimeEdit::SetNow(int code) {
    if (code != kNowCode)
        return;
    const auto now = BreakLocalTime(CurrentTime());
    if (now)
        SetTime(now->Hour, now->Minute);
}

bool CTimeEdit::OnCharacter(QKeyEvent& event) {
    if (event.key() == Qt::Key_Backspace)
        return true;
    const QChar c = event.text().front();
    return (c.isDigit() && c.unicode() < 128) || c == SeparatorChar;
}

void CTimeEdit::OnCharacterTyped() {
    const QString typed = text();
    const auto cut = typed.indexOf(SeparatorChar);
    // Until a separator is typed, the held values stay as they were.
    if (cut < 0)
        return;
    const int hour = PartValue(typed.left(cut));
    const int minute = PartValue(typed.mid(cut + 1));
    // A text outside the range keeps the last valid values; "9:75", for example, changes nothing.
    if (hour < LowestHour() || hour > TopHour() || minute < 0 || minute > 59)
        return;
    HourValue = hour;
    MinuteValue = minute;
}

void CTimeEdit::Step(int direction) {
    MinuteValue += direction > 0 ? 1 : -1;
    // Stepping past minute 59 moves to the next hour, wrapping from the top hour to the lowest.
    // Stepping down from the lowest hour at minute 0 gives the top hour at minute 59.
    if (MinuteValue > 59) {
        MinuteValue = 0;
        HourValue = HourValue >= TopHour() ? LowestHour() : HourValue + 1;
    } else if (MinuteValue < 0) {
        MinuteValue = 59;
        HourValue = HourValue <= LowestHour() ? TopHour() : HourValue - 1;
    }
    Show();
}

void CTimeEdit::Show() {
    QString hour = QString::number(HourValue);
    // Only the hour follows the leading-zero setting, giving 9:05 or 09:05. The minute always has
    // two digits.
    if (LeadingZero && HourValue < 10)
        hour.prepend('0');
    setText(hour + SeparatorChar + QString("%1").arg(MinuteValue, 2, 10, QChar('0')));
}

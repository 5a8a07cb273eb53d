#pragma once

#include "controls/companion_edit.h"

// Hours and minutes in the user's time format, with arrows. On the 12-hour clock the hours
// run 1 to 12 (the half of day is chosen beside it, not here); on the 24-hour clock 0 to 23.
// Typed text is read back after every key and kept while it is a valid time.
class CTimeEdit : public CCompanionEdit {
    Q_OBJECT
public:
    static constexpr int kNowCode = 6659;

    // `leadingZero`: hours below 10 are shown with a "0".
    CTimeEdit(bool twentyFourHour, bool leadingZero, QWidget* parent = nullptr);

    // The separator between hours and minutes (its first character is used).
    void SetSeparator(const QString& separator);
    // Shows the time; on the 12-hour clock 13 to 23 are shown less 12, and 0 as 12.
    void SetTime(int hour, int minute);
    // Only with kNowCode: shows the current hour and minute of the schedule's clock.
    void SetNow(int code);
    QString GetText() const { return text(); }
    int Hour() const { return HourValue; }
    int Minute() const { return MinuteValue; }
    QChar Separator() const { return SeparatorChar; }

protected:
    bool OnCharacter(QKeyEvent& event) override;
    void OnCharacterTyped() override;
    void Step(int direction) override;

private:
    void Show();
    int LowestHour() const { return TwentyFourHour ? 0 : 1; }
    int TopHour() const { return TwentyFourHour ? 23 : 12; }

    bool TwentyFourHour;
    bool LeadingZero;
    QChar SeparatorChar = ':';
    int HourValue = 0;
    int MinuteValue = 0;
};

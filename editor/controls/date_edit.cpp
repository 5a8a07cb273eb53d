/*
 * Reads and shows a date in the regional short-date form. The constructor takes the field order,
 * the separator and the field widths from the pattern, and fits either a drop-down button or
 * arrows. Typed digits and separators only change the text and set Typed. ReadText turns the text
 * back into Date only when a step, a shortcut jump, the drop-down or GetText needs it. Show always
 * rewrites the text from Date. Steps, jumps and calendar picks all pass through ChangeTo.
 */
#include "controls/date_edit.h"

#include "controls/calendar_popup.h"
#include "controls/spin_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QToolButton>

namespace {

// Count is kept beside Value so that an absent field (Count 0) and an over-long field can be told
// apart from a zero.
struct CDigits {
    int Value = 0;
    int Count = 0;
};

// A run of digits from `at`; at most the first nine count towards the value.
CDigits ReadDigits(const QString& text, qsizetype& at) {
    CDigits digits;
    // Only ASCII digits are taken, so the code minus '0' is always 0 to 9.
    while (at < text.size() && text[at].isDigit() && text[at].unicode() < 128) {
        // Stopping at nine digits keeps Value within int, since 999,999,999 fits. Count keeps
        // growing, so callers still see the real length.
        if (digits.Count < 9)
            digits.Value = digits.Value * 10 + (text[at].unicode() - '0');
        ++digits.Count;
        ++at;
    }
    return digits;
}

} // namespace

CDateEdit::CDateEdit(const CIntlSettings& intl, Companion companion, QWidget* parent)
    : CCompanionEdit(parent) {
    // Only the first character of the separator setting is used; an empty setting gives '/'.
    Separator = intl.DateSeparator.empty() ? QChar('/') : QChar(intl.DateSeparator.front());
    const QString pattern = QString::fromStdString(intl.ShortDate);
    const QChar first = pattern.isEmpty() ? QChar() : pattern.front().toUpper();
    // Only the pattern's first letter chooses the order: "dd.MM.yyyy" gives DayMonthYear,
    // "yyyy-MM-dd" gives YearMonthDay, and anything else gives MonthDayYear.
    FieldOrder = first == 'D'   ? Order::DayMonthYear
                 : first == 'Y' ? Order::YearMonthDay
                                : Order::MonthDayYear;
    // "dd" sets TwoDigitDay, "MM" sets TwoDigitMonth and "yyyy" sets FourDigitYear. "yy" leaves
    // the year at two digits when shown.
    for (const QString& part : pattern.split(Separator)) {
        const QString upper = part.toUpper();
        if (upper.startsWith('D'))
            TwoDigitDay = upper.size() == 2;
        else if (upper.startsWith('M'))
            TwoDigitMonth = upper.size() == 2;
        else if (upper.startsWith('Y'))
            FourDigitYear = upper.size() == 4;
    }
    if (companion == Companion::DropDown) {
        auto* button = new QToolButton(this);
        button->setArrowType(Qt::DownArrow);
        // NoFocus keeps the keyboard focus in the edit when the button is clicked.
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::ArrowCursor);
        connect(button, &QToolButton::clicked, this, &CDateEdit::DropDown);
        SetCompanion(button, 1);
    } else {
        auto* arrows = new CSpinButton(this);
        connect(arrows, &CSpinButton::Stepped, this, [this](int direction) { Step(direction); });
        SetCompanion(arrows, 2);
    }
    // Starting from today means the edit never shows an empty text.
    Date = CCalendarDay::Today();
    Show();
}

CDateEdit::~CDateEdit() = default;

void CDateEdit::SetText(const QString& text, bool force) {
    // With an empty text and no force, the edit simply shows today.
    Date = CCalendarDay::Today();
    if (force || !text.isEmpty()) {
        setText(text);
        ReadText();
    }
    Show();
}

QString CDateEdit::GetText() {
    ReadText();
    Show();
    return text();
}

void CDateEdit::SetDay(CCalendarDay day) {
    Date = day.Clamped();
    Typed = false;
    Show();
}

void CDateEdit::ReadText() {
    Typed = false;
    const QString typed = text();
    qsizetype at = 0;
    while (at < typed.size() && typed[at] == ' ')
        ++at;
    CDigits fields[3];
    for (int i = 0; i < 3; ++i) {
        // Between fields, any run of spaces and separators is skipped, so "12 / 5 / 24" reads as
        // three fields.
        if (i > 0)
            while (at < typed.size() && (typed[at] == ' ' || typed[at] == Separator))
                ++at;
        fields[i] = ReadDigits(typed, at);
    }
    // The day is field 0 in DayMonthYear, field 1 in MonthDayYear and field 2 in YearMonthDay.
    const int dayAt = FieldOrder == Order::DayMonthYear   ? 0
                      : FieldOrder == Order::MonthDayYear ? 1
                                                          : 2;
    const int monthAt = FieldOrder == Order::MonthDayYear ? 0 : 1;
    const int yearAt = FieldOrder == Order::YearMonthDay ? 0 : 2;
    const CDigits day = fields[dayAt], month = fields[monthAt], year = fields[yearAt];

    const CCalendarDay today = CCalendarDay::Today();
    Date = today;
    // A month is required. The day may have at most two digits and be at most 31. For example,
    // "13/05/24" in MonthDayYear gives month 13, and so today.
    if (day.Count > 2 || day.Value > 31 || month.Count == 0 || month.Count > 2 || month.Value < 1 ||
        month.Value > 12)
        return;
    CCalendarDay read = today;
    read.Month = month.Value;
    // A missing or zero day keeps today's day number.
    if (day.Value > 0)
        read.Day = day.Value;
    if (year.Count > 0 && year.Count <= 4) {
        // Two-digit style years: 0 to 37 become 2000 to 2037, and 70 to 99 become 1970 to 1999, so
        // "24" gives 2024 and "85" gives 1985. Values in the calendar's range are taken as they
        // are. Anything else keeps today's year.
        if (year.Value <= 37)
            read.Year = 2000 + year.Value;
        else if (year.Value >= 70 && year.Value <= 99)
            read.Year = 1900 + year.Value;
        else if (year.Value >= CCalendarDay::kFirstYear && year.Value <= CCalendarDay::kLastYear)
            read.Year = year.Value;
    }
    // A day past the month's end, such as 31 in April, refuses the whole text rather than rolling
    // over. This also covers today's day kept for a shorter month.
    if (read.Day > read.DaysInThisMonth())
        return;
    Date = read;
}

void CDateEdit::Show() {
    auto number = [](int value, bool twoDigits) {
        return twoDigits ? QString("%1").arg(value, 2, 10, QChar('0')) : QString::number(value);
    };
    const QString day = number(Date.Day, TwoDigitDay);
    const QString month = number(Date.Month, TwoDigitMonth);
    const QString year = FourDigitYear ? QString("%1").arg(Date.Year, 4, 10, QChar('0'))
                                       : number(Date.Year % 100, true);
    QStringList parts;
    switch (FieldOrder) {
    case Order::YearMonthDay:
        parts = {year, month, day};
        break;
    case Order::DayMonthYear:
        parts = {day, month, year};
        break;
    case Order::MonthDayYear:
        parts = {month, day, year};
        break;
    }
    setText(parts.join(Separator));
    // Selecting the first field lets the next typed digit replace it.
    SelectField(0);
}

void CDateEdit::SelectField(int index) {
    const QString shown = text();
    qsizetype start = 0;
    // Skips `index` separators. For "05/31/24" and index 2, start is 6 and end is 8, which selects
    // "24".
    for (int i = 0; i < index; ++i) {
        const auto next = shown.indexOf(Separator, start);
        if (next < 0)
            break;
        start = next + 1;
    }
    auto end = shown.indexOf(Separator, start);
    if (end < 0)
        end = shown.size();
    setSelection(static_cast<int>(start), static_cast<int>(end - start));
}

void CDateEdit::SelectNextField() {
    if (!hasSelectedText()) {
        SelectField(0);
        return;
    }
    const QString before = text().left(selectionStart());
    // The field under the selection is the number of separators before it. After the third field,
    // it wraps to the first.
    const auto field = before.count(Separator);
    SelectField(field >= 2 ? 0 : static_cast<int>(field) + 1);
}

void CDateEdit::ChangeTo(CCalendarDay day) {
    day = day.Clamped();
    const bool changed = day != Date;
    Date = day;
    Show();
    if (changed)
        emit DateChanged();
}

bool CDateEdit::OnCharacter(QKeyEvent& event) {
    if (event.key() == Qt::Key_Backspace) {
        Typed = true;
        return true;
    }
    // Once the text is 12 characters long, every character key is swallowed, even one that would
    // replace a selection. Backspace is checked first and still works.
    if (text().size() >= kMaxTextLength)
        return false;
    const QChar c = event.text().front();
    if (c.isDigit() && c.unicode() < 128) {
        Typed = true;
        return true;
    }
    if (c == Separator) {
        // With both separators present, a separator moves to the next field instead of adding a
        // third one.
        if (text().count(Separator) >= 2) {
            SelectNextField();
            return false;
        }
        Typed = true;
        return true;
    }
    // Any other character is tried as a calendar shortcut. A key that gives no jump beeps and is
    // swallowed.
    const char key = c.toLatin1();
    if (!Date.AfterShortcut(key)) {
        QApplication::beep();
        return false;
    }
    // A jump starts from the date typed so far.
    if (Typed)
        ReadText();
    // The shortcut is asked for again because ReadText may have changed Date. The first call only
    // tested the key.
    ChangeTo(*Date.AfterShortcut(key));
    return false;
}

void CDateEdit::Step(int direction) {
    // Reading first makes the step start from what was typed: "5/3/24" then Up gives May 4.
    if (Typed)
        ReadText();
    ChangeTo(Date.AddDays(direction > 0 ? 1 : -1));
}

void CDateEdit::focusInEvent(QFocusEvent* event) {
    CCompanionEdit::focusInEvent(event);
    // After the cursor goes to the start, the first field is selected, so entering by Tab leaves
    // it ready to retype.
    setCursorPosition(0);
    SelectField(0);
}

void CDateEdit::DropDown() {
    if (Typed)
        ReadText();
    // The pop-up is made and connected on the first opening only, then reused.
    if (Popup == nullptr) {
        Popup = new CCalendarPopup(this, true);
        // Picks go through ChangeTo, so DateChanged is emitted only when the day really differs.
        connect(Popup, &CCalendarPopup::DateChanged, this, [this] { ChangeTo(Popup->Day()); });
        connect(Popup, &CCalendarPopup::Closed, this, [this] {
            SelectField(0);
            setFocus(Qt::OtherFocusReason);
        });
    }
    Popup->SetDate(GetDate());
    const QSize size = Popup->sizeHint();
    QPoint place = mapToGlobal(QPoint(0, height()));
    if (const QScreen* shown = screen()) {
        const QRect area = shown->availableGeometry();
        // If the pop-up would cross the bottom of the work area, it opens above the edit. For
        // example, an edit bottom at 900 with a 200-pixel pop-up and an area bottom at 1040 moves
        // it up.
        if (place.y() + size.height() > area.bottom())
            place.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        place.setX(
            std::clamp(place.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        place.setY(std::max(place.y(), area.top()));
    }
    Popup->setGeometry(QRect(place, size));
    Popup->show();
    // Activating and focusing the pop-up sends the keys to the calendar.
    Popup->activateWindow();
    Popup->setFocus(Qt::PopupFocusReason);
}

// The date edit driven by keys and clicks: the user's format, typing, every shortcut key, the
// ends of the range, the fields and the drop-down calendar.

#include "controls/calendar_popup.h"
#include "controls/date_edit.h"

#include "controls_fixture.h"

#include "clock.h"
#include "tz_guard.h"

#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Wednesday 12 June 1996, 12:00 in London.
constexpr TimeValue kToday = 834577200;

// Members are built in declaration order and destroyed in reverse, so the London zone and the
// clock fixed at kToday exist before the host window and every edit, and outlive them; the cases
// that expect today's date (12 June 1996) depend on this.
class DateEditTest : public testing::Test {
protected:
    CTzGuard Zone{"Europe/London"};
    CFixedClock Clock{kToday};
    CControlHost Host;

    // The user's settings reach the edit only through its constructor, so each pattern needs a new
    // edit; Place gives it the focus so that key clicks reach it, and callers delete it so the
    // host can take the next case.
    CDateEdit* Make(const char* pattern, const char* separator = "/") {
        return Host.Place(
            new CDateEdit(IntlOf(pattern, separator), CDateEdit::Companion::DropDown, Host.Get()));
    }
};

TEST_F(DateEditTest, ShowsTheDateInTheUsersFormat) {
    const struct {
        const char* Pattern;
        const char* Separator;
        const char* Shown;
    } cases[] = {
        {"d/M/yy", "/", "5/6/96"},         {"dd/MM/yyyy", "/", "05/06/1996"},
        {"yy/MM/dd", "/", "96/06/05"},     {"MM/dd/yyyy", "/", "06/05/1996"},
        {"dd.MM.yyyy", ".", "05.06.1996"}, {"yyyy-M-d", "-", "1996-6-5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pattern);
        CDateEdit* edit = Make(c.Pattern, c.Separator);
        edit->SetDay({1996, 6, 5});
        EXPECT_EQ(edit->text(), c.Shown);
        // section() keeps the text before the first separator: "96/06/05" gives "96", so the first
        // field of the pattern is the one selected, whether it holds the day, the month or the
        // year.
        EXPECT_EQ(edit->selectedText(), QString(c.Shown).section(c.Separator, 0, 0));
        delete edit;
    }
}

// Two-digit years fall in the range the edit allows, as the cases show: "37" reads as 2037 and
// "70" as 1970; a missing part comes from today, so "/9/97" takes day 12.
TEST_F(DateEditTest, TypedTextIsReadInTheFieldOrder) {
    const struct {
        const char* Pattern;
        const char* Typed;
        CCalendarDay Read;
    } cases[] = {
        {"d/M/yy", "5/6/96", {1996, 6, 5}},       {"MM/dd/yyyy", "2/29/2000", {2000, 2, 29}},
        {"yy/MM/dd", "37/12/31", {2037, 12, 31}}, {"dd/MM/yy", "1/1/70", {1970, 1, 1}},
        {"dd/MM/yy", "7/8", {1996, 8, 7}},      // no year: this year
        {"dd/MM/yy", "/9/97", {1997, 9, 12}},   // no day: today's day
        {"dd/MM/yy", "31/2/96", {1996, 6, 12}}, // no such day: today
        {"dd/MM/yy", "5/13/96", {1996, 6, 12}},   {"dd/MM/yy", "5//96", {1996, 6, 12}}, // no month
        {"dd/MM/yy", "5/6/55", {1996, 6, 5}}, // a year out of range is not given
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        CDateEdit* edit = Make(c.Pattern);
        edit->clear();
        QTest::keyClicks(edit, c.Typed);
        // Typing does not reformat the text: "7/8" stays "7/8" and is not padded to the pattern.
        EXPECT_EQ(edit->text(), c.Typed);
        edit->GetText();
        // The date is compared only after GetText has read the typed text.
        EXPECT_EQ(DayText(edit->Day()), DayText(c.Read));
        delete edit;
    }
}

// Week keys go to Sunday and Saturday, so from Wednesday 15 May "W" gives the 12th and "K" gives
// the 18th; "h" from February 1996 gives the 29th because it is a leap year; at 1970-1-1 and
// 2037-12-31 the steps stop at the end of the range.
TEST_F(DateEditTest, EachShortcutKey) {
    const struct {
        CCalendarDay From;
        const char* Keys;
        CCalendarDay To;
    } cases[] = {
        {{1996, 5, 15}, "+", {1996, 5, 16}},   {{1996, 5, 15}, "=", {1996, 5, 16}},
        {{1996, 5, 15}, "-", {1996, 5, 14}},   {{1996, 5, 15}, "_", {1996, 5, 14}},
        {{1996, 5, 31}, "+", {1996, 6, 1}},    {{1996, 5, 15}, "t", {1996, 6, 12}},
        {{1996, 5, 15}, "M", {1996, 5, 1}},    {{1996, 2, 3}, "h", {1996, 2, 29}},
        {{1996, 5, 15}, "Y", {1996, 1, 1}},    {{1996, 5, 15}, "r", {1996, 12, 31}},
        {{1996, 5, 15}, "W", {1996, 5, 12}},   {{1996, 5, 15}, "K", {1996, 5, 18}},
        {{2037, 12, 31}, "+", {2037, 12, 31}}, {{1970, 1, 1}, "-", {1970, 1, 1}},
        {{1970, 1, 1}, "W", {1970, 1, 1}},     {{2037, 12, 31}, "K", {2037, 12, 31}},
        {{1996, 5, 15}, "x", {1996, 5, 15}}, // any other key is refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Keys) + " from " + DayText(c.From));
        CDateEdit* edit = Make("dd/MM/yyyy");
        edit->SetDay(c.From);
        const QString before = edit->text();
        QTest::keyClicks(edit, c.Keys);
        EXPECT_EQ(DayText(edit->Day()), DayText(c.To));
        // When the date must stay put, the text must not change either: a refused key is not
        // inserted, and a step at an end of the range does not rewrite the field.
        if (c.To == c.From) {
            EXPECT_EQ(edit->text(), before);
        }
        delete edit;
    }
}

// "+" steps from the date just typed, not from one that was set, and the text keeps the short
// d/M/yy form: 28/2/96 becomes 29/2/96, Up crosses into March, and two Downs come back to the
// 28th.
TEST_F(DateEditTest, StepsFromTypedTextAndArrowsStepByDays) {
    CDateEdit* edit = Make("d/M/yy");
    edit->clear();
    QTest::keyClicks(edit, "28/2/96+");
    EXPECT_EQ(edit->text(), "29/2/96");
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), "1/3/96");
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text(), "28/2/96");
}

TEST_F(DateEditTest, TheSeparatorMovesThroughFullFieldsAndTwelveCharactersAreTheMost) {
    CDateEdit* edit = Make("dd/MM/yyyy");
    edit->SetDay({1996, 6, 5});
    EXPECT_EQ(edit->selectedText(), "05");
    // The separator does not insert itself; it moves the selection to the next field, and after
    // the year it wraps to the day.
    QTest::keyClicks(edit, "/");
    EXPECT_EQ(edit->selectedText(), "06");
    QTest::keyClicks(edit, "/");
    EXPECT_EQ(edit->selectedText(), "1996");
    QTest::keyClicks(edit, "/");
    EXPECT_EQ(edit->selectedText(), "05");
    EXPECT_EQ(edit->text(), "05/06/1996");

    edit->clear();
    QTest::keyClicks(edit, "123456789012");
    // The thirteenth character is refused, and the "+" after it leaves the text as typed.
    QTest::keyClicks(edit, "3+");
    EXPECT_EQ(edit->text(), "123456789012");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "12345678901");
}

TEST_F(DateEditTest, TheDropDownCalendarPicksTheDate) {
    CDateEdit* edit = Make("dd/MM/yyyy");
    edit->SetDay({1996, 1, 31});
    auto* button = qobject_cast<QToolButton*>(edit->CompanionControl());
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    CCalendarPopup* calendar = edit->Calendar();
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(calendar->isVisible());
    // Just below the edit's left edge.
    EXPECT_EQ(calendar->geometry().topLeft(), edit->mapToGlobal(QPoint(0, edit->height())));
    // PageDown moves a month and keeps the day inside it, so 31 January becomes 29 February in the
    // leap year 1996.
    QTest::keyClick(calendar, Qt::Key_PageDown);
    EXPECT_EQ(edit->text(), "29/02/1996"); // the edit follows every change
    QTest::keyClick(calendar, Qt::Key_Return);
    EXPECT_FALSE(calendar->isVisible());
    // qWaitFor processes events while it polls for up to two seconds, so the focus can come back
    // to the edit after the calendar closes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 2000));
    EXPECT_EQ(edit->selectedText(), "29");
    // Opened again, it starts from the edit's date.
    QTest::keyClicks(edit, "+");
    // The same popup object is reused, and "+" has already moved the edit to 1 March, which the
    // popup now shows.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(DayText(calendar->Day()), "1996-3-1");
    QTest::keyClick(calendar, Qt::Key_Escape);
    EXPECT_FALSE(calendar->isVisible());

    // Without room below the edit, the calendar opens above it.
    const QRect screen = edit->screen()->availableGeometry();
    // The window's top edge is 40 pixels above the bottom of the screen, so the edit, at 10 pixels
    // and 24 high, leaves too little room below it for the calendar.
    Host.Get()->move(screen.left() + 10, screen.bottom() - 40);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(calendar->isVisible());
    // Above the edit, the calendar's last row sits directly over the edit's top edge.
    EXPECT_EQ(calendar->geometry().bottom() + 1, edit->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_LE(calendar->geometry().bottom(), screen.bottom());
    QTest::keyClick(calendar, Qt::Key_Escape);
}

TEST_F(DateEditTest, ADisabledEditTakesNoClickOnItsButton) {
    CDateEdit* edit = Make("dd/MM/yyyy");
    edit->setEnabled(false);
    auto* button = qobject_cast<QToolButton*>(edit->CompanionControl());
    EXPECT_FALSE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    // No calendar is created unless a click on the button is accepted.
    EXPECT_EQ(edit->Calendar(), nullptr);
    edit->hide();
    // The button follows the edit: hiding the edit hides the button too.
    EXPECT_FALSE(button->isVisible());
}

} // namespace

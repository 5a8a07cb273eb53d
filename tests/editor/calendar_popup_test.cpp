// The calendar pop-up: its grid, keys, clicks, closing rules and notifications.

#include "controls/calendar_popup.h"

#include "controls_fixture.h"

#include "clock.h"
#include "tz_guard.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The fixed clock below is set to this moment, so the "t" key in the key cases lands on 12 June
// 1996.
constexpr TimeValue kToday = 834577200; // Wednesday 12 June 1996, 12:00 in London

// Members are built in the order declared, so the zone guard is in place before the clock and the
// host exist, and it is undone last.
class CalendarPopupTest : public testing::Test {
protected:
    CTzGuard Zone{"Europe/London"};
    CFixedClock Clock{kToday};
    CControlHost Host;

    // Each call builds a fresh pop-up on the host, selects `day`, places it at the host's point
    // (20, 40) in screen coordinates, then shows and focuses it. The returned pointer ends it when
    // the caller's scope ends, so no marks or state carry over between cases.
    std::unique_ptr<CCalendarPopup> Open(CCalendarDay day) {
        auto calendar = std::make_unique<CCalendarPopup>(Host.Get());
        calendar->SetDate(day.ToTime());
        calendar->move(Host.Get()->mapToGlobal(QPoint(20, 40)));
        calendar->show();
        calendar->setFocus(Qt::PopupFocusReason);
        return calendar;
    }
};

TEST_F(CalendarPopupTest, KeysMoveTheSelectedDay) {
    // A row whose Key is Qt::Key_unknown types its Text instead. Month steps keep the day when
    // they can, else clamp: 31 Jan 1996 plus a page is 29 Feb, since 1996 is a leap year, but 31
    // Jan 1997 gives 28 Feb. Down adds seven days, so 31 Mar 2014 becomes 7 Apr.
    const struct {
        CCalendarDay From;
        Qt::Key Key;
        const char* Text;
        CCalendarDay To;
    } cases[] = {
        {{1996, 1, 31}, Qt::Key_PageDown, "", {1996, 2, 29}},
        {{1997, 1, 31}, Qt::Key_PageDown, "", {1997, 2, 28}},
        {{1997, 3, 31}, Qt::Key_PageUp, "", {1997, 2, 28}},
        {{1997, 12, 15}, Qt::Key_PageDown, "", {1998, 1, 15}},
        {{2014, 3, 31}, Qt::Key_Down, "", {2014, 4, 7}},
        {{1996, 3, 1}, Qt::Key_Left, "", {1996, 2, 29}},
        {{1996, 5, 15}, Qt::Key_Right, "", {1996, 5, 16}},
        {{1996, 5, 3}, Qt::Key_Up, "", {1996, 4, 26}},
        {{1996, 5, 15}, Qt::Key_Home, "", {1996, 1, 1}},
        {{1996, 5, 15}, Qt::Key_End, "", {1996, 12, 31}},
        {{1996, 5, 15}, Qt::Key_unknown, "+", {1996, 5, 16}},
        {{1996, 5, 15}, Qt::Key_unknown, "_", {1996, 5, 14}},
        {{1996, 5, 15}, Qt::Key_unknown, "t", {1996, 6, 12}},
        {{1996, 5, 15}, Qt::Key_unknown, "M", {1996, 5, 1}},
        {{1996, 5, 15}, Qt::Key_unknown, "h", {1996, 5, 31}},
        {{1996, 5, 15}, Qt::Key_unknown, "Y", {1996, 1, 1}},
        {{1996, 5, 15}, Qt::Key_unknown, "R", {1996, 12, 31}},
        {{1996, 5, 15}, Qt::Key_unknown, "w", {1996, 5, 12}},
        {{1996, 5, 15}, Qt::Key_unknown, "K", {1996, 5, 18}},
        {{1996, 6, 1}, Qt::Key_unknown, "W", {1996, 5, 26}}, // the row's Sunday is in May
        // The ends of the range hold.
        {{1970, 1, 1}, Qt::Key_Left, "", {1970, 1, 1}},
        {{1970, 1, 20}, Qt::Key_PageUp, "", {1970, 1, 20}},
        {{2037, 12, 31}, Qt::Key_Down, "", {2037, 12, 31}},
        {{2037, 12, 2}, Qt::Key_PageDown, "", {2037, 12, 2}},
    };
    // Only the rows at the ends of the range leave the day unchanged. For those rows no
    // DateChanged may be sent; every other row sends exactly one, carrying the new day's time
    // value.
    for (const auto& c : cases) {
        SCOPED_TRACE(DayText(c.From) + " " + c.Text);
        auto calendar = Open(c.From);
        QSignalSpy changed(calendar.get(), &CCalendarPopup::DateChanged);
        if (c.Key != Qt::Key_unknown)
            QTest::keyClick(calendar.get(), c.Key);
        else
            QTest::keyClicks(calendar.get(), c.Text);
        EXPECT_EQ(DayText(calendar->Day()), DayText(c.To));
        EXPECT_EQ(changed.count(), c.To == c.From ? 0 : 1);
        if (changed.count() == 1) {
            EXPECT_EQ(changed.at(0).at(0).value<TimeValue>(), c.To.ToTime());
        }
        // Moving the selection with keys never closes the pop-up.
        EXPECT_TRUE(calendar->isVisible());
    }
}

TEST_F(CalendarPopupTest, TheGridPutsTheFirstInItsWeekdayColumn) {
    // The grid has seven columns and starts each week with Sunday, so the Saturday 1st sits in
    // cell 6. The 31st is then 6 + 30 = 36, in row 36 / 7 = 5.
    auto calendar = Open({2014, 3, 31}); // 1 March 2014 was a Saturday
    EXPECT_EQ(calendar->SelectedCell(), 36);
    EXPECT_EQ(calendar->SelectedCell() / CCalendarPopup::kColumns, 5);
    // Marks are kept per cell. Left stays in March, so mark 3 survives; PageDown turns to April,
    // which clears it.
    calendar->SetMark(3, true);
    QTest::keyClick(calendar.get(), Qt::Key_Left);
    EXPECT_TRUE(calendar->IsMarked(3)); // the same month keeps its marks
    QTest::keyClick(calendar.get(), Qt::Key_PageDown);
    EXPECT_FALSE(calendar->IsMarked(3));
}

// Return and Escape both hide the pop-up and send Closed once, and neither changes the chosen day.
TEST_F(CalendarPopupTest, EnterAndEscapeClose) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        auto calendar = Open({1996, 5, 15});
        QSignalSpy closed(calendar.get(), &CCalendarPopup::Closed);
        QTest::keyClick(calendar.get(), key);
        EXPECT_FALSE(calendar->isVisible());
        EXPECT_EQ(closed.count(), 1);
        EXPECT_EQ(DayText(calendar->Day()), "1996-5-15"); // Escape keeps the day too
    }
    // With close-on-choice turned off, Return leaves the pop-up open.
    auto stays = Open({1996, 5, 15});
    stays->SetCloseOnChoice(false);
    QTest::keyClick(stays.get(), Qt::Key_Return);
    EXPECT_TRUE(stays->isVisible());
}

// The arrows turn the month and keep the day, and they do not close the pop-up. Cells count from
// the grid's top left, so day 22 is cell 3 + 21 = 24.
TEST_F(CalendarPopupTest, ClicksChooseDaysAndTurnMonths) {
    auto calendar = Open({1996, 5, 15}); // 1 May 1996 was a Wednesday: cell 3
    QSignalSpy changed(calendar.get(), &CCalendarPopup::DateChanged);
    QSignalSpy closed(calendar.get(), &CCalendarPopup::Closed);

    QTest::mouseClick(calendar.get(), Qt::LeftButton, Qt::NoModifier,
                      calendar->NextArrowRect().center());
    EXPECT_EQ(DayText(calendar->Day()), "1996-6-15");
    QTest::mouseClick(calendar.get(), Qt::LeftButton, Qt::NoModifier,
                      calendar->PreviousArrowRect().center());
    EXPECT_EQ(DayText(calendar->Day()), "1996-5-15");
    EXPECT_EQ(closed.count(), 0);

    // Pressed on an arrow and released elsewhere: nothing.
    QTest::mousePress(calendar.get(), Qt::LeftButton, Qt::NoModifier,
                      calendar->NextArrowRect().center());
    // A click counts only when the press and the release fall on the same target.
    QTest::mouseRelease(calendar.get(), Qt::LeftButton, Qt::NoModifier,
                        calendar->CellRect(20).center());
    EXPECT_EQ(DayText(calendar->Day()), "1996-5-15");

    // An empty cell before the 1st takes no click.
    QTest::mouseClick(calendar.get(), Qt::LeftButton, Qt::NoModifier,
                      calendar->CellRect(1).center());
    EXPECT_TRUE(calendar->isVisible());

    // The arrow clicks above already sent changes, so the spy is emptied to count only the day
    // click. That click both selects the day and closes the pop-up.
    changed.clear();
    QTest::mouseClick(calendar.get(), Qt::LeftButton, Qt::NoModifier,
                      calendar->CellRect(3 + 21).center());
    EXPECT_EQ(DayText(calendar->Day()), "1996-5-22");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(CalendarPopupTest, APressOutsideOrALostFocusCloses) {
    auto calendar = Open({1996, 5, 15});
    QSignalSpy closed(calendar.get(), &CCalendarPopup::Closed);
    // (-10, -10) is above and left of the pop-up, so this press is outside it.
    QTest::mouseClick(calendar.get(), Qt::LeftButton, Qt::NoModifier, QPoint(-10, -10));
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(closed.count(), 1);

    calendar->show();
    calendar->setFocus(Qt::PopupFocusReason);
    // Focus arrives asynchronously after the pop-up is shown again, so the test waits for it.
    // Losing focus to another active window then counts as the second close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calendar->hasFocus(); }, 2000));
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !calendar->isVisible(); }, 2000));
    EXPECT_EQ(closed.count(), 2);
}

} // namespace

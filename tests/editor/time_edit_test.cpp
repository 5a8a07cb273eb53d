// Hours and minutes on both clocks: typing, the arrows' carry and wrap, the display rules.

#include "controls/time_edit.h"

#include "controls_fixture.h"

#include "clock.h"
#include "tz_guard.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeEdit, ArrowsCarryAndWrapOnBothClocks) {
    CControlHost host;
    const struct {
        bool TwentyFour;
        int Hour, Minute;
        Qt::Key Key;
        const char* Shown;
    } cases[] = {
        {true, 23, 59, Qt::Key_Up, "0:00"},   {true, 0, 0, Qt::Key_Down, "23:59"},
        {true, 9, 59, Qt::Key_Up, "10:00"},   {true, 10, 0, Qt::Key_Down, "9:59"},
        {false, 12, 59, Qt::Key_Up, "1:00"},  {false, 1, 0, Qt::Key_Down, "12:59"},
        {false, 11, 59, Qt::Key_Up, "12:00"}, {false, 12, 0, Qt::Key_Down, "11:59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shown);
        auto* edit = host.Place(new CTimeEdit(c.TwentyFour, false, host.Get()));
        edit->SetTime(c.Hour, c.Minute);
        QTest::keyClick(edit, c.Key);
        EXPECT_EQ(edit->GetText(), c.Shown);
        delete edit;
    }
}

TEST(TimeEdit, ShowsByTheClockAndTheLeadingZeroRule) {
    CControlHost host;
    auto* twelve = host.Place(new CTimeEdit(false, false, host.Get()));
    twelve->SetTime(0, 30);
    EXPECT_EQ(twelve->GetText(), "12:30");
    twelve->SetTime(13, 5);
    EXPECT_EQ(twelve->GetText(), "1:05");
    auto* zero = host.Place(new CTimeEdit(true, true, host.Get()));
    zero->SetSeparator(".");
    zero->SetTime(9, 5);
    EXPECT_EQ(zero->GetText(), "09.05");

    CTzGuard zone("Europe/London");
    CFixedClock clock(833933100 + 3600 * 14); // 5 June 1996 14:05 UTC, 15:05 in London
    twelve->SetNow(1);                        // only the agreed code sets now
    EXPECT_EQ(twelve->GetText(), "1:05");
    twelve->SetNow(CTimeEdit::kNowCode);
    EXPECT_EQ(twelve->Hour(), 3);
    EXPECT_EQ(twelve->Minute(), 5);
}

TEST(TimeEdit, TypedTextIsKeptWhileItIsATime) {
    CControlHost host;
    auto* edit = host.Place(new CTimeEdit(true, false, host.Get()));
    edit->SetSeparator(".");
    edit->clear();
    QTest::keyClicks(edit, "7x.45");
    EXPECT_EQ(edit->text(), "7.45"); // other keys are ignored
    EXPECT_EQ(edit->Hour(), 7);
    EXPECT_EQ(edit->Minute(), 45);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "9");
    EXPECT_EQ(edit->Minute(), 49);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "75"); // "7.7" is 7:07, "7.75" no time
    EXPECT_EQ(edit->text(), "7.75");
    EXPECT_EQ(edit->Minute(), 7); // the last valid time stays
    // The arrows step from the kept time and show it.
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->GetText(), "7.08");
    edit->clear();
    QTest::keyClicks(edit, "12.345");
    EXPECT_EQ(edit->text(), "12.34"); // five characters at most
}

} // namespace

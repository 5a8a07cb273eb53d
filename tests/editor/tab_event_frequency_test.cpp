// The frequency page driven through its real controls in a real property sheet: defaults,
// both clocks, loading events, every message of its input checks, the month-end question and
// the preview of the next runs.

#include "pages/tab_event_frequency.h"

#include "controls/date_edit.h"
#include "controls/number_edit.h"
#include "controls/time_edit.h"
#include "editor_fixture.h"
#include "framework/help.h"
#include "framework/property_sheet.h"
#include "resource_ids.h"

#include "clock.h"
#include "local_at.h"
#include "local_time.h"
#include "qx_sch32.h"
#include "tz_guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include <functional>

namespace {

// Each test runs with the zone pinned to Europe/London, a fresh editor world and a frozen clock.
// The helpers below format dates, show the page in a real sheet and find its controls. Shown keeps
// the messages recorded by the last Show.
class FrequencyPageTest : public testing::Test {
protected:
    // Pinning the zone keeps LocalAt, the frozen clock and the March clock change in the preview
    // test the same on every machine.
    CTzGuard Zone{"Europe/London"};
    CEditorWorld World;
    // Wednesday 25 March 2026, 14:20:30 in London.
    CFixedClock Clock{LocalAt(2026, 3, 25, 14, 20, 30)};

    // Writes an [intl] section into the system profile. It sets the short-date pattern and the '/'
    // and ':' separators, and uses hours24 to choose the clock. The shown test checks what each
    // choice means: with 1 the page shows "14:20"; with 0 it shows "2:20" and a visible AM/PM
    // selector. The return value of mkdir is ignored, so a directory left by an earlier call does
    // no harm.
    void Intl(const char* shortDate, int hours24) {
        ::mkdir(World.Path("cfg/quorvex").c_str(), 0755);
        WriteFile(SystemProfilePath(), std::string("[intl]\nsShortDate=") + shortDate +
                                           "\nsDate=/\nsTime=:\niTime=" + std::to_string(hours24) +
                                           "\niTLzero=0\n");
    }

    // Shows the page in a real sheet, lets `drive` work on it while it is open, then closes.
    void Show(CTabEventFrequency& page, const std::function<void()>& drive) {
        // The single queued dialog handler runs once the sheet's modal loop starts. It lets drive
        // work on the live page and then ends the loop with done(IDOK), so DoModal returns only
        // after drive has finished.
        CModalAnswers answers;
        answers.Dialogs.push_back([&](QDialog& sheet) {
            drive();
            sheet.done(IDOK);
        });
        CPropertySheet sheet("Event");
        sheet.AddPage(page);
        sheet.DoModal();
        // answers dies with this function, so its record of shown messages is copied out for the
        // test to check after Show returns.
        Shown = answers.Shown;
    }

    // Wraps the page's own lookup in an EXPECT, so a control that is not found reports its id; the
    // null pointer is still returned to the caller.
    template <typename T> T* Item(CTabEventFrequency& page, unsigned id) {
        T* item = page.Item<T>(id);
        EXPECT_NE(item, nullptr) << id;
        return item;
    }

    // Focuses, clears and then types key by key through QTest, so the text reaches the edit as a
    // user's typing would.
    static void Retype(QLineEdit* edit, const char* text) {
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // Only the outer record from Show; tests that install their own CModalAnswers inside drive
    // read the messages from that object instead.
    std::vector<CShownMessage> Shown;
};

// The page is never shown (WasCreated stays false), yet ApplyToEvent fills a new event from the
// built-in defaults: it starts at the clock's exact time, seconds included, runs daily every 1
// with weekends skipped, and has no end. No message is shown.
TEST_F(FrequencyPageTest, ANewEventAcceptedAtOnceRunsDailyFromNowSkippingWeekends) {
    CTabEventFrequency page;
    CScheduleEvent event;
    CModalAnswers answers;
    EXPECT_EQ(page.ApplyToEvent(event), IDOK);
    EXPECT_FALSE(page.WasCreated());
    EXPECT_EQ(event.StartTime, Clock.Get());
    EXPECT_EQ(event.PeriodUnits, PeriodUnit::Day);
    EXPECT_EQ(event.PeriodValue, 1);
    EXPECT_TRUE(event.WeekendDisable);
    EXPECT_EQ(event.EndTime, 0);
    EXPECT_TRUE(answers.Shown.empty());

    // Defaults that ask for an end: the user is told and may stay to give one.
    ASSERT_NE(Scheduler_WriteINIVal("SchedulerDefaults", "EndTime", 1), 0);
    // These SchedulerDefaults ask for an end with no end date, which makes the end already passed.
    // The defaults also give DefTimeUnit 0, read here as minutes, DefTimeValue "15", read as 15,
    // and no weekend skipping.
    ASSERT_NE(Scheduler_WriteINIString("SchedulerDefaults", "DefTimeValue", "15"), 0);
    ASSERT_NE(Scheduler_WriteINIVal("SchedulerDefaults", "DefTimeUnit", 0), 0);
    ASSERT_NE(Scheduler_WriteINIVal("SchedulerDefaults", "SkipWeekends", 0), 0);
    // The first call shows EndPassed and gets Cancel, which keeps the user on the page (IDRETRY).
    // The second call is answered OK and goes on without an end, saving the defaults' minutes, 15
    // and no weekend skip.
    answers.Messages = {IDCANCEL, IDOK};
    EXPECT_EQ(page.ApplyToEvent(event), IDRETRY);
    EXPECT_EQ(page.ApplyToEvent(event), IDOK);
    ASSERT_EQ(answers.Shown.size(), 2u);
    EXPECT_EQ(answers.Shown[0].Text, CResources::Instance().String(QxStr::EndPassed));
    EXPECT_EQ(event.PeriodUnits, PeriodUnit::Minute);
    EXPECT_EQ(event.PeriodValue, 15);
    EXPECT_FALSE(event.WeekendDisable);

    // An existing event keeps its timing when the page was never shown.
    CTabEventFrequency existing;
    // Given through SetEvent and never shown, the page leaves the stored start 12345 as it is. The
    // new event above instead took the clock's time.
    CScheduleEvent named;
    named.Name = "Nightly";
    named.StartTime = 12345;
    existing.SetEvent(named);
    EXPECT_EQ(existing.ApplyToEvent(named), IDOK);
    EXPECT_EQ(named.StartTime, 12345);
}

// Runs once on the 24-hour clock and once on the 12-hour clock. The page opens periodic with unit
// index 2 of 5 (days) and value 1, with the start taken from the clock. 14:20:30 shows as "14:20",
// or as "2:20" with the half selector at index 1. The selector is visible only on the 12-hour
// clock.
TEST_F(FrequencyPageTest, AShownNewPageStartsPeriodicFromNow) {
    for (const int hours24 : {1, 0}) {
        SCOPED_TRACE(hours24);
        Intl("dd/MM/yyyy", hours24);
        CTabEventFrequency page;
        CScheduleEvent event;
        int result = 0;
        Show(page, [&] {
            EXPECT_EQ(CHelp::Context(), QxHelp::Frequency);
            EXPECT_TRUE(Item<QRadioButton>(page, QxCtl::FreqPeriodic)->isChecked());
            EXPECT_FALSE(Item<QWidget>(page, QxCtl::FreqOnceDate)->isEnabled());
            EXPECT_FALSE(Item<QWidget>(page, QxCtl::FreqEndDate)->isEnabled());
            EXPECT_TRUE(Item<QCheckBox>(page, QxCtl::FreqSkipWeekends)->isChecked());
            EXPECT_EQ(Item<QComboBox>(page, QxCtl::FreqUnit)->currentIndex(), 2);
            EXPECT_EQ(Item<QComboBox>(page, QxCtl::FreqUnit)->count(), 5);
            EXPECT_EQ(Item<CNumberEdit>(page, QxCtl::FreqValue)->GetValue(), 1);
            EXPECT_EQ(Item<CDateEdit>(page, QxCtl::FreqStartDate)->text(), "25/03/2026");
            EXPECT_EQ(Item<CTimeEdit>(page, QxCtl::FreqStartTime)->text(),
                      hours24 ? "14:20" : "2:20");
            EXPECT_EQ(Item<QComboBox>(page, QxCtl::FreqStartHalf)->isVisible(), hours24 == 0);
            EXPECT_EQ(Item<QComboBox>(page, QxCtl::FreqStartHalf)->currentIndex(), 1);
            result = page.ApplyToEvent(event);
        });
        EXPECT_EQ(result, IDOK);
        // The saved start is 14:20 with the 30 seconds dropped, unlike the unshown page, which
        // kept Clock.Get() exactly.
        EXPECT_EQ(event.StartTime, LocalAt(2026, 3, 25, 14, 20));
        EXPECT_EQ(event.PeriodUnits, PeriodUnit::Day);
        EXPECT_TRUE(Shown.empty());
    }
}

// A once event takes the current minute, 14:20:00, which is before the clock's 14:20:30, so
// MomentPassed is shown. OK keeps the page open (IDRETRY) and Cancel returns IDCANCEL. One Key_Up
// then moves the time to 14:21, and the second apply is accepted with that start.
TEST_F(FrequencyPageTest, AOneTimeEventAtTheCurrentMinuteHasAlreadyPassed) {
    Intl("dd/MM/yyyy", 1);
    for (const int answer : {IDOK, IDCANCEL}) {
        CTabEventFrequency page;
        CScheduleEvent event;
        int refused = 0, later = 0;
        Show(page, [&] {
            QTest::mouseClick(Item<QRadioButton>(page, QxCtl::FreqOnce), Qt::LeftButton);
            EXPECT_TRUE(Item<QWidget>(page, QxCtl::FreqOnceDate)->isEnabled());
            EXPECT_FALSE(Item<QWidget>(page, QxCtl::FreqStartDate)->isEnabled());
            EXPECT_FALSE(Item<QWidget>(page, QxCtl::FreqSkipWeekends)->isEnabled());
            // Messages from here on are recorded in this inner object, which the assertion below
            // reads; the answer is the one under test.
            CModalAnswers answers;
            answers.Messages = {answer};
            refused = page.ApplyToEvent(event); // 14:20:00 is before the page opened
            ASSERT_EQ(answers.Shown.size(), 1u);
            EXPECT_EQ(answers.Shown[0].Text, CResources::Instance().String(QxStr::MomentPassed));
            QTest::keyClick(Item<CTimeEdit>(page, QxCtl::FreqOnceTime), Qt::Key_Up);
            later = page.ApplyToEvent(event);
        });
        EXPECT_EQ(refused, answer == IDOK ? IDRETRY : IDCANCEL);
        EXPECT_EQ(later, IDOK);
        EXPECT_EQ(event.PeriodUnits, PeriodUnit::Once);
        EXPECT_EQ(event.StartTime, LocalAt(2026, 3, 25, 14, 21));
    }
}

// On the 12-hour clock, a typed "12:30" with half index 1 saves 12:30, and with index 0 saves
// 00:30. The stored event below reads back the other way: 00:30 shows as "12:30" with index 0, and
// 13:05 shows as "1:05" with index 1.
TEST_F(FrequencyPageTest, HalfPastTwelveOnTheTwelveHourClock) {
    Intl("dd/MM/yyyy", 0);
    const struct {
        int Half;
        int Hour;
    } cases[] = {{1, 12}, {0, 0}};
    for (const auto& c : cases) {
        CTabEventFrequency page;
        CScheduleEvent event;
        Show(page, [&] {
            Retype(Item<CDateEdit>(page, QxCtl::FreqStartDate), "26/03/2026");
            Retype(Item<CTimeEdit>(page, QxCtl::FreqStartTime), "12:30");
            Item<QComboBox>(page, QxCtl::FreqStartHalf)->setCurrentIndex(c.Half);
            EXPECT_EQ(page.ApplyToEvent(event), IDOK);
        });
        EXPECT_EQ(event.StartTime, LocalAt(2026, 3, 26, c.Hour, 30));
    }
    // An event stored at 00:30 shows 12:30 AM.
    CScheduleEvent stored;
    // A stored weekly event, every 2, with an end and no weekend skip. It opens with unit index 3,
    // value 2, the end box checked and its date enabled.
    stored.Name = "Night";
    stored.SetPeriodUnits(static_cast<std::int32_t>(PeriodUnit::Week));
    stored.SetPeriodValue(2);
    stored.StartTime = LocalAt(2026, 4, 2, 0, 30);
    stored.EndTime = LocalAt(2026, 6, 1, 13, 5);
    stored.WeekendDisable = false;
    CTabEventFrequency page;
    page.SetEvent(stored);
    Show(page, [&] {
        EXPECT_EQ(Item<CDateEdit>(page, QxCtl::FreqStartDate)->text(), "02/04/2026");
        EXPECT_EQ(Item<CTimeEdit>(page, QxCtl::FreqStartTime)->text(), "12:30");
        EXPECT_EQ(Item<QComboBox>(page, QxCtl::FreqStartHalf)->currentIndex(), 0);
        EXPECT_EQ(Item<CTimeEdit>(page, QxCtl::FreqEndTime)->text(), "1:05");
        EXPECT_EQ(Item<QComboBox>(page, QxCtl::FreqEndHalf)->currentIndex(), 1);
        EXPECT_TRUE(Item<QCheckBox>(page, QxCtl::FreqHasEnd)->isChecked());
        EXPECT_TRUE(Item<QWidget>(page, QxCtl::FreqEndDate)->isEnabled());
        EXPECT_FALSE(Item<QCheckBox>(page, QxCtl::FreqSkipWeekends)->isChecked());
        EXPECT_EQ(Item<QComboBox>(page, QxCtl::FreqUnit)->currentIndex(), 3);
        EXPECT_EQ(Item<CNumberEdit>(page, QxCtl::FreqValue)->GetValue(), 2);
        // Applying to a copy and comparing start and end with the original shows the 12-hour
        // fields keep both times exactly.
        CScheduleEvent again = stored;
        EXPECT_EQ(page.ApplyToEvent(again), IDOK);
        EXPECT_EQ(again.StartTime, stored.StartTime);
        EXPECT_EQ(again.EndTime, stored.EndTime);
    });
}

// A Pattern event opens as periodic from now: the 2020 start is replaced by the clock's 25/03/2026
// 14:20. Choosing unit index 1 then saves hours with PeriodSeconds 3600.
TEST_F(FrequencyPageTest, APatternEventIsOfferedAsAPeriodicOneFromNow) {
    Intl("dd/MM/yyyy", 1);
    CScheduleEvent event;
    event.Name = "Odd";
    event.SetPeriodUnits(static_cast<std::int32_t>(PeriodUnit::Pattern));
    event.StartTime = LocalAt(2020, 1, 1, 8, 0);
    CTabEventFrequency page;
    page.SetEvent(event);
    Show(page, [&] {
        EXPECT_TRUE(Item<QRadioButton>(page, QxCtl::FreqPeriodic)->isChecked());
        EXPECT_EQ(Item<CDateEdit>(page, QxCtl::FreqStartDate)->text(), "25/03/2026");
        EXPECT_EQ(Item<CTimeEdit>(page, QxCtl::FreqStartTime)->text(), "14:20");
        Item<QComboBox>(page, QxCtl::FreqUnit)->setCurrentIndex(1);
        EXPECT_EQ(page.ApplyToEvent(event), IDOK);
    });
    EXPECT_EQ(event.PeriodUnits, PeriodUnit::Hour);
    EXPECT_EQ(event.PeriodSeconds, 3600);
    EXPECT_EQ(event.StartTime, LocalAt(2026, 3, 25, 14, 20));
}

// Unit index 4 is months. A start on the last day of its month (31 January, 28 February 2027)
// brings up MonthEndQuestion. Yes saves EndOfMonth and No saves Month. Cancel keeps the page
// (IDRETRY) and writes no unit, so PeriodUnits stays None. 30 January is not a last day, so
// nothing is asked.
TEST_F(FrequencyPageTest, AMonthlyEventOnTheLastDayAsksForTheEndOfEveryMonth) {
    Intl("dd/MM/yyyy", 1);
    const struct {
        const char* Start;
        int Answer; // 0: no question
        int Result;
        PeriodUnit Unit;
    } cases[] = {
        {"31/01/2027", IDYES, IDOK, PeriodUnit::EndOfMonth},
        {"31/01/2027", IDNO, IDOK, PeriodUnit::Month},
        {"31/01/2027", IDCANCEL, IDRETRY, PeriodUnit::None},
        {"28/02/2027", IDYES, IDOK, PeriodUnit::EndOfMonth},
        {"30/01/2027", 0, IDOK, PeriodUnit::Month},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Start);
        CTabEventFrequency page;
        CScheduleEvent event;
        int result = 0;
        std::vector<CShownMessage> asked;
        Show(page, [&] {
            Item<QComboBox>(page, QxCtl::FreqUnit)->setCurrentIndex(4);
            Retype(Item<CDateEdit>(page, QxCtl::FreqStartDate), c.Start);
            CModalAnswers answers;
            // With Answer 0 nothing is queued, and the size check below then proves that no
            // question came up.
            if (c.Answer != 0)
                answers.Messages = {c.Answer};
            result = page.ApplyToEvent(event);
            asked = answers.Shown;
        });
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(event.PeriodUnits, c.Unit);
        ASSERT_EQ(asked.size(), c.Answer != 0 ? 1u : 0u);
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].Text, CResources::Instance().String(QxStr::MonthEndQuestion));
        }
    }
    // Opened again, an end-of-month event shows months, every 1.
    CScheduleEvent event;
    // Reopened, an EndOfMonth event shows unit index 4 and value 1, even though the stored value
    // is 3.
    event.Name = "Month end";
    event.SetPeriodUnits(static_cast<std::int32_t>(PeriodUnit::EndOfMonth));
    event.SetPeriodValue(3);
    event.StartTime = LocalAt(2027, 1, 31, 9, 0);
    CTabEventFrequency page;
    page.SetEvent(event);
    Show(page, [&] {
        EXPECT_EQ(Item<QComboBox>(page, QxCtl::FreqUnit)->currentIndex(), 4);
        EXPECT_EQ(Item<CNumberEdit>(page, QxCtl::FreqValue)->GetValue(), 1);
    });
}

// Each case spoils fields, then applies once answering OK and once answering Cancel; every message
// uses OK/Cancel with an exclamation icon. For input that cannot be read, OK keeps the page open
// (IDRETRY) and Cancel returns IDCANCEL, and neither writes StartTime. For an end that is before
// the start or already passed, OK drops the end and saves, while Cancel keeps the page open.
TEST_F(FrequencyPageTest, UnreadableInputIsRefusedWithItsMessage) {
    Intl("dd/MM/yyyy", 1);
    struct CCase {
        const char* Name;
        std::function<void(CTabEventFrequency&)> Spoil;
        unsigned Message;
        bool OkStays; // OK keeps the page open; else OK drops the end and goes on
    };
    // The refused inputs are "45/1" (no such date), "12:60" (no such minute), an empty value,
    // "1/1" and "9" (incomplete), and "7" (incomplete). The one-time date 29/02/2027 does not
    // exist because 2027 is not a leap year.
    const CCase cases[] = {
        {"start date",
         [](CTabEventFrequency& p) { Retype(p.Item<QLineEdit>(QxCtl::FreqStartDate), "45/1"); },
         QxStr::BadStartDate, true},
        {"start time",
         [](CTabEventFrequency& p) { Retype(p.Item<QLineEdit>(QxCtl::FreqStartTime), "12:60"); },
         QxStr::BadStartTime, true},
        {"period value",
         [](CTabEventFrequency& p) { Retype(p.Item<QLineEdit>(QxCtl::FreqValue), ""); },
         QxStr::BadTime, true},
        {"end date",
         [](CTabEventFrequency& p) {
             // The end box starts unchecked on a new event, so one click turns the end on before
             // its date is spoiled.
             QTest::mouseClick(p.Item<QCheckBox>(QxCtl::FreqHasEnd), Qt::LeftButton);
             Retype(p.Item<QLineEdit>(QxCtl::FreqEndDate), "1/1");
         },
         QxStr::BadEndDate, true},
        {"end time",
         [](CTabEventFrequency& p) {
             QTest::mouseClick(p.Item<QCheckBox>(QxCtl::FreqHasEnd), Qt::LeftButton);
             Retype(p.Item<QLineEdit>(QxCtl::FreqEndDate), "01/01/2027");
             Retype(p.Item<QLineEdit>(QxCtl::FreqEndTime), "9");
         },
         QxStr::BadEndTime, true},
        {"end before start",
         [](CTabEventFrequency& p) {
             // The end date is one day before the start date.
             QTest::mouseClick(p.Item<QCheckBox>(QxCtl::FreqHasEnd), Qt::LeftButton);
             Retype(p.Item<QLineEdit>(QxCtl::FreqStartDate), "01/05/2026");
             Retype(p.Item<QLineEdit>(QxCtl::FreqEndDate), "30/04/2026");
         },
         QxStr::EndBeforeStart, false},
        {"end passed",
         [](CTabEventFrequency& p) {
             // The end date is in order after the start, but 24 March is before the clock's 25
             // March 2026, so the end has passed.
             QTest::mouseClick(p.Item<QCheckBox>(QxCtl::FreqHasEnd), Qt::LeftButton);
             Retype(p.Item<QLineEdit>(QxCtl::FreqStartDate), "01/03/2026");
             Retype(p.Item<QLineEdit>(QxCtl::FreqEndDate), "24/03/2026");
         },
         QxStr::EndPassed, false},
        {"one-time date",
         [](CTabEventFrequency& p) {
             // Switching to a one-time event makes the once date and time the fields that are
             // checked.
             QTest::mouseClick(p.Item<QRadioButton>(QxCtl::FreqOnce), Qt::LeftButton);
             Retype(p.Item<QLineEdit>(QxCtl::FreqOnceDate), "29/02/2027");
         },
         QxStr::BadDate, true},
        {"one-time time",
         [](CTabEventFrequency& p) {
             QTest::mouseClick(p.Item<QRadioButton>(QxCtl::FreqOnce), Qt::LeftButton);
             Retype(p.Item<QLineEdit>(QxCtl::FreqOnceTime), "7");
         },
         QxStr::BadTime, true},
    };
    for (const CCase& c : cases) {
        for (const int answer : {IDOK, IDCANCEL}) {
            SCOPED_TRACE(std::string(c.Name) + (answer == IDOK ? " OK" : " Cancel"));
            CTabEventFrequency page;
            CScheduleEvent event;
            // A nonzero end lets the OK answer to an end message show the end being cleared to 0.
            event.EndTime = LocalAt(2030, 1, 1, 0, 0); // an end the user may be taking away
            int result = 0;
            std::vector<CShownMessage> asked;
            Show(page, [&] {
                c.Spoil(page);
                CModalAnswers answers;
                answers.Messages = {answer};
                result = page.ApplyToEvent(event);
                asked = answers.Shown;
            });
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].Text, CResources::Instance().String(c.Message));
            EXPECT_EQ(asked[0].Type, MB_OKCANCEL | MB_ICONEXCLAMATION);
            if (c.OkStays) {
                EXPECT_EQ(result, answer == IDOK ? IDRETRY : IDCANCEL);
                EXPECT_EQ(event.StartTime, 0); // nothing written
            } else if (answer == IDOK) {
                EXPECT_EQ(result, IDOK);
                EXPECT_EQ(event.EndTime, 0); // on without an end
            } else {
                EXPECT_EQ(result, IDRETRY);
            }
        }
    }
}

// The period value field takes every count an event holds (1 to 65535) and nothing else:
// a sign or a letter is not typed, digits past five are not taken, and a count the event
// cannot hold or repeat by is refused with its message, never cut or wrapped.
TEST_F(FrequencyPageTest, PeriodValuesAreTakenOnlyWhenTheEventHoldsThem) {
    // A count of 0 is refused, as is 65536, one past 65535. "-1" loses its sign and shows "1". Of
    // twenty nines only five are taken, and "99999" is refused. "five" types nothing and is
    // refused as empty. In weeks (index 3), 3550 is taken and 3551 is refused.
    Intl("dd/MM/yyyy", 1);
    const struct {
        const char* Typed;
        int UnitIndex; // 0 minutes, 3 weeks
        const char* Shown;
        int Stored; // 0: refused with the message
    } cases[] = {
        {"0", 0, "0", 0},
        {"1", 0, "1", 1},
        {"1440", 0, "1440", 1440},
        {"65535", 0, "65535", 65535},
        {"65536", 0, "65536", 0},
        {"-1", 0, "1", 1},
        {"99999999999999999999", 0, "99999", 0},
        {"five", 0, "", 0},
        {"3550", 3, "3550", 3550},
        {"3551", 3, "3551", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        CTabEventFrequency page;
        CScheduleEvent event;
        int result = 0;
        std::vector<CShownMessage> asked;
        Show(page, [&] {
            // The count is typed before the unit is chosen, so the week rows check the count
            // against the unit chosen afterwards.
            Retype(page.Item<QLineEdit>(QxCtl::FreqValue), c.Typed);
            Item<QComboBox>(page, QxCtl::FreqUnit)->setCurrentIndex(c.UnitIndex);
            EXPECT_EQ(Item<CNumberEdit>(page, QxCtl::FreqValue)->text(), c.Shown);
            CModalAnswers answers;
            answers.Messages = {IDOK};
            result = page.ApplyToEvent(event);
            asked = answers.Shown;
        });
        // A Stored of 0 means the single BadTime message, answered OK, keeps the page (IDRETRY)
        // and leaves PeriodValue at 0.
        if (c.Stored == 0) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].Text, CResources::Instance().String(QxStr::BadTime));
            EXPECT_EQ(result, IDRETRY);
            EXPECT_EQ(event.PeriodValue, 0); // nothing written
        } else {
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(event.PeriodValue, c.Stored);
        }
    }
    // An event read from a file with a count past three digits shows it whole, and OK keeps it.
    CScheduleEvent stored;
    // 1440 minutes, four digits, comes from the event rather than from typing; it must show as
    // "1440" and survive OK unchanged.
    stored.Name = "Daily in minutes";
    stored.SetPeriodUnits(static_cast<std::int32_t>(PeriodUnit::Minute));
    stored.SetPeriodValue(1440);
    stored.StartTime = LocalAt(2026, 4, 2, 9, 0);
    CTabEventFrequency page;
    page.SetEvent(stored);
    Show(page, [&] {
        EXPECT_EQ(Item<CNumberEdit>(page, QxCtl::FreqValue)->text(), "1440");
        CScheduleEvent again = stored;
        EXPECT_EQ(page.ApplyToEvent(again), IDOK);
        EXPECT_EQ(again.PeriodValue, 1440);
    });
}

// Unchecking the end box on an event that has an end disables the end date, and apply then clears
// EndTime to 0.
TEST_F(FrequencyPageTest, AClearedEndBoxTakesTheEndAway) {
    Intl("dd/MM/yyyy", 1);
    CScheduleEvent event;
    event.Name = "Ends";
    event.SetPeriodUnits(static_cast<std::int32_t>(PeriodUnit::Day));
    event.SetPeriodValue(1);
    event.StartTime = LocalAt(2026, 4, 1, 9, 0);
    event.EndTime = LocalAt(2026, 5, 1, 9, 0);
    CTabEventFrequency page;
    page.SetEvent(event);
    Show(page, [&] {
        QTest::mouseClick(page.Item<QCheckBox>(QxCtl::FreqHasEnd), Qt::LeftButton);
        EXPECT_FALSE(Item<QWidget>(page, QxCtl::FreqEndDate)->isEnabled());
        EXPECT_EQ(page.ApplyToEvent(event), IDOK);
    });
    EXPECT_EQ(event.EndTime, 0);
}

// The list under the fields: the runs as the engine times them, marked where the clock
// change of the last Sunday of March (29 March 2026, 01:00 to 02:00 in London) moves one and
// where the weekend rule leaves one out.
TEST_F(FrequencyPageTest, ThePreviewShowsTheNextRunsWithTheirMarks) {
    // Starts Thursday 26/03/2026 at 1:30, daily. The first click unchecks weekend skipping, which
    // starts checked, so all five runs are listed. On Sunday 29 March 1:30 falls in the hour the
    // clocks skip, so that run shows 2:30. It is the only run with a tooltip, and the tooltip
    // names both times.
    Intl("dd/MM/yyyy", 1);
    CTabEventFrequency page;
    Show(page, [&] {
        auto* preview = Item<QListWidget>(page, QxCtl::FreqPreview);
        Retype(Item<CDateEdit>(page, QxCtl::FreqStartDate), "26/03/2026");
        Retype(Item<CTimeEdit>(page, QxCtl::FreqStartTime), "1:30");
        QTest::mouseClick(page.Item<QCheckBox>(QxCtl::FreqSkipWeekends), Qt::LeftButton);
        ASSERT_EQ(preview->count(), CTabEventFrequency::kPreviewRuns);
        const char* expected[] = {"Thu 26/03/2026 1:30", "Fri 27/03/2026 1:30",
                                  "Sat 28/03/2026 1:30", "Sun 29/03/2026 2:30",
                                  "Mon 30/03/2026 1:30"};
        for (int i = 0; i < preview->count(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(preview->item(i)->text().startsWith(expected[i]))
                << preview->item(i)->text().toStdString();
            EXPECT_EQ(preview->item(i)->toolTip().isEmpty(), i != 3);
        }
        EXPECT_TRUE(preview->item(3)->toolTip().contains("1:30"));
        EXPECT_TRUE(preview->item(3)->toolTip().contains("2:30"));

        // Skipping weekends marks Saturday and Sunday as runs left out.
        QTest::mouseClick(page.Item<QCheckBox>(QxCtl::FreqSkipWeekends), Qt::LeftButton);
        // Rechecking weekend skipping marks Saturday's run with the weekend text alone. Sunday's
        // tooltip keeps its clock-change note and ends with the weekend text, and Monday's stays
        // empty.
        EXPECT_EQ(preview->item(2)->toolTip(), FrameworkResources().Text(QxStr::PreviewWeekend));
        EXPECT_TRUE(
            preview->item(3)->toolTip().endsWith(FrameworkResources().Text(QxStr::PreviewWeekend)));
        EXPECT_TRUE(preview->item(4)->toolTip().isEmpty());

        // An end after the second run leaves two.
        QTest::mouseClick(page.Item<QCheckBox>(QxCtl::FreqHasEnd), Qt::LeftButton);
        // An end of 27/03/2026 12:00 comes after the runs on 26 and 27 March at 1:30 and before
        // the rest, so two runs remain.
        Retype(Item<CDateEdit>(page, QxCtl::FreqEndDate), "27/03/2026");
        Retype(Item<CTimeEdit>(page, QxCtl::FreqEndTime), "12:00");
        EXPECT_EQ(preview->count(), 2);

        // A moment that has passed has no run.
        QTest::mouseClick(Item<QRadioButton>(page, QxCtl::FreqOnce), Qt::LeftButton);
        // A once date of 24/03/2026 is before the clock's 25 March, so the list holds only the
        // no-run line.
        Retype(Item<CDateEdit>(page, QxCtl::FreqOnceDate), "24/03/2026");
        ASSERT_EQ(preview->count(), 1);
        EXPECT_EQ(preview->item(0)->text(), FrameworkResources().Text(QxStr::PreviewNoRun));
    });
}

} // namespace

// The Paste dialog for real: its date and time are the frequency page's boxes and are read
// as the frequency page reads them (the same texts give the same answers through both), and
// a start after the copied event's end is answered as the message says.

#include "paste_dialog.h"

#include "controls/calendar_popup.h"
#include "controls/date_edit.h"
#include "controls/time_edit.h"
#include "editor_fixture.h"
#include "framework/property_sheet.h"
#include "pages/tab_event_frequency.h"
#include "resource_ids.h"

#include "clock.h"
#include "local_at.h"
#include "tz_guard.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <optional>
#include <sys/stat.h>

namespace {

// What one pair of texts gives: the start it was read as, or the message that refused it.
struct COutcome {
    // Start is empty when the texts were refused. Message is the text of the last message box
    // shown, or empty if none was shown. The defaulted == compares both, so a case matches only if
    // the start and the message agree.
    std::optional<TimeValue> Start;
    std::string Message;
    bool operator==(const COutcome&) const = default;
};

// Lets gtest print outcomes on failure, writing "refused" in place of a missing start.
std::ostream& operator<<(std::ostream& out, const COutcome& outcome) {
    return out << (outcome.Start ? std::to_string(*outcome.Start) : "refused") << " "
               << outcome.Message;
}

class PasteDialogTest : public testing::Test {
protected:
    // Members are built in declaration order, so the zone guard is in place before World, and
    // before Clock's LocalAt is worked out.
    CTzGuard Zone{"Europe/London"};
    CEditorWorld World;
    // Wednesday 25 March 2026, 14:20:30 in London.
    CFixedClock Clock{LocalAt(2026, 3, 25, 14, 20, 30)};

    // Writes the [intl] section of the system profile from which both dialogs take their formats.
    // Intl("dd/MM/yy", "/", 0) writes sShortDate=dd/MM/yy, sDate=/, sTime=:, iTime=0 and
    // iTLzero=0. The mkdir result is ignored because the folder already exists on every call after
    // the first.
    void Intl(const char* shortDate, const char* separator, int hours24) {
        ::mkdir(World.Path("cfg/quorvex").c_str(), 0755);
        WriteFile(SystemProfilePath(),
                  std::string("[intl]\nsShortDate=") + shortDate + "\nsDate=" + separator +
                      "\nsTime=:\niTime=" + std::to_string(hours24) + "\niTLzero=0\n");
    }

    // A weekly event starting 7 June 2030 at 02:00, with NextTime set to the same time and no end
    // set. The opening test expects exactly this start in the Paste boxes.
    static CScheduleEvent Copied() {
        CScheduleEvent event;
        event.Name = "Scan";
        event.SetPeriodUnits(static_cast<std::int32_t>(PeriodUnit::Week));
        event.StartTime = LocalAt(2030, 6, 7, 2, 0);
        event.NextTime = event.StartTime;
        return event;
    }

    // The pm flag is used only when the AM/PM list is visible relative to parent. When the list is
    // hidden, the time text alone decides the hour.
    static void Type(QWidget& parent, unsigned date, unsigned time, unsigned half,
                     const char* dateText, const char* timeText, bool pm) {
        Control<QLineEdit>(parent, date)->setText(dateText);
        Control<QLineEdit>(parent, time)->setText(timeText);
        if (auto* list = Control<QComboBox>(parent, half); list->isVisibleTo(&parent))
            list->setCurrentIndex(pm ? 1 : 0);
    }

    static std::string MessageOf(const CModalAnswers& answers) {
        return answers.Shown.empty() ? "" : answers.Shown.back().Text;
    }

    // The texts in the Paste dialog, OK; a refusal is answered with Cancel.
    COutcome ThroughPaste(const char* date, const char* time, bool pm) {
        // The one queued IDCANCEL answers a bad-date or bad-time message. Any result other than
        // IDOK leaves Start empty.
        CModalAnswers answers;
        answers.Messages = {IDCANCEL};
        answers.Dialogs.push_back([&](QDialog& dialog) {
            Type(dialog, QxCtl::PasteDate, QxCtl::PasteTime, QxCtl::PasteAmPm, date, time, pm);
            QTest::mouseClick(Control<QPushButton>(dialog, QxCtl::Ok), Qt::LeftButton);
        });
        // The second argument returns true for every name it is given.
        CPasteDialog dialog(Copied(), [](const std::string&) { return true; });
        const int result = dialog.DoModal();
        return {result == IDOK ? std::optional(dialog.Event().StartTime) : std::nullopt,
                MessageOf(answers)};
    }

    // The same texts as the date and time of a one-time event on the frequency page.
    COutcome ThroughFrequencyPage(const char* date, const char* time, bool pm) {
        // The page must sit on a modally shown sheet so that its controls exist while the callback
        // runs. The callback clicks the one-time radio so the once boxes are the ones read. It
        // then calls ApplyToEvent directly and closes the sheet. The outcome therefore comes from
        // ApplyToEvent, and the sheet's own result is ignored.
        CTabEventFrequency page;
        CScheduleEvent event;
        int result = 0;
        CModalAnswers answers;
        answers.Messages = {IDCANCEL};
        answers.Dialogs.push_back([&](QDialog& sheet) {
            page.Item<QRadioButton>(QxCtl::FreqOnce)->click();
            Type(*page.Window(), QxCtl::FreqOnceDate, QxCtl::FreqOnceTime, QxCtl::FreqOnceHalf,
                 date, time, pm);
            result = page.ApplyToEvent(event);
            sheet.done(IDCANCEL);
        });
        CPropertySheet sheet("Event");
        sheet.AddPage(page);
        sheet.DoModal();
        return {result == IDOK ? std::optional(event.StartTime) : std::nullopt, MessageOf(answers)};
    }
};

TEST_F(PasteDialogTest, DateAndTimeTextsGiveTheSameAnswersAsOnTheFrequencyPage) {
    // Both message texts are taken from resources so that refusals are compared as exact text.
    const std::string badDate = CResources::Instance().String(QxStr::BadDate);
    const std::string badTime = CResources::Instance().String(QxStr::BadTime);
    // Worked cases under dd/MM/yy with a 12-hour clock: "12:05" as AM gives 00:05 and as PM gives
    // 12:05. "13:30" with PM stays 13:30, and ":30" reads as 00:30. 29/02/32 is accepted but
    // 29/02/31 is refused. "7/6/30" and "07/06/2030" are refused, yet "7/6/30" passes under
    // d/M/yy. On the 24-hour clock, "24:00" gives midnight at the start of the same day and
    // "48:00" is refused.
    const struct {
        const char* ShortDate;
        const char* Separator;
        int Hours24;
        const char* Date;
        const char* Time;
        bool Pm;
        std::optional<TimeValue> Start; // empty: refused
        std::string Message;
    } cases[] = {
        {"dd/MM/yy", "/", 0, "07/06/30", "0:05", false, LocalAt(2030, 6, 7, 0, 5), {}},
        {"dd/MM/yy", "/", 0, "07/06/30", "12:05", false, LocalAt(2030, 6, 7, 0, 5), {}},
        {"dd/MM/yy", "/", 0, "07/06/30", "12:05", true, LocalAt(2030, 6, 7, 12, 5), {}},
        {"dd/MM/yy", "/", 0, "07/06/30", "13:30", true, LocalAt(2030, 6, 7, 13, 30), {}},
        {"dd/MM/yy", "/", 0, "07/06/30", ":30", false, LocalAt(2030, 6, 7, 0, 30), {}},
        {"dd/MM/yy", "/", 0, "29/02/32", "3:15", true, LocalAt(2032, 2, 29, 15, 15), {}},
        {"dd/MM/yy", "/", 0, "7/6/30", "2:00", false, std::nullopt, badDate},
        {"dd/MM/yy", "/", 0, "07/06/2030", "2:00", false, std::nullopt, badDate},
        {"dd/MM/yy", "/", 0, "29/02/31", "2:00", false, std::nullopt, badDate},
        {"dd/MM/yy", "/", 0, "07/06/38", "2:00", false, std::nullopt, badDate},
        {"dd/MM/yy", "/", 0, "07/06/30", "2:60", false, std::nullopt, badTime},
        {"dd/MM/yy", "/", 0, "07/06/30", "2", false, std::nullopt, badTime},
        {"d/M/yy", "/", 0, "7/6/30", "2:00", false, LocalAt(2030, 6, 7, 2, 0), {}},
        {"yyyy-MM-dd", "-", 1, "2030-06-07", "23:59", false, LocalAt(2030, 6, 7, 23, 59), {}},
        {"yyyy-MM-dd", "-", 1, "2030-6-07", "23:59", false, std::nullopt, badDate},
        {"yyyy-MM-dd", "-", 1, "2030-06-07", "24:00", false, LocalAt(2030, 6, 7, 0, 0), {}},
        {"yyyy-MM-dd", "-", 1, "2030-06-07", "48:00", false, std::nullopt, badTime},
    };
    // Each case rewrites the profile, then runs both paths against one expected outcome.
    // SCOPED_TRACE names the failing case.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ShortDate) + " " + c.Date + " " + c.Time + (c.Pm ? " PM" : ""));
        Intl(c.ShortDate, c.Separator, c.Hours24);
        const COutcome expected{c.Start, c.Message};
        EXPECT_EQ(ThroughFrequencyPage(c.Date, c.Time, c.Pm), expected);
        EXPECT_EQ(ThroughPaste(c.Date, c.Time, c.Pm), expected);
    }
}

TEST_F(PasteDialogTest, OpensWithTheCopiedStartInTheFrequencyPagesBoxes) {
    // The four-digit year pattern is why the date box must show "07/06/2030".
    Intl("dd/MM/yyyy", "/", 0);
    CModalAnswers answers;
    answers.Dialogs.push_back([](QDialog& dialog) {
        auto* date = Control<CDateEdit>(dialog, QxCtl::PasteDate);
        auto* time = Control<CTimeEdit>(dialog, QxCtl::PasteTime);
        ASSERT_NE(date, nullptr);
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(date->text(), "07/06/2030");
        EXPECT_EQ(time->text(), "2:00");
        EXPECT_EQ(Control<QComboBox>(dialog, QxCtl::PasteAmPm)->currentIndex(), 0);
        // The date box's keys and its calendar work here as on the frequency page.
        date->setFocus();
        // '+' moves the date one day forward: 07/06/2030 becomes 08/06/2030.
        QTest::keyClick(date, '+');
        EXPECT_EQ(date->text(), "08/06/2030");
        date->DropDown();
        ASSERT_NE(date->Calendar(), nullptr);
        EXPECT_TRUE(date->Calendar()->isVisible());
        // Rejecting the dialog from inside the callback makes DoModal return IDCANCEL.
        dialog.reject();
    });
    CPasteDialog dialog(Copied(), [](const std::string&) { return true; });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// A start after the copied event's end: the message says what OK does, and OK does it (the
// event is pasted with its own start and end); Cancel returns to the dialog.
TEST_F(PasteDialogTest, AStartAfterTheEndIsAskedAboutAndOkKeepsTheEventsOwnTimes) {
    // With the 24-hour clock, "3:15" reads as 03:15 whatever pm says.
    Intl("dd/MM/yy", "/", 1);
    CScheduleEvent copied = Copied();
    // With an end of 7 June 2031, the typed start in 2032 falls after the end.
    copied.EndTime = LocalAt(2031, 6, 7, 2, 0);
    bool openAfterCancel = false;
    CModalAnswers answers;
    // Answers are used in order. The first PasteAfterEnd box gets Cancel, which leaves the dialog
    // open, and openAfterCancel records that. The second click's box gets OK, and DoModal then
    // returns IDOK.
    answers.Messages = {IDCANCEL, IDOK};
    answers.Dialogs.push_back([&](QDialog& dialog) {
        Control<QLineEdit>(dialog, QxCtl::PasteName)->setText("Scan 2");
        Type(dialog, QxCtl::PasteDate, QxCtl::PasteTime, QxCtl::PasteAmPm, "08/06/32", "3:15",
             false);
        QTest::mouseClick(Control<QPushButton>(dialog, QxCtl::Ok), Qt::LeftButton);
        openAfterCancel = dialog.isVisible();
        QTest::mouseClick(Control<QPushButton>(dialog, QxCtl::Ok), Qt::LeftButton);
    });
    CPasteDialog dialog(copied, [](const std::string&) { return true; });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(openAfterCancel);
    ASSERT_EQ(answers.Shown.size(), 2u);
    for (const CShownMessage& shown : answers.Shown) {
        EXPECT_EQ(shown.Text, CResources::Instance().String(QxStr::PasteAfterEnd));
        EXPECT_EQ(shown.Type, MB_OKCANCEL | MB_ICONEXCLAMATION);
    }
    // The typed name is kept, but the start and end are the copied event's own, not the typed 8
    // June 2032 03:15.
    EXPECT_EQ(dialog.Event().Name, "Scan 2");
    EXPECT_EQ(dialog.Event().StartTime, copied.StartTime);
    EXPECT_EQ(dialog.Event().EndTime, copied.EndTime);
}

} // namespace

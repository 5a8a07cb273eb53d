// The date-and-time text of the status bar and caption, and its split into two panes.

#include "editor_fixture.h"

#include "controls_fixture.h"
#include "locale_date_time.h"

#include "local_time.h"
#include "tz_guard.h"

namespace {

// Sunday comes first, so Wednesday is index 3, the "Wed" every expected text begins with.
const std::vector<std::string> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

TEST(LocaleDateTimeTest, FormatsByTheRegionalSettings) {
    // The zone is pinned to UTC so both instants break down to the clock times noted beside them
    // on any machine.
    CTzGuard utc("UTC");
    const TimeValue afternoon = 833985000;    // Wed 5 June 1996 14:30
    const TimeValue pastMidnight = 833933100; // Wed 5 June 1996 00:05
    // From the expected texts, the fourth IntlOf argument picks the 24-hour clock (1) or am/pm (0)
    // and the fifth gives the hour a leading zero; a 24-hour time ends in a blank where a 12-hour
    // one has its am or pm.
    const struct {
        const char* Case;
        TimeValue Time;
        CIntlSettings Settings;
        const char* Expected;
    } cases[] = {
        {"d/M/yy, 24 hours", afternoon, IntlOf("d/M/yy", "/", ":", 1, 0), "Wed 5/6/96 14:30 "},
        {"dd/MM/yyyy, 12 hours", afternoon, IntlOf("dd/MM/yyyy", "/", ":", 0, 0),
         "Wed 05/06/1996 2:30 pm"},
        {"yy/MM/dd", afternoon, IntlOf("yy/MM/dd", "/", ":", 1, 0), "Wed 96/06/05 14:30 "},
        {"month first with dashes", afternoon, IntlOf("M-d-yyyy", "-", ":", 1, 0),
         "Wed 6-5-1996 14:30 "},
        {"midnight hour on the 12-hour clock", pastMidnight, IntlOf("dd/MM/yy", "/", ":", 0, 0),
         "Wed 05/06/96 12:05 am"},
        {"leading zero and a dot", pastMidnight, IntlOf("dd.MM.yyyy", ".", ".", 1, 1),
         "Wed 05.06.1996 00.05 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        EXPECT_EQ(FormatLocaleDateTime(c.Time, c.Settings, kDays), c.Expected);
    }
}

TEST(LocaleDateTimeTest, SplitsTheTextAtTheBlankBeforeTheTime) {
    // The date pane is the text before the blank that precedes the time; the time pane keeps that
    // blank and any trailing one; a time separator that never occurs after a blank, such as "."
    // against "14:30", gives no split.
    const struct {
        const char* Text;
        CIntlSettings Settings;
        bool Splits;
        const char* Date;
        const char* Time;
    } cases[] = {
        {"Wed 5/6/96 14:30 ", IntlOf("d/M/yy", "/", ":", 1, 0), true, "Wed 5/6/96", " 14:30 "},
        {"Wed 05/06/1996 2:30 pm", IntlOf("dd/MM/yyyy", "/", ":", 0, 0), true, "Wed 05/06/1996",
         " 2:30 pm"},
        // The date may use the time's separator: the time is the last one.
        {"Wed 05.06.1996 00.05 ", IntlOf("dd.MM.yyyy", ".", ".", 1, 0), true, "Wed 05.06.1996",
         " 00.05 "},
        {"Wed 05.06.1996 2.30 pm", IntlOf("dd.MM.yyyy", ".", ".", 0, 0), true, "Wed 05.06.1996",
         " 2.30 pm"},
        // A separator of two characters is written, and looked for, by its first one.
        {"Wed 5/6/96 14h30 ", IntlOf("d/M/yy", "/", "h ", 1, 0), true, "Wed 5/6/96", " 14h30 "},
        {"Wed 5/6/96 14:30 ", IntlOf("d/M/yy", "/", ".", 1, 0), false, "", ""},
        {"no time here", IntlOf("d/M/yy", "/", ":", 1, 0), false, "", ""},
        {"Wed 5/6/96 14h30", IntlOf("d/M/yy", "/", "h", 1, 0), true, "Wed 5/6/96", " 14h30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const auto panes = SplitDateAndTime(c.Text, c.Settings);
        ASSERT_EQ(panes.has_value(), c.Splits);
        if (panes) {
            EXPECT_EQ(panes->first, c.Date);
            EXPECT_EQ(panes->second, c.Time);
        }
    }
}

// The page shows a date by the text FormatLocaleDateTime gives from its first blank on, and
// reads it back with ParseLocaleDate: every pattern must give back the day it showed.
TEST(LocaleDateTimeTest, AShownDateReadsBackAsTheSameDay) {
    // London changes its offset between summer and winter, so the day is compared in local time on
    // both sides rather than by the raw values.
    CTzGuard zone("Europe/London");
    // The third value is marked as the last day of 2037; 86400 * 366 is 366 whole days after the
    // epoch.
    const TimeValue times[] = {833985000, 946684799, 2145830400 /* 2037-12-31 */, 86400 * 366};
    const CIntlSettings settings[] = {
        IntlOf("dd/MM/yy", "/", ":", 1, 0),   IntlOf("d/M/yy", "/", ":", 0, 0),
        IntlOf("dd/MM/yyyy", "/", ":", 1, 1), IntlOf("yy/MM/dd", "/", ":", 1, 0),
        IntlOf("MM/dd/yyyy", "/", ":", 0, 0), IntlOf("dd.MM.yyyy", ".", ".", 1, 0),
        IntlOf("yyyy-MM-dd", "-", "h", 1, 0),
    };
    for (const CIntlSettings& intl : settings) {
        for (const TimeValue time : times) {
            SCOPED_TRACE(intl.ShortDate + " " + std::to_string(time));
            const std::string text = FormatLocaleDateTime(time, intl, kDays);
            // Skips the day name and keeps the date alone: "Wed 05/06/96 14:30 " gives "05/06/96
            // 14:30 " and then "05/06/96".
            const std::string date = text.substr(text.find(' ') + 1);
            // Only the first character of the date separator is passed to the parser.
            const auto read = ParseLocaleDate(date.substr(0, date.find(' ')), intl.ShortDate,
                                              intl.DateSeparator[0]);
            ASSERT_TRUE(read.has_value());
            // The parse reads only a date, so its value is compared by year, month and day instead
            // of by equality with the shown time.
            const auto shown = BreakLocalTime(time);
            const auto back = BreakLocalTime(*read);
            EXPECT_EQ(back->Year, shown->Year);
            EXPECT_EQ(back->Month, shown->Month);
            EXPECT_EQ(back->Day, shown->Day);
        }
    }
}

TEST(LocaleDateTimeTest, TheSettingsComeFromTheSystemProfile) {
    CEditorWorld world;
    EXPECT_EQ(ReadIntlSettings().ShortDate, "dd/MM/yy"); // no profile: the defaults
    ::mkdir(world.Path("cfg/quorvex").c_str(), 0755);
    // Each [intl] key feeds one field checked below: sShortDate the pattern, sDate and sTime the
    // two separators, iTime the 24-hour flag and iTLzero the leading zero.
    WriteFile(SystemProfilePath(),
              "[intl]\nsShortDate=yyyy-MM-dd\nsDate=-\nsTime=.\niTime=1\niTLzero=1\n");
    const CIntlSettings intl = ReadIntlSettings();
    EXPECT_EQ(intl.ShortDate, "yyyy-MM-dd");
    EXPECT_EQ(intl.DateSeparator, "-");
    EXPECT_EQ(intl.TimeSeparator, ".");
    EXPECT_EQ(intl.TwentyFourHour, 1);
    EXPECT_EQ(intl.LeadingZero, 1);
}

} // namespace

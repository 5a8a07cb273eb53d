/*
 * Tests the parsing of dates and times from locale-style text. Each test holds a CTzGuard for
 * Europe/London while it runs its table of rows. Date rows go through ParseLocaleDate, and DateOf
 * turns the result into calendar fields. Time rows go through ParseLocaleTime and are broken into
 * local fields directly. In both tables a sentinel value marks text that must be refused.
 */
#include "locale_parse.h"

#include "local_time.h"
#include "tz_guard.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct CDate {
    int Year, Month, Day;
};

// An empty result passes through unchanged. An accepted date must break down to local midnight,
// and any other time of day fails the expectation.
std::optional<CDate> DateOf(std::optional<TimeValue> time) {
    if (!time)
        return std::nullopt;
    const auto fields = BreakLocalTime(*time);
    EXPECT_TRUE(fields && fields->Hour == 0 && fields->Minute == 0 && fields->Second == 0);
    return CDate{fields->Year, fields->Month, fields->Day};
}

TEST(LocaleParse, DatesByPattern) {
    CTzGuard zone("Europe/London");
    const struct {
        const char* Text;
        const char* Pattern;
        char Separator;
        // A Year of 0 means the text must be refused, and Month and Day are then not compared.
        // Among the rows, two-digit years 71 to 99 map to 19xx and 00 to 37 map to 20xx, so
        // "29/02/00" is the leap day of 2000 while "29/02/97" is refused.
        int Year, Month, Day; // 0: refused
    } cases[] = {
        {"29/02/00", "dd/MM/yy", '/', 2000, 2, 29},
        {"29/02/97", "dd/MM/yy", '/', 0, 0, 0},
        {"01/01/70", "dd/MM/yy", '/', 0, 0, 0}, // 70 is neither 19xx nor 20xx
        {"01/01/71", "dd/MM/yy", '/', 1971, 1, 1},
        {"31/12/37", "dd/MM/yy", '/', 2037, 12, 31},
        {"01/01/38", "dd/MM/yy", '/', 0, 0, 0},
        {"1/1/96", "dd/MM/yy", '/', 0, 0, 0}, // shorter than the pattern's fields
        {"1/1/96", "d/M/yy", '/', 1996, 1, 1},
        {"05/06/96", "d/M/yy", '/', 1996, 6, 5},
        {"05/06/1996", "dd/MM/yyyy", '/', 1996, 6, 5},
        {"05/06/96", "dd/MM/yyyy", '/', 0, 0, 0}, // two-digit year for a four-digit pattern
        {"96/06/05", "yy/MM/dd", '/', 1996, 6, 5},
        {"06/05/1996", "MM/dd/yyyy", '/', 1996, 6, 5},
        {"02/29/1996", "MM/dd/yyyy", '/', 1996, 2, 29},
        {"02/30/1996", "MM/dd/yyyy", '/', 0, 0, 0},
        {"29/02/1900", "dd/MM/yyyy", '/', 0, 0, 0}, // before 1970
        {"05.06.1996", "dd.MM.yyyy", '.', 1996, 6, 5},
        {"1996-06-05", "yyyy-MM-dd", '-', 1996, 6, 5},
        {"05-06-1996", "dd.MM.yyyy", '-', 0, 0, 0}, // the pattern does not split at '-'
        {"05.06.1996", "dd/MM/yyyy", '/', 0, 0, 0},
        {"13/13/96", "dd/MM/yy", '/', 0, 0, 0},
        {"00/12/96", "dd/MM/yy", '/', 0, 0, 0},
        {"5a/06/96", "d/M/yy", '/', 0, 0, 0},
        {" 5/06/96", "d/M/yy", '/', 0, 0, 0},
        {"05/06/96/", "dd/MM/yy", '/', 0, 0, 0},
        {"05/06", "dd/MM/yy", '/', 0, 0, 0},
        {"", "dd/MM/yy", '/', 0, 0, 0},
        {"005/06/96", "d/M/yy", '/', 1996, 6, 5},
        {"00005/06/96", "d/M/yy", '/', 0, 0, 0}, // a field longer than four
        {"05/06/96", "dd/MM/dd", '/', 0, 0, 0},  // no year in the pattern
        {"05/06/96", "ddddd/MM/yy", '/', 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " as " + c.Pattern);
        const auto date = DateOf(ParseLocaleDate(c.Text, c.Pattern, c.Separator));
        // ASSERT stops at the first row whose acceptance differs from the table, and SCOPED_TRACE
        // names that row's text and pattern.
        ASSERT_EQ(date.has_value(), c.Year != 0);
        if (date) {
            EXPECT_EQ(date->Year, c.Year);
            EXPECT_EQ(date->Month, c.Month);
            EXPECT_EQ(date->Day, c.Day);
        }
    }
}

TEST(LocaleParse, TimesOnBothClocks) {
    CTzGuard zone("Europe/London");
    const struct {
        const char* Text;
        char Separator;
        bool Am;
        bool TwentyFour;
        // An Hour of -1 means the text must be refused. On the 12-hour clock, Am picks the half of
        // the day: 12 or 0 with Am gives 0, 0 without Am gives 12, and 1:30 without Am gives 13.
        // With TwentyFour set, Am is ignored and 24:00 reads as 0.
        int Hour, Minute; // -1: refused
    } cases[] = {
        {"12:05", ':', false, false, 12, 5}, // PM
        {"12:05", ':', true, false, 0, 5},   // AM
        {"0:05", ':', true, false, 0, 5},
        {"0:05", ':', false, false, 12, 5},
        {"1:30", ':', false, false, 13, 30},
        {"11:59", ':', true, false, 11, 59},
        {"14:30", ':', true, true, 14, 30},
        {"14:30", ':', false, true, 14, 30}, // the half of day means nothing on 24 hours
        {"23:59", ':', true, true, 23, 59},
        {"24:00", ':', true, true, 0, 0},
        {"48:00", ':', true, true, -1, 0},
        {"14.30", '.', true, true, 14, 30},
        {"14h30", 'h', true, true, 14, 30},
        {"14:30", '.', true, true, -1, 0},
        {":30", ':', true, true, 0, 30},
        {"7:", ':', true, true, 7, 0},
        {"7:60", ':', true, true, -1, 0},
        {"7:5x", ':', true, true, -1, 0},
        {"ab:00", ':', true, true, -1, 0},
        {"99999:00", ':', true, true, -1, 0},
        {"", ':', true, true, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const auto time = ParseLocaleTime(c.Text, c.Separator, c.Am, c.TwentyFour);
        // A refused row skips the field checks.
        ASSERT_EQ(time.has_value(), c.Hour >= 0);
        if (time) {
            const auto fields = BreakLocalTime(*time);
            ASSERT_TRUE(fields);
            // Each accepted time in these rows must land on 29 December 1988, whatever the hour.
            EXPECT_EQ(fields->Year, 1988);
            EXPECT_EQ(fields->Month, 12);
            EXPECT_EQ(fields->Day, 29);
            EXPECT_EQ(fields->Hour, c.Hour);
            EXPECT_EQ(fields->Minute, c.Minute);
        }
    }
}

} // namespace

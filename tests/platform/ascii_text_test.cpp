#include "ascii_text.h"

#include <gtest/gtest.h>

#include <string>

// Case is that of A to Z alone: bytes that differ from a letter's other case by the same bit
// ('@' and '`', '[' and '{') and the bytes of UTF-8 characters match only themselves, in the
// eight-byte steps as in the rest.
TEST(AsciiText, SameNoCaseFoldsTheLettersAToZAlone) {
    const struct {
        std::string A;
        std::string B;
        bool Same;
    } kCases[] = {
        {"", "", true},
        {"FileStatus", "filestatus", true},
        {"SchedulerSetup", "SCHEDULERSETUP", true},
        {"Event:Nightly scan", "Event:Nightly scaN", true}, // differs after the first eight
        {"Event:NightlY", "Event:Nightly", true},
        {"AZ", "az", true},
        {"@", "`", false},
        {"[x]", "{x}", false},
        {"abcdefgh@", "abcdefgh`", false},
        {"caf\xC3\xA9", "CAF\xC3\x89", false}, // é and É
        {"caf\xC3\xA9", "CAF\xC3\xA9", true},
        {"Nightly", "Nightly ", false},
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(SameNoCase(c.A, c.B), c.Same) << c.A << " / " << c.B;
        EXPECT_EQ(SameNoCase(c.B, c.A), c.Same) << c.B << " / " << c.A;
        // The lowered text is a key under which exactly the same names meet.
        EXPECT_EQ(LowerAsciiText(c.A) == LowerAsciiText(c.B), c.Same) << c.A << " / " << c.B;
    }
    EXPECT_TRUE(StartsWithNoCase("-DRIVES=cd", "-drives="));
    EXPECT_FALSE(StartsWithNoCase("-dri", "-drives="));
    EXPECT_FALSE(StartsWithNoCase("`drives", "@DRIVES"));
}

// Texts are compared eight bytes at a time, the last few in one word: a difference is seen,
// or a difference of case only passed over, at every place of a text of any length.
TEST(AsciiText, SameNoCaseSeesEveryPlaceOfAnyLength) {
    const char bytes[] = {'a', 'A',  'z', 'Z',    '@',    '`',   '[',
                          '{', '\0', ' ', '\x80', '\xC1', '\xE1'};
    const auto reference = [](const std::string& a, const std::string& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (LowerAscii(a[i]) != LowerAscii(b[i]))
                return false;
        return true;
    };
    for (std::size_t length = 1; length <= 20; ++length) {
        const std::string text(length, 'q');
        for (std::size_t at = 0; at < length; ++at) {
            for (const char x : bytes) {
                for (const char y : bytes) {
                    std::string a = text, b = text;
                    a[at] = x;
                    b[at] = y;
                    EXPECT_EQ(SameNoCase(a, b), reference(a, b))
                        << length << " at " << at << ": " << int(x) << " / " << int(y);
                }
            }
        }
        EXPECT_FALSE(SameNoCase(text, text + "q"));
    }
}

TEST(AsciiText, TrimTakesTheBlanksAroundAndLeavesLineBreaks) {
    const struct {
        std::string Text;
        std::string Trimmed;
    } kCases[] = {
        {"", ""},
        {" \t\r\v\f", ""},
        {"  Nightly scan \r", "Nightly scan"},
        {"\fa b\v", "a b"},
        {"\nvalue\n", "\nvalue\n"},
        {std::string(" a\0 ", 4), std::string("a\0", 2)},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Trim(c.Text), c.Trimmed) << c.Text;
}

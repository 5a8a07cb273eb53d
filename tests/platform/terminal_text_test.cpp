// What schedule text may show on a terminal or in a log line: ordinary text and well-formed
// UTF-8 as they are, every control character and every stray byte as '?'.

#include "terminal_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(TerminalText, ShowsControlsAndStrayBytesAsQuestionMarks) {
    const struct {
        std::string text;
        std::string oneLine; // LineBreaks::Shown
        std::string kept;    // LineBreaks::Kept
        std::string crLf;    // LineBreaks::CrLf
    } cases[] = {
        {"plain text", "plain text", "plain text", "plain text"},
        {"a\nb", "a?b", "a\nb", "a\r\nb"},
        {"a\r\nb", "a??b", "a\nb", "a\r\nb"},
        {"a\rb", "a?b", "a?b", "a?b"},
        {"tab\there", "tab?here", "tab\there", "tab\there"},
        {"\x1b[31mred\x1b[0m", "?[31mred?[0m", "?[31mred?[0m", "?[31mred?[0m"},
        {"\x1b]0;title\x07x", "?]0;title?x", "?]0;title?x", "?]0;title?x"},
        {std::string("nul\0byte", 8), "nul?byte", "nul?byte", "nul?byte"},
        {"del\x7f", "del?", "del?", "del?"},
        // UTF-8 stays; C1 controls (U+009B is a one-character escape sequence) do not.
        {"Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80", "Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80",
         "Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80", "Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xc2\x9b"
         "2J \xc2\x85next",
         "?2J ?next", "?2J ?next", "?2J ?next"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp", "\xc2\xa0nbsp", "\xc2\xa0nbsp"},
        {"\xff\xfe bad", "?? bad", "?? bad", "?? bad"},
        {"cut \xe2\x82", "cut ??", "cut ??", "cut ??"},
        {"\xc0\xaf overlong", "?? overlong", "?? overlong", "?? overlong"},
        {"\xed\xa0\x80 surrogate", "??? surrogate", "??? surrogate", "??? surrogate"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShownText(c.text), c.oneLine) << c.text;
        EXPECT_EQ(ShownText(c.text, LineBreaks::Kept), c.kept) << c.text;
        EXPECT_EQ(ShownText(c.text, LineBreaks::CrLf), c.crLf) << c.text;
    }
}

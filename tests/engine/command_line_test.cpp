/*
 * Tests the engine's command-line handling. ParseCommandLine turns the words after the program
 * name into switch flags, or into a refusal naming the first unknown word. UsageText lists every
 * switch and the data files under the given folder. CommandLineCopy keeps an upper-cased copy cut
 * to 259 characters, and ReadProcessCommandLine reads the running process's own line. Given folds
 * the flags into letters so each case fits one table row.
 */
#include "command_line.h"

#include <gtest/gtest.h>

namespace {

// The switches as one short text, for compact expectations: the letters of those given.
std::string Given(const CCommandSwitches& s) {
    // The letters always come in the order I R A V D H, whatever the argument order, so "-REMOVE
    // -install" shows as "IR".
    std::string text;
    text += s.Install ? "I" : "";
    text += s.Remove ? "R" : "";
    text += s.AutoStart ? "A" : "";
    text += s.Version ? "V" : "";
    text += s.Demo ? "D" : "";
    text += s.Help ? "H" : "";
    return text;
}

} // namespace

TEST(CommandLine, SwitchesAreWholeWordsInAnyCaseWithADashOrASlash) {
    const struct {
        std::vector<std::string> Arguments;
        const char* Switches; // as Given() shows them
        const char* Refusal;  // empty when the line is taken
    } kCases[] = {
        {{"/usr/bin/qxschnts"}, "", ""},
        {{"qxschnts", "-install"}, "I", ""},
        {{"qxschnts", "/INSTALL"}, "I", ""},
        {{"qxschnts", "--Install", "-AutoStart"}, "IA", ""},
        {{"qxschnts", "-REMOVE", "-install"}, "IR", ""},
        {{"qxschnts", "-autostart", "/!ivn"}, "AV", ""},
        {{"qxschnts", "/!IVN"}, "V", ""},
        {{"qxschnts", "-!ivn"}, "V", ""},
        {{"qxschnts", "-demo"}, "D", ""},
        {{"qxschnts", "--Demo"}, "D", ""},
        {{"qxschnts", "-install", "-DEMO"}, "ID", ""},
        {{"qxschnts", "-h"}, "H", ""},
        {{"qxschnts", "--help"}, "H", ""},
        {{"qxschnts", "/?"}, "H", ""},
        {{"qxschnts", "-install", "-autostart", "-HELP"}, "IAH", ""},
        // The program's own name is never looked at, whatever it holds.
        {{"/opt/my-remove-tools/qxschnts"}, "", ""},
        {{"-remove"}, "", ""},
        // A switch inside another word is no switch; the word is refused as a whole.
        {{"qxschnts", "/tmp/backup-removed"}, "", "unknown switch \"/tmp/backup-removed\""},
        {{"qxschnts", "-Installer"}, "", "unknown switch \"-Installer\""},
        {{"qxschnts", "x/!IvNx"}, "", "unknown switch \"x/!IvNx\""},
        {{"qxschnts", "-demox"}, "", "unknown switch \"-demox\""},
        {{"qxschnts", "---install"}, "", "unknown switch \"---install\""},
        {{"qxschnts", "--version"}, "", "unknown switch \"--version\""},
        {{"qxschnts", "hello"}, "", "unknown switch \"hello\""},
        {{"qxschnts", "install"}, "", "unknown switch \"install\""},
        {{"qxschnts", ""}, "", "unknown switch \"\""},
        {{"qxschnts", "-"}, "", "unknown switch \"-\""},
        // One unknown word refuses the whole line, also after good switches.
        {{"qxschnts", "-remove", "--foo"}, "", "unknown switch \"--foo\""},
    };
    for (const auto& c : kCases) {
        const CCommandLine parsed = ParseCommandLine(c.Arguments);
        // Names the last word, or the program name when it stands alone, to tell failing rows
        // apart.
        const std::string line = c.Arguments.size() > 1 ? c.Arguments.back() : c.Arguments[0];
        EXPECT_EQ(parsed.Refusal, c.Refusal) << line;
        // Switches are compared only for lines that were taken; refused rows do not check their
        // flags.
        if (parsed.Refusal.empty()) {
            EXPECT_EQ(Given(parsed.Switches), c.Switches) << line;
        }
    }
}

TEST(CommandLine, TheUsageNamesEverySwitchAndTheFiles) {
    const std::string usage = UsageText("/srv/win");
    EXPECT_EQ(usage.rfind("Usage: qxschnts ", 0), 0u);
    for (const char* part : {"-install", "-autostart", "-remove", "/!ivn", "-demo", "--help",
                             "/srv/win/qx_sched.sdf", "/srv/win/qx_sched.log"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

TEST(CommandLine, TheKeptCopyIsUpperCasedAndCutTo259Characters) {
    // The 400 'p' characters make the line longer than 259, forcing the cut.
    const std::string line = "/opt/" + std::string(400, 'p') + "/qxschnts -remove /!ivn";
    const std::string copy = CommandLineCopy(line);
    EXPECT_EQ(copy.size(), 259u);
    EXPECT_EQ(copy, UpperCase(line.substr(0, 259)));
    EXPECT_EQ(CommandLineCopy("qx -remove"), "QX -REMOVE");
    // Only ASCII letters change case; "é" is left as it is.
    EXPECT_EQ(UpperCase("aZ09-/!é"), "AZ09-/!é");
}

TEST(CommandLine, ProcessCommandLineJoinsTheWordsWithBlanks) {
    // Reads this test binary's own command line. No NUL may remain, so the words must be joined
    // with other characters.
    const std::string line = ReadProcessCommandLine();
    EXPECT_NE(line.find("qx_engine_tests"), std::string::npos) << line;
    EXPECT_EQ(line.find('\0'), std::string::npos);
}

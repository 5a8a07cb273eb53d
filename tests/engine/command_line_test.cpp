#include "command_line.h"
#include "demo_event.h"

#include <gtest/gtest.h>

TEST(CommandLine, SwitchesAreSubstringsInAnyCaseAnywhere) {
    const struct {
        const char* Line;
        bool Install, Remove, AutoStart, Version;
    } kCases[] = {
        {"/usr/bin/qxschnts", false, false, false, false},
        {"qxschnts -install", true, false, false, false},
        {"qxschnts -remove", false, true, false, false},
        {"qxschnts -REMOVE -Install", true, true, false, false},
        {"qxschnts -install -autostart", true, false, true, false},
        {"qxschnts -AutoStart", false, false, true, false},
        {"qxschnts /!ivn", false, false, false, true},
        {"qxschnts/!IvNx", false, false, false, true},
        {"/opt/my-remove-tools/qxschnts", false, true, false, false},
        {"qxschnts -installer", true, false, false, false},
        {"qxschnts install remove /ivn", false, false, false, false},
    };
    for (const auto& c : kCases) {
        const CCommandSwitches s = FindSwitches(c.Line);
        EXPECT_EQ(s.Install, c.Install) << c.Line;
        EXPECT_EQ(s.Remove, c.Remove) << c.Line;
        EXPECT_EQ(s.AutoStart, c.AutoStart) << c.Line;
        EXPECT_EQ(s.Version, c.Version) << c.Line;
    }
}

TEST(CommandLine, LongLinesKeepA259CharacterCopyButNoSwitchIsLost) {
    const std::string line = "/opt/" + std::string(400, 'p') + "/qxschnts -remove /!ivn";
    const std::string copy = CommandLineCopy(line);
    EXPECT_EQ(copy.size(), 259u);
    EXPECT_EQ(copy, UpperCase(line.substr(0, 259)));
    const CCommandSwitches s = FindSwitches(line);
    EXPECT_TRUE(s.Remove);
    EXPECT_TRUE(s.Version);
    EXPECT_EQ(CommandLineCopy("qx -remove"), "QX -REMOVE");
    EXPECT_EQ(UpperCase("aZ09-/!é"), "AZ09-/!é");
}

TEST(CommandLine, ProcessCommandLineJoinsTheWordsWithBlanks) {
    const std::string line = ReadProcessCommandLine();
    EXPECT_NE(line.find("qx_engine_tests"), std::string::npos) << line;
    EXPECT_EQ(line.find('\0'), std::string::npos);
}

// "-demo" writes into the schedule, so only a whole word asks for it.
TEST(CommandLine, DemoIsAskedForByAWholeWordOnly) {
    const struct {
        std::vector<std::string> Arguments;
        bool Demo;
    } kCases[] = {
        {{"qxschnts", "-demo"}, true},
        {{"qxschnts", "--Demo"}, true},
        {{"qxschnts", "-install", "-DEMO"}, true},
        {{"/opt/x-demo/qxschnts"}, false},
        {{"-demo"}, false}, // the program's own name
        {{"qxschnts", "-demox"}, false},
        {{"qxschnts", "/tmp/a-demo"}, false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(DemoRequested(c.Arguments), c.Demo) << c.Arguments.back();
}

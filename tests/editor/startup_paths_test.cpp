// Choosing the schedule file from the command line.

#include "startup_paths.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Each case runs FindFileArgument and then ChooseSchedulePath, with "/work/here" as the current
// directory and "/win" as the Windows directory. The exists lambda answers only from a fixed set,
// so the exact string "/work/here/Mine.SDF" is the only file present. For that reason "mine.sdf"
// counts as a different file and falls back to "/win".
TEST(StartupPathsTest, TheFileArgumentChoosesTheSchedulePath) {
    const std::set<std::string> existing = {"/work/here/Mine.SDF"};
    auto exists = [&](const std::string& path) { return existing.count(path) != 0; };
    const struct {
        const char* Case;
        std::vector<std::string> Arguments;
        std::string Expected;
    } cases[] = {
        {"no argument: the default file in the Windows directory", {}, "/win/qx_sched.sdf"},
        {"only a switch", {"/!ivn"}, "/win/qx_sched.sdf"},
        {"a bare name not in the current directory", {"Other.sdf"}, "/win/Other.sdf"},
        {"a bare name in the current directory keeps its case",
         {"Mine.SDF"},
         "/work/here/Mine.SDF"},
        {"the same name in other case is another file", {"mine.sdf"}, "/win/mine.sdf"},
        {"an absolute path is used unchanged", {"/data/Team.sdf"}, "/data/Team.sdf"},
        {"a relative path with a directory is used unchanged", {"sub/x.sdf"}, "sub/x.sdf"},
        {"a switch, then two file names: the first counts",
         {"/!IVN", "first.sdf", "second.sdf"},
         "/win/first.sdf"},
        {"a path holding blanks stays one token",
         {"/data/my schedule.sdf"},
         "/data/my schedule.sdf"},
    };
    // SCOPED_TRACE attaches the case's text to any failure, so a failing row is named by its
    // description rather than its position.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        EXPECT_EQ(ChooseSchedulePath(FindFileArgument(c.Arguments), "/work/here", "/win", exists),
                  c.Expected);
    }
}

// By these rows the switch is found in any case and at any argument position, and as a prefix
// ("/!ivnx" counts). It is not found inside another token ("x/!ivn"), and without the "!" ("/ivn")
// it does not count.
TEST(StartupPathsTest, TheAboutSwitchIsFoundInAnyCaseAndPlace) {
    const struct {
        std::vector<std::string> Arguments;
        bool About;
    } cases[] = {
        {{"/!ivn"}, true}, {{"x.sdf", "/!IVN"}, true}, {{"/!ivnx"}, true}, {{"x/!ivn"}, false},
        {{}, false},       {{"/ivn"}, false},
    };
    for (const auto& c : cases) {
        std::string line;
        // The arguments are joined into one line only to label a failing expectation.
        for (const auto& a : c.Arguments)
            line += a + " ";
        EXPECT_EQ(HasAboutSwitch(c.Arguments), c.About) << line;
    }
}

} // namespace

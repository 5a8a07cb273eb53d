// The self-delete script and the PATH edit, on real files and a real sh.

#include "path_list.h"
#include "self_delete_script.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace qx_test;

// Each case gives a semicolon-separated list and a directory; nullopt means no entry matched,
// which tells an untouched list from one emptied to "". Matching ignores case ("c:\\qx" goes for
// "C:\\QX") and takes whole entries only. Empty entries and a trailing separator drop out of the
// result. Only one matching entry goes: ";;C:\\QX;C:\\QX;" first becomes "C:\\QX;C:\\QX" and then
// loses one of them, leaving "C:\\QX".
TEST(PathWithoutDirectory, CutsTheWholeEntryAndTidiesTheSeparators) {
    const struct {
        const char* Path;
        const char* Directory;
        std::optional<std::string> Expected;
    } kCases[] = {
        {"C:\\WINNT;C:\\QX;C:\\DOS", "C:\\QX", "C:\\WINNT;C:\\DOS"},
        {"C:\\QX", "C:\\QX", ""},
        {"C:\\WINNT;C:\\DOS", "C:\\QX", std::nullopt},
        {"c:\\WinNT;c:\\qx;;C:\\Dos;", "C:\\QX", "c:\\WinNT;C:\\Dos"},
        {";;C:\\QX;C:\\QX;", "C:\\QX", "C:\\QX"},
        // Only a whole entry names the directory.
        {"C:\\QXTOOLS;C:\\DOS", "C:\\QX", std::nullopt},
        {"", "C:\\QX", std::nullopt},
    };
    // The streamed path names the failing case, since every case shares one expectation line.
    for (const auto& c : kCases)
        EXPECT_EQ(PathWithoutDirectory(c.Path, c.Directory), c.Expected) << c.Path;
}

class SelfDeleteScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name holds an apostrophe, "$HOME" and double quotes, so the script's
        // quoting is tested by a real sh.
        Directory = Temp.Path / "it's a $HOME \"dir\"";
        fs::create_directories(Directory);
        Program = Directory / "qxuninst";
        WriteText(Program, "program");
        Script = Temp.Path / "DelUS.sh";
    }

    // Returns the status from std::system, which is 0 only when sh ran the script and exited with
    // 0.
    int RunScript() {
        const std::string command = "/bin/sh " + QuoteForShell(Script.string());
        return std::system(command.c_str());
    }

    CTempDirectory Temp;
    fs::path Directory;
    fs::path Program;
    fs::path Script;
};

TEST_F(SelfDeleteScriptTest, DeletesTheProgramTheDirectoryAndItselfWhateverThePathsHold) {
    const std::string text =
        SelfDeleteScriptText(Program.string(), Directory.string(), Script.string(), true);
    // Worked example: inside single quotes the apostrophe is written as '\'' while $HOME and the
    // double quotes stay literal, and errors from rmdir go to /dev/null.
    EXPECT_NE(
        text.find("rmdir -- '" + Temp.Path.string() + "/it'\\''s a $HOME \"dir\"' 2>/dev/null\n"),
        std::string::npos)
        << text;
    ASSERT_EQ(WriteSelfDeleteScript(Script.string(), text), 0);
    // Masked with perms::all, the mode must be owner read, write and execute, with nothing for
    // group or others.
    EXPECT_EQ(fs::status(Script).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(RunScript(), 0);
    EXPECT_FALSE(fs::exists(Program));
    EXPECT_FALSE(fs::exists(Directory));
    EXPECT_FALSE(fs::exists(Script));
    // Temp.Path surviving shows that only the program's own directory was removed, not the one
    // above it that held the script.
    EXPECT_TRUE(fs::exists(Temp.Path));
}

TEST_F(SelfDeleteScriptTest, WithoutDeletingTheDirectoryItsLineIsAComment) {
    const std::string text =
        SelfDeleteScriptText(Program.string(), Directory.string(), Script.string(), false);
    // With the last argument false, the rmdir line begins with "# ", so sh skips it and the
    // directory stays.
    EXPECT_NE(text.find("\n# rmdir -- "), std::string::npos) << text;
    ASSERT_EQ(WriteSelfDeleteScript(Script.string(), text), 0);
    EXPECT_EQ(RunScript(), 0);
    EXPECT_FALSE(fs::exists(Program));
    EXPECT_TRUE(fs::is_directory(Directory));
    EXPECT_FALSE(fs::exists(Script));
}

// A symlink sits where the script goes; the write must replace the link with a regular file
// instead of writing through it into victim.
TEST_F(SelfDeleteScriptTest, APlantedLinkIsReplacedNotFollowed) {
    const fs::path victim = Temp.Path / "victim";
    WriteText(victim, "keep me");
    fs::create_symlink(victim, Script);
    ASSERT_EQ(WriteSelfDeleteScript(Script.string(), "#!/bin/sh\n"), 0);
    EXPECT_EQ(ReadText(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(Script));
    EXPECT_EQ(ReadText(Script), "#!/bin/sh\n");
}

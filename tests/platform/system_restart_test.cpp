#include "system_restart.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

using namespace qx_test;

namespace {

// Environment of the test: PATH holds only a directory with a systemctl stand-in, so the real
// systemctl can never be reached, whatever the code under test does.
class SystemRestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        SavedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        if (const char* root = std::getenv("QX_SYSTEM_ROOT"))
            SavedRoot = root;
        WriteText(Dir.Path / "systemctl",
                  "#!/bin/sh\necho \"$*\" >> \"" + Dir.File("calls") + "\"\nexit 3\n");
        fs::permissions(Dir.Path / "systemctl", fs::perms::owner_all);
        setenv("PATH", Dir.Path.c_str(), 1);
        ReplaceRestartRequest(nullptr);
    }
    void TearDown() override {
        setenv("PATH", SavedPath.c_str(), 1);
        if (SavedRoot)
            setenv("QX_SYSTEM_ROOT", SavedRoot->c_str(), 1);
        else
            unsetenv("QX_SYSTEM_ROOT");
    }

    CTempDirectory Dir;
    std::string SavedPath;
    std::optional<std::string> SavedRoot;
};

int gReplacementCalls = 0;

} // namespace

TEST_F(SystemRestartTest, AsksTheManagerAndGivesItsRefusal) {
    unsetenv("QX_SYSTEM_ROOT");
    EXPECT_EQ(RestartSystem(), 3);
    EXPECT_EQ(ReadText(Dir.Path / "calls"), "reboot\n");
}

TEST_F(SystemRestartTest, ARelocatedSystemTreeIsNeverRestarted) {
    setenv("QX_SYSTEM_ROOT", Dir.Path.c_str(), 1);
    EXPECT_EQ(RestartSystem(), EPERM);
    EXPECT_FALSE(fs::exists(Dir.Path / "calls"));
}

TEST_F(SystemRestartTest, AReplacedRequestTakesThePlaceOfTheManager) {
    unsetenv("QX_SYSTEM_ROOT");
    ReplaceRestartRequest([] { return ++gReplacementCalls, 0; });
    EXPECT_EQ(RestartSystem(), 0);
    EXPECT_EQ(gReplacementCalls, 1);
    EXPECT_FALSE(fs::exists(Dir.Path / "calls"));
    ReplaceRestartRequest(nullptr);
}

/*
 * Checks RestartSystem against a shell script named systemctl that appends its arguments to a
 * "calls" file and exits with 3. Without a replacement, the code runs "systemctl reboot" and
 * returns its exit status. A set QX_SYSTEM_ROOT makes it refuse with EPERM without running
 * anything, and a function given to ReplaceRestartRequest is called instead of systemctl.
 */
#include "system_restart.h"

#include "environment_guard.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

using namespace qx_test;

namespace {

// Environment of the test: PATH holds only a directory with a systemctl stand-in, so the real
// systemctl can never be reached, whatever the code under test does.
class SystemRestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // QX_SYSTEM_ROOT is kept so each test can set or unset it and TearDown puts it back.
        Environment.Keep("QX_SYSTEM_ROOT");
        // The script's exit code 3 is what RestartSystem is expected to pass through, and each
        // call adds one line to "calls".
        WriteText(Dir.Path / "systemctl",
                  "#!/bin/sh\necho \"$*\" >> \"" + Dir.File("calls") + "\"\nexit 3\n");
        // Without the execute bit the script could not run from PATH.
        fs::permissions(Dir.Path / "systemctl", fs::perms::owner_all);
        Environment.Set("PATH", Dir.Path.string());
        // Clears any replacement a previous test left, so systemctl is reached by default.
        ReplaceRestartRequest(nullptr);
    }
    void TearDown() override { Environment.Restore(); }

    CTempDirectory Dir;
    CEnvironmentGuard Environment;
};

// Counts calls to the replacement; the lambda cannot capture, so it uses a global.
int gReplacementCalls = 0;

} // namespace

TEST_F(SystemRestartTest, AsksTheManagerAndGivesItsRefusal) {
    unsetenv("QX_SYSTEM_ROOT");
    EXPECT_EQ(RestartSystem(), 3);
    EXPECT_EQ(ReadText(Dir.Path / "calls"), "reboot\n");
}

TEST_F(SystemRestartTest, ARelocatedSystemTreeIsNeverRestarted) {
    setenv("QX_SYSTEM_ROOT", Dir.Path.c_str(), 1);
    // The EPERM refusal comes before systemctl would be looked up, so no "calls" file is ever
    // created.
    EXPECT_EQ(RestartSystem(), EPERM);
    EXPECT_FALSE(fs::exists(Dir.Path / "calls"));
}

TEST_F(SystemRestartTest, AReplacedRequestTakesThePlaceOfTheManager) {
    unsetenv("QX_SYSTEM_ROOT");
    // The comma expression increments the counter and then returns 0, which RestartSystem must
    // return unchanged.
    ReplaceRestartRequest([] { return ++gReplacementCalls, 0; });
    EXPECT_EQ(RestartSystem(), 0);
    EXPECT_EQ(gReplacementCalls, 1);
    EXPECT_FALSE(fs::exists(Dir.Path / "calls"));
    // Resets the replacement so it does not outlive this test.
    ReplaceRestartRequest(nullptr);
}

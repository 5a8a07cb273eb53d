/*
 * Checks the service manager unit text that ServiceUnitText builds from a CServiceUnitDescription.
 * It covers the fixed restart and notify settings, path quoting with the manager's escapes, and
 * refusal of any field that could smuggle in a line of its own. It also checks UnitProgram, which
 * reads the program back out of a unit's first ExecStart. The remaining tests cover where units
 * are written, chosen from QX_UNIT_DIR, QX_SYSTEM_ROOT, XDG_CONFIG_HOME and the effective user,
 * and that WriteServiceUnitFile replaces a file whole with mode 0644.
 */
#include "service_units.h"

#include "environment_guard.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qx_test::ReadText;

} // namespace

TEST(ServiceUnitText, NotifyUnitWithTheQuotedProgramPath) {
    CServiceUnitDescription description;
    description.Description = "Quorvex Scheduler";
    description.ExecutablePath = "/opt/quorvex/bin/qxschnts";
    description.Environment = {"QX_WINDIR=/srv/q"};
    description.WantedBy = "multi-user.target";
    description.Documentation = "man:qxschnts(8)";
    description.After = {"remote-fs.target", "nss-user-lookup.target"};
    // The Environment entry is quoted like the program, and the start limits, restart policy and
    // KillMode are written for every description, not taken from it.
    EXPECT_EQ(ServiceUnitText(description), "[Unit]\n"
                                            "Description=Quorvex Scheduler\n"
                                            "Documentation=man:qxschnts(8)\n"
                                            "After=remote-fs.target nss-user-lookup.target\n"
                                            "StartLimitIntervalSec=60\n"
                                            "StartLimitBurst=5\n"
                                            "\n"
                                            "[Service]\n"
                                            "Type=notify\n"
                                            "NotifyAccess=main\n"
                                            "ExecStart=\"/opt/quorvex/bin/qxschnts\"\n"
                                            "KillMode=process\n"
                                            "Restart=on-failure\n"
                                            "RestartSec=2\n"
                                            "Environment=\"QX_WINDIR=/srv/q\"\n"
                                            "\n"
                                            "[Install]\n"
                                            "WantedBy=multi-user.target\n");
    // A user's unit orders after nothing and names no manual when none is given.
    description.After.clear();
    // With After and Documentation empty, their lines are left out entirely rather than written
    // with an empty value.
    description.Documentation.clear();
    const std::string text = ServiceUnitText(description);
    EXPECT_EQ(text.find("After="), std::string::npos) << text;
    EXPECT_EQ(text.find("Documentation="), std::string::npos) << text;
}

TEST(ServiceUnitText, PathsAreEscapedForTheManagersSyntax) {
    const struct {
        const char* Path;
        const char* ExecStart;
    } kCases[] = {
        {"/opt/my programs/qxschnts", "ExecStart=\"/opt/my programs/qxschnts\"\n"},
        {"/opt/100%/qxschnts", "ExecStart=\"/opt/100%%/qxschnts\"\n"},
        {"/opt/$HOME/qx", "ExecStart=\"/opt/$$HOME/qx\"\n"},
        {"/opt/a\"b\\c/qx", "ExecStart=\"/opt/a\\\"b\\\\c/qx\"\n"},
    };
    // Each path is wrapped in double quotes. '%' and '$' are doubled, and '"' and '\' get a
    // backslash, so "/opt/a\"b\\c/qx" becomes "/opt/a\\\"b\\\\c/qx" inside the quotes. UnitProgram
    // must undo exactly this.
    for (const auto& c : kCases) {
        CServiceUnitDescription description;
        description.Description = "Quorvex Scheduler";
        description.ExecutablePath = c.Path;
        const std::string text = ServiceUnitText(description);
        EXPECT_NE(text.find(c.ExecStart), std::string::npos) << c.Path;
        // Read back, the unit starts the same program.
        EXPECT_EQ(UnitProgram(text), c.Path);
    }
}

// UnitProgram takes only a line that starts with the exact key ExecStart. It drops a leading '-',
// ends an unquoted word at the first space, and keeps spaces inside quotes. The first ExecStart
// wins. With no such line, as in the Description and ExecStartPre case, the result is empty.
TEST(ServiceUnits, UnitProgramIsTheFirstWordOfExecStart) {
    const struct {
        const char* Unit;
        const char* Program;
    } kCases[] = {
        {"[Service]\nExecStart=/usr/bin/qxschnts\n", "/usr/bin/qxschnts"},
        {"[Service]\nExecStart=-/usr/bin/qxschnts -x $OPTS\n", "/usr/bin/qxschnts"},
        {"ExecStart=\"/opt/my programs/q\" -f\nExecStart=/other", "/opt/my programs/q"},
        {"Description=ExecStart=/not/this\nExecStartPre=/bin/true\n", ""},
        {"", ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(UnitProgram(c.Unit), c.Program) << c.Unit;
}

// A line break in any field, an environment entry without '=', an empty program path or a target
// name with a space all make ServiceUnitText return an empty string rather than a partial unit.
TEST(ServiceUnitText, RefusesWhatCouldForgeAUnitLine) {
    const CServiceUnitDescription kCases[] = {
        {"Quorvex", "/opt/q\nExecStartPre=/bin/evil", {}, "", "", {}},
        {"Quorvex\n[Service]", "/opt/q", {}, "", "", {}},
        {"Quorvex", "/opt/q", {"QX_WINDIR=/a\nb"}, "", "", {}},
        {"Quorvex", "/opt/q", {"NO_ASSIGNMENT"}, "", "", {}},
        {"Quorvex", "", {}, "", "", {}},
        {"Quorvex", "/opt/q", {}, "", "man:q(8)\nExecStartPre=/bin/evil", {}},
        {"Quorvex", "/opt/q", {}, "", "", {"a.target\nExecStartPre=/bin/evil"}},
        {"Quorvex", "/opt/q", {}, "", "", {"two words.target"}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ServiceUnitText(c), "") << c.Description << " / " << c.ExecutablePath;
}

// The QX_UNIT_DIR override is used with its trailing slash removed, and the unit file is the
// directory plus name and ".service".
TEST(ServiceUnits, DirectoryFollowsTheOverrideAndTheUser) {
    qx_test::CEnvironmentGuard environment;
    environment.Set("QX_UNIT_DIR", "/tmp/qx_units/");
    EXPECT_EQ(ServiceUnitDirectory(), "/tmp/qx_units");
    EXPECT_EQ(ServiceUnitPath("ZandrelScheduler"), "/tmp/qx_units/ZandrelScheduler.service");
    environment.Unset("QX_UNIT_DIR");
    // Without the override, root gets the system unit directory under QX_SYSTEM_ROOT, and any
    // other user gets the user unit directory under XDG_CONFIG_HOME.
    environment.Set("QX_SYSTEM_ROOT", "/tmp/qx_root");
    environment.Set("XDG_CONFIG_HOME", "/tmp/qx_config");
    EXPECT_EQ(ServiceUnitDirectory(),
              geteuid() == 0 ? "/tmp/qx_root/etc/systemd/system" : "/tmp/qx_config/systemd/user");
    EXPECT_FALSE(IsServiceManagerRunning()) << "no run/systemd/system under the root";
}

TEST(ServiceUnits, WriteReplacesTheFileWhole) {
    const qx_test::CTempDirectory work;
    const std::string dir = work.Path.string();
    const std::string path = dir + "/sub/ZandrelScheduler.service";
    // The first write must create the missing "sub" directory, and the second must leave only
    // "second\n", not appended text.
    EXPECT_EQ(WriteServiceUnitFile(path, "first\n"), 0);
    EXPECT_EQ(WriteServiceUnitFile(path, "second\n"), 0);
    EXPECT_EQ(ReadText(path), "second\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mode is checked as exactly 0644 regardless of the test's umask.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // A path under /proc cannot be created, so the call returns a nonzero error instead of 0.
    EXPECT_NE(WriteServiceUnitFile("/proc/no/such/unit.service", "x"), 0);
}

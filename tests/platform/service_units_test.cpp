#include "service_units.h"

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
    const std::string text = ServiceUnitText(description);
    for (const char* line :
         {"Description=Quorvex Scheduler\n", "Type=notify\n",
          "ExecStart=\"/opt/quorvex/bin/qxschnts\"\n", "KillMode=process\n",
          "Environment=\"QX_WINDIR=/srv/q\"\n", "[Install]\nWantedBy=multi-user.target\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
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
    for (const auto& c : kCases) {
        CServiceUnitDescription description{"Quorvex Scheduler", c.Path, {}, ""};
        EXPECT_NE(ServiceUnitText(description).find(c.ExecStart), std::string::npos) << c.Path;
    }
}

TEST(ServiceUnitText, RefusesWhatCouldForgeAUnitLine) {
    const CServiceUnitDescription kCases[] = {
        {"Quorvex", "/opt/q\nExecStartPre=/bin/evil", {}, ""},
        {"Quorvex\n[Service]", "/opt/q", {}, ""},
        {"Quorvex", "/opt/q", {"QX_WINDIR=/a\nb"}, ""},
        {"Quorvex", "/opt/q", {"NO_ASSIGNMENT"}, ""},
        {"Quorvex", "", {}, ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ServiceUnitText(c), "") << c.Description << " / " << c.ExecutablePath;
}

TEST(ServiceUnits, DirectoryFollowsTheOverrideAndTheUser) {
    setenv("QX_UNIT_DIR", "/tmp/qx_units/", 1);
    EXPECT_EQ(ServiceUnitDirectory(), "/tmp/qx_units");
    EXPECT_EQ(ServiceUnitPath("ZandrelScheduler"), "/tmp/qx_units/ZandrelScheduler.service");
    unsetenv("QX_UNIT_DIR");
    const char* oldRoot = std::getenv("QX_SYSTEM_ROOT");
    const std::string savedRoot = oldRoot ? oldRoot : "";
    setenv("QX_SYSTEM_ROOT", "/tmp/qx_root", 1);
    setenv("XDG_CONFIG_HOME", "/tmp/qx_config", 1);
    EXPECT_EQ(ServiceUnitDirectory(),
              geteuid() == 0 ? "/tmp/qx_root/etc/systemd/system" : "/tmp/qx_config/systemd/user");
    EXPECT_FALSE(IsServiceManagerRunning()) << "no run/systemd/system under the root";
    unsetenv("XDG_CONFIG_HOME");
    if (oldRoot)
        setenv("QX_SYSTEM_ROOT", savedRoot.c_str(), 1);
    else
        unsetenv("QX_SYSTEM_ROOT");
}

TEST(ServiceUnits, WriteReplacesTheFileWhole) {
    char pattern[] = "/tmp/qx_unitfile_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string path = dir + "/sub/ZandrelScheduler.service";
    EXPECT_EQ(WriteServiceUnitFile(path, "first\n"), 0);
    EXPECT_EQ(WriteServiceUnitFile(path, "second\n"), 0);
    EXPECT_EQ(ReadText(path), "second\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_NE(WriteServiceUnitFile("/proc/no/such/unit.service", "x"), 0);
    unlink(path.c_str());
    rmdir((dir + "/sub").c_str());
    rmdir(dir.c_str());
}

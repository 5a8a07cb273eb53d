// The real qxschnts as a process: its switches, install and remove against a stand-in
// systemctl, its status notifications and controls as a service, its system log entries,
// the console run and its end, and the self-test of its program file. Every location is a
// temporary directory; the real system is never touched.

#include "clock.h"
#include "companion_files.h"
#include "program_digest.h"
#include "program_stamp.h"
#include "registry_store.h"
#include "schedule_check.h"
#include "schedule_file.h"
#include "service.h"
#include "suite_files.h"

#include "datagram_sink.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The programs under test lie beside this test program, wherever it was built or copied to.
const std::string kEngine = ProgramDirectory() + "/qxschnts";
const std::string kLibrary = ProgramDirectory() + "/libqx_schui.so";
constexpr const char* kName = "Quorvex Scheduler";

using qx_test::CDatagramSink;
using qx_test::CTempDirectory;
using qx_test::ReadText;
using qx_test::WaitForTextInFile;
using qx_test::WriteText;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A started engine: its standard output and error go to files; waited for through a pidfd.
class CEngineProcess {
public:
    CEngineProcess(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, const fs::path& outputDir)
        : Output(outputDir / "stdout"), Errors(outputDir / "stderr") {
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = environment;
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, Errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&Pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (Pid > 0)
            PidFd = static_cast<int>(syscall(SYS_pidfd_open, Pid, 0));
    }
    ~CEngineProcess() {
        if (Pid > 0 && !Reaped) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        if (PidFd >= 0)
            close(PidFd);
    }
    CEngineProcess(const CEngineProcess&) = delete;
    CEngineProcess& operator=(const CEngineProcess&) = delete;

    void Signal(int signalNumber) { kill(Pid, signalNumber); }

    // The exit code once the process has ended, -1 when it ended by a signal, -2 when it
    // did not end within `timeoutMs`.
    int Wait(int timeoutMs = 20000) {
        pollfd p{PidFd, POLLIN, 0};
        if (PidFd < 0 || poll(&p, 1, timeoutMs) != 1)
            return -2;
        int status = 0;
        waitpid(Pid, &status, 0);
        Reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stdout() const { return ReadText(Output); }
    std::string Stderr() const { return ReadText(Errors); }

private:
    fs::path Output;
    fs::path Errors;
    pid_t Pid = -1;
    int PidFd = -1;
    bool Reaped = false;
};

// A stand-in for systemctl: records every call, keeps the unit's active state in a file.
// "is-active" prints the state as systemctl does: the next line of the file "states" while it
// has one (a service passing through its states), else active or inactive.
constexpr const char* kSystemctlStandIn = R"(#!/bin/sh
echo "$*" >> "$QX_TEST_STATE/systemctl.calls"
case " $* " in
*" is-active "*)
    if [ -s "$QX_TEST_STATE/states" ]; then
        state=$(head -n 1 "$QX_TEST_STATE/states")
        sed -i 1d "$QX_TEST_STATE/states"
    elif [ -e "$QX_TEST_STATE/active" ]; then state=active
    else state=inactive
    fi
    echo "$state"
    [ "$state" = active ] && exit 0; exit 3 ;;
*" is-enabled "*)
    if [ -e "$QX_TEST_STATE/enabled" ]; then echo enabled; exit 0; fi
    echo disabled; exit 1 ;;
*" enable "*) touch "$QX_TEST_STATE/enabled" ;;
*" disable "*) rm -f "$QX_TEST_STATE/enabled" ;;
*" stop "*) rm -f "$QX_TEST_STATE/active" ;;
*" start "*) [ -e "$QX_TEST_STATE/fail-start" ] && exit 1; touch "$QX_TEST_STATE/active" ;;
*" daemon-reload "*) [ -e "$QX_TEST_STATE/fail-reload" ] && exit 1 ;;
esac
exit 0
)";

class EngineProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Dir.empty());
        for (const char* sub : {"win", "root", "units", "stand-ins", "state", "home", "out"})
            fs::create_directories(Dir / sub);
        WriteText(Dir / "stand-ins/systemctl", kSystemctlStandIn);
        fs::permissions(Dir / "stand-ins/systemctl", fs::perms::owner_all);
        SearchPath = (Dir / "stand-ins").string() + ":/usr/bin:/bin";
        Syslog = std::make_unique<CDatagramSink>((Dir / "syslog.sock").string());
        ASSERT_TRUE(Syslog->IsValid());
    }
    void TearDown() override { Syslog.reset(); }

    void WithServiceManager() { fs::create_directories(Dir / "root/run/systemd/system"); }

    // Lets another user reach the test's directory, write to its system log and run a copy of
    // the engine and its resource library from Dir/bin.
    void RunnableByAnotherUser() {
        fs::permissions(Dir, fs::perms(0755));
        fs::permissions(Syslog->Path, fs::perms::all);
        fs::create_directories(Dir / "bin");
        for (const std::string& file : {kEngine, kLibrary}) {
            const fs::path copy = Dir / "bin" / fs::path(file).filename();
            fs::copy_file(file, copy);
            fs::permissions(copy, fs::perms(0755));
        }
        fs::permissions(Dir / "bin", fs::perms(0755));
    }

    std::vector<std::string> Environment(const std::string& notifySocket = {}) const {
        std::vector<std::string> env{
            "PATH=" + SearchPath,
            "HOME=" + (Dir / "home").string(),
            "XDG_CONFIG_HOME=" + (Dir / "home/config").string(),
            "XDG_DATA_HOME=" + (Dir / "home/data").string(),
            "QX_WINDIR=" + (Dir / "win").string(),
            "QX_SYSTEM_ROOT=" + (Dir / "root").string(),
            "QX_UNIT_DIR=" + (Dir / "units").string(),
            "QX_SYSLOG_SOCKET=" + (Dir / "syslog.sock").string(),
            "QX_TEST_STATE=" + (Dir / "state").string(),
        };
        if (!notifySocket.empty())
            env.push_back("NOTIFY_SOCKET=" + notifySocket);
        if (!MoveUnitDirectory)
            std::erase_if(
                env, [](const std::string& entry) { return entry.starts_with("QX_UNIT_DIR="); });
        return env;
    }

    std::unique_ptr<CEngineProcess> Start(const std::vector<std::string>& arguments,
                                          const std::string& notifySocket = {},
                                          const std::string& program = kEngine) {
        return std::make_unique<CEngineProcess>(program, arguments, Environment(notifySocket),
                                                Dir / "out");
    }

    // Runs the engine to its end, which must come with `status`; its standard error.
    std::string RunToEnd(const std::vector<std::string>& arguments,
                         const std::string& program = kEngine, int status = 0) {
        auto engine = Start(arguments, {}, program);
        EXPECT_EQ(engine->Wait(), status) << (arguments.empty() ? "" : arguments[0]);
        return engine->Stderr();
    }

    // The words before the engine's own that run a copy of it as the user "nobody", with
    // setpriv: everything it needs is made reachable for that user. Empty without root or
    // setpriv.
    std::vector<std::string> AsNobody() {
        if (geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
            return {};
        fs::create_directories(Dir / "home/config");
        // The test's directory itself stays writable by root alone: root walks through it to
        // its system tree and refuses a directory on the way that others could write.
        fs::permissions(Dir, fs::perms(0755));
        for (const fs::path& path : {Dir / "stand-ins", Dir / "stand-ins/systemctl", Dir / "state",
                                     fs::path(Syslog->Path)})
            fs::permissions(path, fs::perms::all);
        // Its home is its own, as a user's home is: files are replaced in it only through
        // directories that nobody else can change.
        for (const fs::path& path : {Dir / "home", Dir / "home/config"}) {
            if (::chown(path.c_str(), 65534, 65534) != 0)
                return {};
            fs::permissions(path, fs::perms(0755));
        }
        // The build may lie where only root may enter (a checkout under /root), so it runs
        // copies in a directory it can read.
        fs::create_directories(Dir / "bin");
        for (const std::string& file : {kEngine, kLibrary}) {
            const fs::path copy = Dir / "bin" / fs::path(file).filename();
            if (!fs::exists(copy))
                fs::copy_file(file, copy);
            fs::permissions(copy, fs::perms(0755));
        }
        fs::permissions(Dir / "bin", fs::perms(0755));
        return {"--reuid=65534", "--regid=65534", "--clear-groups",
                (Dir / "bin/qxschnts").string()};
    }

    std::vector<std::string> TakeSystemctlCalls() {
        const fs::path calls = Dir / "state/systemctl.calls";
        const std::vector<std::string> lines = Lines(ReadText(calls));
        fs::remove(calls);
        return lines;
    }

    fs::path UnitFile() const { return Dir / "units/ZandrelScheduler.service"; }

    CTempDirectory Directory;
    fs::path Dir = Directory.Path;
    std::string SearchPath;
    bool MoveUnitDirectory = true;
    std::unique_ptr<CDatagramSink> Syslog;
};

// The example blocks (.EX to .EE) of a manual page that hold an event section, as a reader
// of the rendered page sees them. Only the escapes a schedule file needs may appear there
// ("\-" a minus sign, "\e" a backslash, "\&" nothing); a bare "-" would show as a hyphen
// and could not be copied into a file. A block that breaks this fails the test.
std::vector<std::string> ExampleEvents(const fs::path& page) {
    std::vector<std::string> blocks;
    std::string block;
    bool inExample = false;
    for (const std::string& line : Lines(ReadText(page))) {
        if (line == ".EX") {
            inExample = true;
            block.clear();
        } else if (line == ".EE") {
            inExample = false;
            if (block.find("[Event:") != std::string::npos)
                blocks.push_back(block);
        } else if (inExample) {
            std::string text;
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (line[i] == '-')
                    ADD_FAILURE() << page << ": a bare '-' in an example: " << line;
                if (line[i] != '\\') {
                    text += line[i];
                    continue;
                }
                const char escape = i + 1 < line.size() ? line[++i] : '\0';
                if (escape == '-')
                    text += '-';
                else if (escape == 'e')
                    text += '\\';
                else if (escape != '&')
                    ADD_FAILURE() << page << ": an escape a reader cannot copy: " << line;
            }
            block += text + "\n";
        }
    }
    return blocks;
}

// The README's example schedule: its fenced "ini" blocks that hold an event section.
std::vector<std::string> ReadmeExampleEvents(const fs::path& readme) {
    std::vector<std::string> blocks;
    std::string block;
    bool inExample = false;
    for (const std::string& line : Lines(ReadText(readme))) {
        if (!inExample && line == "```ini") {
            inExample = true;
            block.clear();
        } else if (inExample && line == "```") {
            inExample = false;
            if (block.find("[Event:") != std::string::npos)
                blocks.push_back(block);
        } else if (inExample) {
            block += line + "\n";
        }
    }
    return blocks;
}

std::string Message(const char* format) {
    std::string text = format;
    return text.replace(text.find("%s"), 2, kName);
}

} // namespace

TEST_F(EngineProgramTest, VersionSwitchInAnyCasePrintsTheTwoLinesAndTouchesNothing) {
    for (const char* argument : {"/!IVN", "/!ivn", "-!IvN"}) {
        auto engine = Start({argument});
        EXPECT_EQ(engine->Wait(), 0) << argument;
        EXPECT_EQ(engine->Stdout(), "Tooolkit Version: 1.07\nFile Version    : 1.07.4\n")
            << argument;
        EXPECT_FALSE(fs::exists(Dir / "win/qx_sched.sdf")) << argument;
    }
}

TEST_F(EngineProgramTest, InstallAndRemoveTheServiceUnit) {
    WithServiceManager();
    const std::string unit = "ZandrelScheduler.service";
    const struct {
        const char* What;
        std::vector<std::string> Arguments;
        bool ActiveBefore;
        std::vector<std::string> Messages;
        std::vector<std::string> Calls;
        bool UnitAfter;
    } kSteps[] = {
        {"first install",
         {"-install"},
         false,
         {Message("Service \"%s\" not currently installed"),
          Message("Service \"%s\" installed OK")},
         {"--quiet daemon-reload"},
         true},
        {"install over it, automatic start",
         {"-INSTALL", "-AutoStart"},
         false,
         {Message("Service \"%s\" deleted OK"), Message("Service \"%s\" installed OK"),
          Message("Service \"%s\" started OK")},
         {"is-active " + unit, "--quiet disable " + unit, "--quiet daemon-reload",
          "--quiet daemon-reload", "--quiet enable " + unit, "--quiet start " + unit},
         true},
        {"remove and install together only remove, stopping the running service",
         {"-remove", "-install"},
         true,
         {Message("Service \"%s\" deleted OK")},
         {"is-active " + unit, "--quiet stop " + unit, "is-active " + unit,
          "--quiet disable " + unit, "--quiet daemon-reload"},
         false},
        {"remove what is not there",
         {"-remove"},
         false,
         {Message("Service \"%s\" not currently installed")},
         {},
         false},
        {"autostart alone changes nothing visible", {"-autostart", "/!ivn"}, false, {}, {}, false},
    };
    for (const auto& step : kSteps) {
        if (step.ActiveBefore)
            WriteText(Dir / "state/active", "");
        EXPECT_EQ(Lines(RunToEnd(step.Arguments)), step.Messages) << step.What;
        EXPECT_EQ(TakeSystemctlCalls(), step.Calls) << step.What;
        EXPECT_EQ(fs::exists(UnitFile()), step.UnitAfter) << step.What;
        if (step.UnitAfter) {
            const std::string text = ReadText(UnitFile());
            for (const std::string& line : std::vector<std::string>{
                     "Type=notify\n", "KillMode=process\n", "ExecStart=\"" + kEngine + "\"\n",
                     "Documentation=man:qxschnts(8)\n",
                     "After=remote-fs.target nss-user-lookup.target\n", "Restart=on-failure\n",
                     "Environment=\"QX_WINDIR=" + (Dir / "win").string() + "\"\n"})
                EXPECT_NE(text.find(line), std::string::npos) << step.What << ": " << line;
        }
    }
}

TEST_F(EngineProgramTest, RemoveStopsAServiceInAnyStateButStoppedAndWaitsTillItIs) {
    WithServiceManager();
    const std::string unit = "ZandrelScheduler.service";
    const struct {
        const char* What;
        const char* States; // what is-active reports, call by call
        bool Stop;          // a stop is asked for
        int Polls;          // is-active calls in all
    } kCases[] = {
        {"starting", "activating\nactivating\nactive\ndeactivating\ninactive\n", true, 5},
        {"already stopping", "deactivating\ndeactivating\nfailed\n", true, 3},
        {"reloading", "reloading\ninactive\n", true, 2},
        {"failed", "failed\n", false, 1},
        {"inactive", "inactive\n", false, 1},
    };
    for (const auto& c : kCases) {
        RunToEnd({"-install"});
        TakeSystemctlCalls();
        WriteText(Dir / "state/states", c.States);
        EXPECT_EQ(Lines(RunToEnd({"-remove"})),
                  std::vector<std::string>{Message("Service \"%s\" deleted OK")})
            << c.What;
        std::vector<std::string> expected;
        if (c.Stop)
            expected.push_back("stop " + unit);
        expected.insert(expected.end(), c.Polls - 1, "is-active " + unit);
        expected.insert(expected.begin(), "is-active " + unit);
        expected.insert(expected.end(), {"disable " + unit, "daemon-reload"});
        std::vector<std::string> calls = TakeSystemctlCalls();
        for (std::string& call : calls)
            if (call.starts_with("--quiet "))
                call.erase(0, 8);
        EXPECT_EQ(calls, expected) << c.What;
        // The unit file goes only once the service has stopped: every state was asked for.
        EXPECT_EQ(ReadText(Dir / "state/states"), "") << c.What;
        EXPECT_FALSE(fs::exists(UnitFile())) << c.What;
    }
}

TEST_F(EngineProgramTest, AnOrdinaryUserInstallsAUnitOfTheirOwnManager) {
    if (AsNobody().empty())
        GTEST_SKIP() << "needs root and setpriv to run the engine as another user";
    WithServiceManager();
    MoveUnitDirectory = false;
    const std::vector<std::string> asNobody = AsNobody();
    const std::string unit = "ZandrelScheduler.service";
    const fs::path userUnit = Dir / "home/config/systemd/user" / unit;

    std::vector<std::string> install = asNobody;
    install.push_back("-install");
    EXPECT_EQ(Lines(RunToEnd(install, "/usr/bin/setpriv")),
              (std::vector<std::string>{Message("Service \"%s\" not currently installed"),
                                        Message("Service \"%s\" installed OK")}));
    EXPECT_EQ(TakeSystemctlCalls(), std::vector<std::string>{"--quiet --user daemon-reload"});
    ASSERT_TRUE(fs::exists(userUnit));
    EXPECT_NE(ReadText(userUnit).find("WantedBy=default.target\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(Dir / "root/etc/systemd/system" / unit));

    std::vector<std::string> remove = asNobody;
    remove.push_back("-remove");
    EXPECT_EQ(Lines(RunToEnd(remove, "/usr/bin/setpriv")),
              std::vector<std::string>{Message("Service \"%s\" deleted OK")});
    EXPECT_EQ(TakeSystemctlCalls(), (std::vector<std::string>{"--user is-active " + unit,
                                                              "--quiet --user disable " + unit,
                                                              "--quiet --user daemon-reload"}));
    EXPECT_FALSE(fs::exists(userUnit));
}

TEST_F(EngineProgramTest, AServiceThatCannotStartIsSaidSo) {
    WithServiceManager();
    WriteText(Dir / "state/fail-start", "");
    EXPECT_EQ(Lines(RunToEnd({"-install", "-autostart"}, kEngine, 1)),
              (std::vector<std::string>{Message("Service \"%s\" not currently installed"),
                                        Message("Service \"%s\" installed OK"),
                                        Message("Service %s could not be started")}));
}

TEST_F(EngineProgramTest, AFailedInstallSaysWhatFailed) {
    WithServiceManager();
    WriteText(Dir / "state/fail-reload", "");
    EXPECT_EQ(Lines(RunToEnd({"-install"}, kEngine, 1)),
              (std::vector<std::string>{
                  Message("Service \"%s\" not currently installed"),
                  Message("Service \"%s\" failed to install (error 1): systemctl daemon-reload "
                          "ended with status 1")}));
}

TEST_F(EngineProgramTest, AManagerThatCannotBeReachedEndsEveryRunSilently) {
    // A service manager runs, but no systemctl can be found to talk to it.
    WithServiceManager();
    fs::remove(Dir / "stand-ins/systemctl");
    SearchPath = (Dir / "stand-ins").string();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"/!ivn"}, std::vector<std::string>{}}) {
        auto engine = Start(arguments);
        EXPECT_EQ(engine->Wait(), 0);
        EXPECT_EQ(engine->Stdout(), "");
        EXPECT_EQ(engine->Stderr(), "");
    }
    // An install or remove did not happen: it says so and fails.
    EXPECT_EQ(RunToEnd({"-install"}, kEngine, 1),
              Message("Service \"%s\" failed to install (error 2): systemctl cannot be found\n"));
    EXPECT_EQ(RunToEnd({"-remove"}, kEngine, 1),
              Message("Service \"%s\" failed to delete (error 2): systemctl cannot be found\n"));
    EXPECT_EQ(Syslog->Next(0), "<none>");
    EXPECT_FALSE(fs::exists(UnitFile()));
}

TEST_F(EngineProgramTest, WithoutServiceManagerTheRunServicesValueStandsIn) {
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";
    const std::string hive = (Dir / "root/etc/quorvex/local_machine.reg").string();
    const std::string notInstalled = Message("Service \"%s\" not currently installed");
    EXPECT_EQ(
        Lines(RunToEnd({"-install"})),
        (std::vector<std::string>{notInstalled, "Registry entries set OK",
                                  "No service manager runs here, so nothing starts " + kEngine +
                                      " at boot: start it from the system's start-up "
                                      "(see qxschnts(8))."}));
    std::string data;
    EXPECT_EQ(CRegistryStore(hive).QueryString(key, kName, data), RegistryError::Success);
    EXPECT_EQ(data, kEngine);
    EXPECT_EQ(Lines(RunToEnd({"-install"}))[0], "Registry entry deleted OK");

    EXPECT_EQ(Lines(RunToEnd({"-remove"})),
              (std::vector<std::string>{"Registry entry deleted OK"}));
    EXPECT_EQ(CRegistryStore(hive).QueryString(key, kName, data), RegistryError::NotFound);
    EXPECT_EQ(Lines(RunToEnd({"-remove"})), std::vector<std::string>{notInstalled});
    EXPECT_TRUE(TakeSystemctlCalls().empty());
}

// Without a service manager only root may record the engine: anyone else hears once what
// failed and what to do, and the exit status says it failed; removing what is not there is
// no failure.
TEST_F(EngineProgramTest, WithoutServiceManagerAnOrdinaryUserIsToldToAskRoot) {
    const std::vector<std::string> asNobody = AsNobody();
    if (asNobody.empty())
        GTEST_SKIP() << "needs root and setpriv to run the engine as another user";
    const auto asNobodyWith = [&](const char* word) {
        std::vector<std::string> arguments = asNobody;
        arguments.push_back(word);
        return arguments;
    };
    const std::string hive = (Dir / "root/etc/quorvex/local_machine.reg").string();
    // Refused at the store's directory (no store yet: error 5, access denied) or at the
    // rewrite of the store root made (error 29, the file could not be written).
    const auto denied = [&](const char* failed, const char* word, const char* error) {
        return std::vector<std::string>{
            Message("Service \"%s\" ") + failed + " (error " + error + "): " + hive + ": " +
            (error == std::string("5") ? "access denied"
                                       : "the registry file could not be written") +
            "; with no service manager running the engine is recorded there, which only root "
            "may do: run \"qxschnts " +
            word + "\" as root"};
    };
    const std::string notInstalled = Message("Service \"%s\" not currently installed");
    struct CStep {
        const char* What;
        bool AsRoot;
        const char* Word;
        int ExitCode;
        std::vector<std::string> Messages;
    };
    const std::vector<CStep> kSteps = {
        {"install, no store yet", false, "-install", 1,
         denied("failed to install", "-install", "5")},
        {"remove, nothing there", false, "-remove", 0, {notInstalled}},
        {"root installs", true, "-install", 0, {}},
        {"remove what root installed", false, "-remove", 1,
         denied("failed to delete", "-remove", "29")},
        {"install over what root installed", false, "-install", 1,
         denied("failed to install", "-install", "29")},
        {"root removes", true, "-remove", 0, {"Registry entry deleted OK"}},
        {"a second remove", true, "-remove", 0, {notInstalled}},
    };
    for (const CStep& step : kSteps) {
        const std::string said =
            step.AsRoot ? RunToEnd({step.Word}, kEngine, step.ExitCode)
                        : RunToEnd(asNobodyWith(step.Word), "/usr/bin/setpriv", step.ExitCode);
        if (!step.Messages.empty()) {
            EXPECT_EQ(Lines(said), step.Messages) << step.What;
        }
    }
    EXPECT_TRUE(TakeSystemctlCalls().empty());
}

// A package installed the unit for the system's manager: remove stops and disables that
// service but leaves the package's file, install turns it back on without a second unit
// that would hide it, and a program other than the package's is not put in its place.
TEST_F(EngineProgramTest, ThePackagesUnitIsTheServiceAndStaysThePackages) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a packaged unit belongs to the system's manager, which is root's";
    WithServiceManager();
    const std::string unit = "ZandrelScheduler.service";
    const fs::path packaged = Dir / "root/lib/systemd/system" / unit;
    fs::create_directories(packaged.parent_path());
    const std::string packagedText = "[Service]\nExecStart=\"" + kEngine + "\"\n";
    WriteText(packaged, packagedText);
    // As the package leaves it: enabled and running.
    WriteText(Dir / "state/enabled", "");
    WriteText(Dir / "state/active", "");
    const std::string notInstalled = Message("Service \"%s\" not currently installed");
    const std::string removed = Message("Service \"%s\" stopped and disabled OK; its unit ") +
                                packaged.string() +
                                " belongs to the installed package and stays until the package "
                                "is removed";
    fs::create_directories(Dir / "other");
    for (const std::string& file : {kEngine, kLibrary})
        fs::copy_file(file, Dir / "other" / fs::path(file).filename());

    const struct {
        const char* What;
        std::vector<std::string> Arguments;
        std::string Program;
        int ExitCode;
        std::vector<std::string> Messages;
        std::vector<std::string> Calls;
        bool Enabled;
        bool Active;
    } kSteps[] = {
        {"remove the running package's service",
         {"-remove"},
         kEngine,
         0,
         {removed},
         {"is-enabled " + unit, "is-active " + unit, "is-active " + unit, "--quiet stop " + unit,
          "is-active " + unit, "--quiet disable " + unit},
         false,
         false},
        {"remove it again",
         {"-remove"},
         kEngine,
         0,
         {notInstalled},
         {"is-enabled " + unit, "is-active " + unit},
         false,
         false},
        {"install it again, automatic start",
         {"-install", "-autostart"},
         kEngine,
         0,
         {notInstalled,
          Message("Service \"%s\" installed OK, with the package's unit ") + packaged.string(),
          "The package's unit does not take QX_WINDIR (" + (Dir / "win").string() +
              ") over; \"systemctl edit " + unit + "\" adds it.",
          Message("Service \"%s\" started OK")},
         {"is-enabled " + unit, "is-active " + unit, "--quiet enable " + unit,
          "--quiet start " + unit},
         true,
         true},
        {"another program in the package's place",
         {"-install"},
         (Dir / "other/qxschnts").string(),
         1,
         {Message("Service \"%s\" failed to install (error 17): the installed package's unit ") +
          packaged.string() + " starts " + kEngine +
          "; run that program with -install, or remove the package first"},
         {},
         true,
         true},
    };
    for (const auto& step : kSteps) {
        EXPECT_EQ(Lines(RunToEnd(step.Arguments, step.Program, step.ExitCode)), step.Messages)
            << step.What;
        EXPECT_EQ(TakeSystemctlCalls(), step.Calls) << step.What;
        EXPECT_EQ(fs::exists(Dir / "state/enabled"), step.Enabled) << step.What;
        EXPECT_EQ(fs::exists(Dir / "state/active"), step.Active) << step.What;
        EXPECT_FALSE(fs::exists(UnitFile())) << step.What << ": a second unit hides the package's";
        EXPECT_EQ(ReadText(packaged), packagedText) << step.What;
    }

    // A unit an earlier install wrote over the package's goes, and the package's stays.
    WriteText(UnitFile(), packagedText);
    EXPECT_EQ(Lines(RunToEnd({"-remove"})),
              std::vector<std::string>{Message("Service \"%s\" deleted OK")});
    EXPECT_FALSE(fs::exists(UnitFile()));
    EXPECT_EQ(ReadText(packaged), packagedText);
}

TEST_F(EngineProgramTest, AsAServiceItReportsEveryStateAndObeysTheControls) {
    WithServiceManager();
    CDatagramSink notify((Dir / "notify.sock").string());
    ASSERT_TRUE(notify.IsValid());
    auto engine = Start({}, notify.Path);

    EXPECT_EQ(notify.Next(), "STATUS=Start pending (check point 1)\nEXTEND_TIMEOUT_USEC=1000000");
    EXPECT_EQ(notify.Next(), "READY=1\nSTATUS=Running (check point 1)");
    const std::string started = Syslog->NextHolding("Event 1001");
    EXPECT_EQ(started.substr(0, 4), "<30>") << started;

    const struct {
        int Signal;
        const char* Expected;
    } kControls[] = {
        {SIGUSR1, "STATUS=Paused (check point 1)"},
        {SIGHUP, "STATUS=Paused (check point 2)"},
        {SIGUSR1, "STATUS=Paused (check point 3)"},
        {SIGUSR2, "READY=1\nSTATUS=Running (check point 1)"},
        {SIGHUP, "READY=1\nSTATUS=Running (check point 2)"},
        {SIGINT, nullptr}, // a service ignores the console's interrupt
        {SIGUSR1, "STATUS=Paused (check point 1)"},
    };
    for (const auto& control : kControls) {
        engine->Signal(control.Signal);
        if (control.Expected) {
            EXPECT_EQ(notify.Next(), control.Expected) << control.Signal;
        }
    }

    // A stop while paused continues first, then stops.
    engine->Signal(SIGTERM);
    EXPECT_EQ(notify.Next(), "READY=1\nSTATUS=Running (check point 1)");
    EXPECT_EQ(notify.Next(),
              "STOPPING=1\nSTATUS=Stop pending (check point 1)\nEXTEND_TIMEOUT_USEC=1000000");
    EXPECT_EQ(notify.Next(),
              "STOPPING=1\nSTATUS=Stop pending (check point 2)\nEXTEND_TIMEOUT_USEC=30000000");
    EXPECT_EQ(notify.Next(), "STATUS=Stopped (check point 1)");
    EXPECT_EQ(engine->Wait(), 0);
    const std::string stopped = Syslog->NextHolding("Event 1004");
    EXPECT_EQ(stopped.substr(0, 4), "<30>") << stopped;
    EXPECT_NE(stopped.find(" Quorvex["), std::string::npos) << stopped;
    EXPECT_EQ(notify.Next(0), "<none>");
    EXPECT_EQ(engine->Stdout(), "") << "the console's start line is not for a service";
    EXPECT_EQ(engine->Stderr(), "") << "the journal gets the records once, from the system log";
}

TEST_F(EngineProgramTest, ANotificationSocketThatIsNoAddressEndsTheRunSilently) {
    for (const char* socketName : {"relative/notify.sock", "@"}) {
        auto engine = Start({}, socketName);
        EXPECT_EQ(engine->Wait(), 0) << socketName;
        EXPECT_EQ(engine->Stdout(), "");
        EXPECT_EQ(engine->Stderr(), "");
    }
    EXPECT_EQ(Syslog->Next(0), "<none>") << "nothing ran";
}

// A console run says which schedule file it runs, how to end it and where its run log is;
// on a schedule with no events it also says how to add the demo event. A service prints
// none of it (above).
TEST_F(EngineProgramTest, ConsoleRunSaysWhatItRunsAndCtrlCEndsIt) {
    const std::string schedule = (Dir / "win/qx_sched.sdf").string();
    const std::string runLog = (Dir / "win/qx_sched.log").string();
    const std::string said = "Quorvex Scheduler runs the schedule file " + schedule +
                             "; Ctrl+C stops it.\nIts run log is " + runLog + " (tail -f " +
                             runLog + " shows each run).\n";
    const std::string firstRun =
        "The schedule has no events yet. To see the engine run one, stop it (Ctrl+C) and start "
        "it again with -demo: " +
        kEngine + " -demo adds an event that runs every minute and logs each run.\n";
    for (const bool hasEvents : {false, true}) {
        if (hasEvents) {
            WriteText(schedule, "[SchedulerSetup]\nFileStatus=CHANGES_MADE\n\n[Event:Broken]\n");
            fs::permissions(schedule, fs::perms(0644));
        }
        auto engine = Start({});
        EXPECT_NE(Syslog->NextHolding("Event 1001"), "<none>");
        engine->Signal(SIGINT);
        EXPECT_EQ(engine->Wait(), 0);
        EXPECT_NE(Syslog->NextHolding("Event 1004"), "<none>");
        EXPECT_EQ(engine->Stdout(), hasEvents ? said : said + firstRun);
    }
}

// "-demo" adds the demo event through the schedule file's handshake, once, keeping every
// other event, and the run goes on; as a service it adds nothing, and a word that holds it
// is refused.
TEST_F(EngineProgramTest, TheDemoSwitchAddsTheDemoEventOnceAndKeepsTheOthers) {
    const fs::path schedule = Dir / "win/qx_sched.sdf";
    const std::string other = "[Event:Nightly backup]\nStartTime=14-12-2026 23:00\n"
                              "PeriodUnits=DAY\nPeriodValue=1\nEventType=SPAWN\n"
                              "CmdLine=/usr/local/bin/backup.sh\nCmdParams=--all\n"
                              "LogAction=ALWAYS\n";
    const auto eventNames = [&] {
        CScheduleFile file;
        file.Open(schedule.string());
        std::vector<std::string> names;
        file.ListEventNames(names);
        file.Close();
        return names;
    };
    const auto runWith = [&](const std::vector<std::string>& arguments,
                             const std::string& notifySocket = {}) {
        auto engine = Start(arguments, notifySocket);
        EXPECT_NE(Syslog->NextHolding("Event 1001"), "<none>");
        engine->Signal(SIGTERM);
        EXPECT_EQ(engine->Wait(), 0);
        return engine->Stdout();
    };

    // Not as a service, nor from a word that only holds the switch.
    WithServiceManager();
    CDatagramSink notify((Dir / "notify.sock").string());
    EXPECT_EQ(runWith({"-demo"}, notify.Path), "");
    fs::remove_all(Dir / "root/run");
    EXPECT_EQ(Start({"/tmp/x-demo"})->Wait(), 2);
    EXPECT_EQ(Start({"-demox"})->Wait(), 2);
    EXPECT_TRUE(eventNames().empty());

    WriteText(schedule, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n\n" + other);
    fs::permissions(schedule, fs::perms(0644));
    const std::string added = runWith({"-demo"});
    EXPECT_EQ(added.rfind("Added the demo event \"Demo (delete to stop)\": it starts /bin/true "
                          "every minute, and " +
                              (Dir / "win/qx_sched.log").string() +
                              " gets a line for each run.\nQuorvex Scheduler runs ",
                          0),
              0u)
        << added;
    EXPECT_EQ(
        runWith({"--DEMO"})
            .rfind("The demo event \"Demo (delete to stop)\" is in the schedule already.\n", 0),
        0u);
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"Nightly backup", "Demo (delete to stop)"}));
    // The other event reads back as it was written.
    CScheduleFile file;
    ASSERT_TRUE(file.Open(schedule.string()));
    CScheduleEvent backup;
    ASSERT_TRUE(file.ReadEvent("Nightly backup", backup));
    EXPECT_EQ(backup.CmdLine, "/usr/local/bin/backup.sh");
    EXPECT_EQ(backup.CmdParams, "--all");
    EXPECT_EQ(backup.PeriodUnits, PeriodUnit::Day);
    file.Close();

    // A file that is no schedule file is left as it was, and the run says why.
    const std::string garbage = "not a schedule\n";
    WriteText(schedule, garbage);
    fs::permissions(schedule, fs::perms(0644));
    auto engine = Start({"-demo"});
    EXPECT_TRUE(WaitForTextInFile(Dir / "out/stderr", "Event 1001"));
    engine->Signal(SIGTERM);
    EXPECT_EQ(engine->Wait(), 0);
    EXPECT_NE(engine->Stderr().find("The demo event was not added: " + schedule.string() +
                                    " has no sections: it is not a schedule file.\n"),
              std::string::npos)
        << engine->Stderr();
    EXPECT_EQ(ReadText(schedule).find("Demo"), std::string::npos);
}

TEST_F(EngineProgramTest, ConsoleRunOutlivesItsTerminalOnlyWithoutServiceManager) {
    // Without a service manager the console run is a registered service process: a hang-up
    // does not end it, an interrupt still does.
    auto engine = Start({});
    EXPECT_NE(Syslog->NextHolding("Event 1001"), "<none>");
    engine->Signal(SIGHUP);
    EXPECT_EQ(engine->Wait(300), -2) << "the hang-up ended the run";
    engine->Signal(SIGINT);
    EXPECT_EQ(engine->Wait(), 0);
    EXPECT_NE(Syslog->NextHolding("Event 1004"), "<none>");

    // With one, the console run started by hand ends with its terminal, in order.
    WithServiceManager();
    engine = Start({});
    EXPECT_NE(Syslog->NextHolding("Event 1001"), "<none>");
    engine->Signal(SIGHUP);
    EXPECT_EQ(engine->Wait(), 0);
    EXPECT_NE(Syslog->NextHolding("Event 1004"), "<none>");
}

// A copy of the program alone, without its resource library beside it or in the library
// directory: the console run says which library is missing and where it was looked for, and
// ends with a failure; as a service the record reaches the system log and the service ends
// failed. Nothing runs either way.
TEST_F(EngineProgramTest, WithoutItsResourceLibraryARunFailsAndSaysWhereItLooked) {
    fs::create_directories(Dir / "alone");
    const std::string lone = (Dir / "alone/qxschnts").string();
    fs::copy_file(kEngine, lone);
    // Beside the program, then in the library directory the build names (relative to it).
    const std::string places = "libqx_schui.so could not be loaded; the scheduler does not "
                               "start. It was not found: looked for " +
                               (Dir / "alone/libqx_schui.so").string() + ", " +
                               (Dir / "alone/").string();
    const std::string lastPlace = "/libqx_schui.so and where the dynamic loader looks";

    auto console = Start({}, {}, lone);
    EXPECT_EQ(console->Wait(), kExitFailure);
    EXPECT_EQ(console->Stdout(), "");
    const std::vector<std::string> lines = Lines(console->Stderr());
    ASSERT_EQ(lines.size(), 1u) << console->Stderr();
    EXPECT_EQ(lines[0].rfind("Quorvex: Event 1006 (error", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(places), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(lastPlace), std::string::npos) << lines[0];
    const std::string record = Syslog->Next();
    EXPECT_EQ(record.substr(0, 4), "<27>") << record;
    EXPECT_NE(record.find(places), std::string::npos) << record;
    EXPECT_EQ(Syslog->Next(0), "<none>") << "nothing ran";

    WithServiceManager();
    CDatagramSink notify((Dir / "notify.sock").string());
    ASSERT_TRUE(notify.IsValid());
    auto service = Start({}, notify.Path, lone);
    EXPECT_EQ(service->Wait(), kExitFailure);
    EXPECT_EQ(notify.Next(), "STATUS=Start pending (check point 1)\nEXTEND_TIMEOUT_USEC=1000000");
    EXPECT_EQ(notify.Next(), "STATUS=Stopped (check point 1)") << "never READY";
    EXPECT_NE(Syslog->Next().find(places), std::string::npos);
    EXPECT_EQ(Syslog->Next(0), "<none>");
    EXPECT_FALSE(fs::exists(Dir / "win/qx_sched.sdf"));
}

TEST_F(EngineProgramTest, AnAlteredProgramFileFailsItsSelfTestAndDoesNothing) {
    WithServiceManager();
    fs::create_directories(Dir / "copy");
    fs::create_directories(Dir / "altered");
    for (const char* sub : {"copy", "altered"}) {
        fs::copy_file(kEngine, Dir / sub / "qxschnts");
        fs::copy_file(kLibrary, Dir / sub / "libqx_schui.so");
    }
    // An exact copy passes wherever it lies.
    EXPECT_EQ(RunToEnd({"/!ivn"}, (Dir / "copy/qxschnts").string()), "");
    EXPECT_NE(ReadText(Dir / "out/stdout").find("File Version    : 1.07.4"), std::string::npos);

    // Change one byte of a text the program holds, far from the stamp.
    const std::string altered = (Dir / "altered/qxschnts").string();
    std::string image = *ReadWholeFile(altered);
    const std::size_t text = image.find("Tooolkit Version");
    ASSERT_NE(text, std::string::npos);
    ASSERT_TRUE(FindStampRegion(image, QX_PROGRAM_STAMP_MARKER).has_value());
    image[text] = 't';
    WriteText(altered, image);
    fs::permissions(altered, fs::perms::owner_all);

    // An install or remove refused fails; a run that runs nothing ends as it does without
    // its library.
    const struct {
        std::vector<std::string> Arguments;
        int Status;
    } kCases[] = {{{"-install", "-autostart"}, 1}, {{"-remove"}, 1}, {{}, 0}, {{"/!ivn"}, 0}};
    for (const auto& [arguments, status] : kCases) {
        auto engine = Start(arguments, {}, altered);
        EXPECT_EQ(engine->Wait(), status);
        // The message under the display name, and the record echoed in the console.
        const std::vector<std::string> lines = Lines(engine->Stderr());
        ASSERT_GE(lines.size(), 2u) << engine->Stderr();
        EXPECT_EQ(lines[0].rfind("Quorvex: Event 1005 (error", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1].rfind(std::string(kName) + ": ", 0), 0u) << lines[1];
        EXPECT_NE(lines[1].find("self-test"), std::string::npos) << lines[1];
        EXPECT_EQ(engine->Stdout(), "");
        const std::string record = Syslog->Next();
        EXPECT_EQ(record.substr(0, 4), "<27>") << record;
        EXPECT_NE(record.find("Event 1005"), std::string::npos) << record;
        EXPECT_EQ(Syslog->Next(0), "<none>") << "nothing ran";
    }
    EXPECT_FALSE(fs::exists(UnitFile()));
    EXPECT_TRUE(TakeSystemctlCalls().empty());
}

TEST_F(EngineProgramTest, HelpPrintsTheUsageAndDoesNothingElse) {
    WithServiceManager();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"-h"},
          std::vector<std::string>{"-?"}, std::vector<std::string>{"-HELP"},
          std::vector<std::string>{"-install", "-autostart", "-h"}}) {
        auto engine = Start(arguments);
        EXPECT_EQ(engine->Wait(), 0);
        const std::string usage = engine->Stdout();
        EXPECT_EQ(usage.rfind("Usage: qxschnts ", 0), 0u) << arguments[0] << usage;
        for (const std::string& part :
             {std::string("-install"), std::string("-remove"), std::string("/!ivn"),
              std::string("-demo"), (Dir / "win/qx_sched.sdf").string(),
              (Dir / "win/qx_sched.log").string()})
            EXPECT_NE(usage.find(part), std::string::npos) << part;
        EXPECT_EQ(engine->Stderr(), "");
    }
    EXPECT_FALSE(fs::exists(Dir / "win/qx_sched.sdf")) << "the schedule was run";
    EXPECT_FALSE(fs::exists(UnitFile())) << "the service was installed";
    EXPECT_TRUE(TakeSystemctlCalls().empty());
    EXPECT_EQ(Syslog->Next(0), "<none>");

    // "-h" inside the program's path asks for nothing, and the switches still work there.
    fs::create_directories(Dir / "x-h");
    fs::copy_file(kEngine, Dir / "x-h/qxschnts");
    fs::copy_file(kLibrary, Dir / "x-h/libqx_schui.so");
    auto engine = Start({"/!ivn"}, {}, (Dir / "x-h/qxschnts").string());
    EXPECT_EQ(engine->Wait(), 0);
    EXPECT_EQ(engine->Stdout(), "Tooolkit Version: 1.07\nFile Version    : 1.07.4\n");
}

// A word that is no switch, or a switch inside another word, is refused before anything is
// done: the usage on standard error and exit status 2.
TEST_F(EngineProgramTest, AnUnknownWordIsRefusedWithTheUsageAndDoesNothing) {
    WithServiceManager();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"/tmp/backup-removed"}, std::vector<std::string>{"-Installer"},
          std::vector<std::string>{"--version"}, std::vector<std::string>{"hello"},
          std::vector<std::string>{"-install", "-autostart", "--foo"},
          std::vector<std::string>{"-hx/!ivn"}}) {
        auto engine = Start(arguments);
        EXPECT_EQ(engine->Wait(), 2) << arguments.back();
        const std::string errors = engine->Stderr();
        EXPECT_EQ(errors.rfind("qxschnts: unknown switch \"" + arguments.back() + "\"\n", 0), 0u)
            << errors;
        EXPECT_NE(errors.find("\nUsage: qxschnts "), std::string::npos) << errors;
        EXPECT_EQ(engine->Stdout(), "");
    }
    EXPECT_FALSE(fs::exists(Dir / "win/qx_sched.sdf")) << "the schedule was run";
    EXPECT_FALSE(fs::exists(UnitFile())) << "the service was installed";
    EXPECT_TRUE(TakeSystemctlCalls().empty());
    EXPECT_EQ(Syslog->Next(0), "<none>");
}

// In the console every system-log record is also shown on standard error, with its reason;
// with no log daemon listening the engine says so once and the records stay there.
TEST_F(EngineProgramTest, TheConsoleShowsEveryRecordWithItsReason) {
    const std::string invalidEvent = "[SchedulerSetup]\nFileStatus=CHANGES_MADE\n\n"
                                     "[Event:Fortnightly]\nStartTime=14-12-2026 09:00\n"
                                     "PeriodUnits=FORTNIGHT\nCmdLine=true\n";
    const std::string garbage = std::string("\x00\xff\x1b=\n\x01;;==\n", 11);
    const struct {
        const char* What;
        const std::string& Schedule;
        bool Listening;
        std::string Record;
        bool DirectoryIsAFile = false; // the schedule's directory is a file: no file can be
    } kCases[] = {
        {"an invalid event, logged", invalidEvent, true,
         "Quorvex: Event 1002 (warning, category 2, user root): Event \"Fortnightly\" of the "
         "schedule file is not a valid event and was skipped. Cannot read "
         "PeriodUnits=FORTNIGHT (it takes MINUTE, HOUR, DAY, WEEK, MONTH, END_OF_MONTH, PATTERN "
         "or ONCE)."},
        {"an invalid event, no log", invalidEvent, false, "Cannot read PeriodUnits=FORTNIGHT"},
        {"an unreadable file, logged", garbage, true,
         "Quorvex: Event 1003 (error, category 2, user root): The schedule file could not be "
         "opened. " +
             (Dir / "win/qx_sched.sdf").string() + " has no sections: it is not a schedule file."},
        {"an unreadable file, no log", garbage, false, "has no sections"},
        {"a file that cannot be read, logged", garbage, true,
         "Quorvex: Event 1003 (error, category 2, user root): The schedule file could not be "
         "opened. " +
             (Dir / "win/qx_sched.sdf").string() + " cannot be read: " + (Dir / "win").string() +
             ": Not a directory.",
         true},
        {"a file that cannot be read, no log", garbage, false, "win: Not a directory.", true},
    };
    const std::string unreachable =
        "Quorvex: the system log at " + (Dir / "syslog.sock").string() + " cannot be reached (";
    for (const auto& c : kCases) {
        fs::remove_all(Dir / "win");
        if (c.DirectoryIsAFile) {
            WriteText(Dir / "win", "");
        } else {
            fs::create_directories(Dir / "win");
            WriteText(Dir / "win/qx_sched.sdf", c.Schedule);
            fs::permissions(Dir / "win/qx_sched.sdf", fs::perms(0644));
        }
        Syslog.reset();
        if (c.Listening)
            Syslog = std::make_unique<CDatagramSink>((Dir / "syslog.sock").string());
        auto engine = Start({});
        EXPECT_TRUE(WaitForTextInFile(Dir / "out/stderr", "Event 1001")) << c.What;
        engine->Signal(SIGINT);
        EXPECT_EQ(engine->Wait(), 0) << c.What;

        const std::string console = engine->Stderr();
        std::string record = c.Record;
        if (geteuid() != 0)
            record.erase(0, record.find("): ") + 3); // the user's name varies
        EXPECT_NE(console.find(record), std::string::npos) << c.What << "\n" << console;
        EXPECT_NE(console.find("Event 1004"), std::string::npos) << c.What << "\n" << console;
        std::size_t notices = 0;
        for (std::size_t at = console.find(unreachable); at != std::string::npos;
             at = console.find(unreachable, at + 1))
            ++notices;
        EXPECT_EQ(notices, c.Listening ? 0u : 1u) << c.What << "\n" << console;
        if (c.Listening) {
            EXPECT_NE(console.find("Quorvex: Event 1001"), std::string::npos) << console;
            EXPECT_NE(Syslog->NextHolding(c.Record.substr(c.Record.find("): ") + 3)), "<none>")
                << c.What << ": the system log got the same record";
        } else {
            EXPECT_NE(console.find("No such file or directory); its records go to standard "
                                   "error.\n"),
                      std::string::npos)
                << console;
        }
    }
}

// Every example event of the manual pages and the README is read by the real engine without
// a complaint, so the documentation cannot drift from what the engine reads.
TEST_F(EngineProgramTest, TheManualPagesExampleEventsAreValidEvents) {
    std::vector<std::pair<std::string, std::string>> examples;
    for (const char* page : {"qx_sched.sdf.5", "qxschnts.8", "qx_sched.1"})
        for (const std::string& block : ExampleEvents(fs::path(QX_MANUAL_DIR) / page))
            examples.emplace_back(page, block);
    const std::vector<std::string> readme =
        ReadmeExampleEvents(fs::path(QX_MANUAL_DIR) / "../../README.md");
    EXPECT_EQ(readme.size(), 1u) << "the README shows one example event";
    for (const std::string& block : readme)
        examples.emplace_back("README.md", block);

    std::string events;
    std::vector<std::string> typesShown;
    for (const auto& [page, block] : examples) {
        // Each block alone is a schedule file whose every event reads.
        const fs::path one = Dir / "one.sdf";
        WriteText(one, block);
        CScheduleFile file;
        ASSERT_TRUE(file.Open(one.string())) << block;
        CScheduleEvent event;
        bool ok = false;
        int count = 0;
        while (file.ReadNextEvent(event, ok)) {
            ++count;
            EXPECT_TRUE(ok) << page << ": " << event.Name << ": " << RejectionText(file.Rejection);
            typesShown.emplace_back(Keyword(event.EventType));
        }
        EXPECT_GT(count, 0) << block;
        file.Close();
        // The schedule check agrees with the engine's reader.
        const CScheduleCheck check = CheckScheduleText(block, CurrentTime());
        EXPECT_EQ(check.Count(ProblemKind::Error), 0u) << page << ": " << block;
        EXPECT_EQ(check.Events, static_cast<std::size_t>(count)) << page << ": " << block;
        // Without their own status sections, for the engine's file below.
        std::string sections = block;
        if (const auto setup = sections.find("[SchedulerSetup]"); setup != std::string::npos)
            sections.erase(setup, sections.find("[Event:") - setup);
        events += sections + "\n";
    }
    for (const char* type : {"NORRIK", "CALPEX", "SPAWN", "MESSAGE"})
        EXPECT_NE(std::find(typesShown.begin(), typesShown.end(), type), typesShown.end())
            << "no example of a " << type << " event";

    WriteText(Dir / "win/qx_sched.sdf", "[SchedulerSetup]\nFileStatus=CHANGES_MADE\n\n" + events);
    fs::permissions(Dir / "win/qx_sched.sdf", fs::perms(0644));
    auto engine = Start({});
    const std::string started = Syslog->NextHolding("Event 100");
    EXPECT_NE(started.find("Event 1001"), std::string::npos) << started;
    engine->Signal(SIGINT);
    EXPECT_EQ(engine->Wait(), 0);
    EXPECT_EQ(engine->Stderr().find("Event 1002"), std::string::npos) << engine->Stderr();
    EXPECT_EQ(engine->Stderr().find("Event 1003"), std::string::npos) << engine->Stderr();
}

TEST_F(EngineProgramTest, AStrippedProgramPassesItsSelfTestAndAnAlteredOneStillFails) {
    if (!fs::exists("/usr/bin/strip") || !fs::exists("/usr/bin/objcopy"))
        GTEST_SKIP() << "needs strip and objcopy";
    // As packages are built: the debugging information split off into a file of its own, the
    // program stripped of symbols and notes and given a link to that file.
    const fs::path stripped = Dir / "stripped";
    fs::create_directories(stripped);
    fs::copy_file(kEngine, stripped / "qxschnts");
    fs::copy_file(kLibrary, stripped / "libqx_schui.so");
    const std::string program = (stripped / "qxschnts").string();
    const std::string debug = (stripped / "qxschnts.debug").string();
    for (const std::string& command :
         {"objcopy --only-keep-debug '" + program + "' '" + debug + "'",
          "strip --remove-section=.comment --remove-section=.note --strip-unneeded '" + program +
              "'",
          "objcopy --add-gnu-debuglink='" + debug + "' '" + program + "'"})
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_LT(fs::file_size(program), fs::file_size(kEngine)) << "nothing was stripped";

    EXPECT_EQ(RunToEnd({"/!ivn"}, program), "");
    EXPECT_EQ(ReadText(Dir / "out/stdout"), "Tooolkit Version: 1.07\nFile Version    : 1.07.4\n");
    EXPECT_EQ(Syslog->Next(0), "<none>");

    // One byte of the stripped program's code changed: it refuses to run.
    std::string image = *ReadWholeFile(program);
    const std::size_t text = image.find("File Version");
    ASSERT_NE(text, std::string::npos);
    image[text] = 'f';
    WriteText(program, image);
    auto engine = Start({"/!ivn"}, {}, program);
    EXPECT_EQ(engine->Wait(), 0);
    EXPECT_EQ(engine->Stdout(), "");
    EXPECT_NE(engine->Stderr().find("self-test"), std::string::npos) << engine->Stderr();
    EXPECT_NE(Syslog->Next().find("Event 1005"), std::string::npos);
}

namespace {

// Runs a command as the unprivileged user "nobody"; its exit code.
int RunAsNobody(const std::vector<std::string>& command, const fs::path& outputDir) {
    std::vector<std::string> arguments{"--reuid=65534", "--regid=65534", "--clear-groups"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    CEngineProcess process("/usr/bin/setpriv", arguments, {"PATH=/usr/bin:/bin"}, outputDir);
    return process.Wait();
}

bool CanActAsAnotherUser() {
    return geteuid() == 0 && fs::exists("/usr/bin/setpriv") && fs::exists("/usr/bin/python3");
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// Another user held a lock on the lock file that older versions made readable by everyone:
// the root engine replaces it with a private one and is not held up, and the new one
// cannot even be opened by that user.
TEST_F(EngineProgramTest, AnotherUserCannotHoldUpTheRootEngine) {
    if (!CanActAsAnotherUser())
        GTEST_SKIP() << "needs root, setpriv and python3 to act as another user";
    fs::permissions(Dir, fs::perms(0755));
    fs::permissions(Dir / "win", fs::perms(0755));
    const fs::path schedule = Dir / "win/qx_sched.sdf";
    const fs::path lock = Dir / "win/qx_sched.sdf.lock";
    WriteText(schedule, "[SchedulerSetup]\nFileStatus=CHANGES_MADE\nLogFile=" +
                            (Dir / "win/qx_sched.log").string() + "\n");
    WriteText(lock, "");
    fs::permissions(lock, fs::perms(0644));
    const ino_t oldLock = qx_test::InodeOf(lock);

    // The other user takes both kinds of lock on the old file and says so through a pipe.
    const fs::path ready = Dir / "ready";
    ASSERT_EQ(mkfifo(ready.c_str(), 0666), 0);
    fs::permissions(ready, fs::perms(0666));
    const std::string holdLock = "import fcntl, sys, time\n"
                                 "f = open(sys.argv[1])\n"
                                 "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                 "fcntl.lockf(f, fcntl.LOCK_SH)\n"
                                 "open(sys.argv[2], 'w').write('held')\n"
                                 "time.sleep(600)\n";
    CEngineProcess holder("/usr/bin/setpriv",
                          {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3",
                           "-c", holdLock, lock.string(), ready.string()},
                          {"PATH=/usr/bin:/bin"}, Dir / "out");
    EXPECT_EQ(ReadText(ready), "held");

    const auto start = std::chrono::steady_clock::now();
    auto engine = Start({});
    const std::string first = Syslog->NextHolding("Event 10");
    EXPECT_NE(first.find("Event 1001"), std::string::npos) << first;
    EXPECT_LT(SecondsSince(start), 4.0) << "the first pass waited for the other user's lock";

    struct stat now {};
    ASSERT_EQ(stat(lock.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, oldLock);
    EXPECT_EQ(now.st_mode & 0777, 0600u);
    EXPECT_EQ(now.st_uid, 0u);
    EXPECT_NE(
        RunAsNobody({"/usr/bin/python3", "-c", "import sys; open(sys.argv[1])", lock.string()},
                    Dir / "out"),
        0)
        << "another user can open the lock file";

    const auto stop = std::chrono::steady_clock::now();
    engine->Signal(SIGTERM);
    EXPECT_EQ(engine->Wait(5000), 0);
    EXPECT_LT(SecondsSince(stop), 3.0);
}

// A schedule directory another user can write is refused with its reason: links planted
// there at the schedule file and every companion name are never followed, nothing is
// written anywhere, and the engine keeps running and stops at once when asked.
TEST_F(EngineProgramTest, TheRootEngineWritesNothingInADirectoryOthersCanWrite) {
    if (!CanActAsAnotherUser())
        GTEST_SKIP() << "needs root, setpriv and python3 to act as another user";
    fs::permissions(Dir, fs::perms(0755));
    fs::permissions(Dir / "win", fs::perms(01777));
    fs::create_directories(Dir / "victim");
    for (const char* name :
         {"qx_sched.sdf", "qx_sched.sdf.lock", "qx_sched.sdf.tmp", "qx_sched.log"})
        ASSERT_EQ(RunAsNobody({"/bin/ln", "-s", (Dir / "victim" / name).string(),
                               (Dir / "win" / name).string()},
                              Dir / "out"),
                  0)
            << name;

    auto engine = Start({});
    const std::string refused = Syslog->NextHolding("Event 10");
    EXPECT_NE(refused.find("Event 1003"), std::string::npos) << refused;
    EXPECT_NE(refused.find("can be written by group or others"), std::string::npos) << refused;
    EXPECT_NE(Syslog->NextHolding("Event 1001"), "<none>") << "the engine keeps running";
    EXPECT_TRUE(fs::is_empty(Dir / "victim")) << "something was written through a link";

    const auto stop = std::chrono::steady_clock::now();
    engine->Signal(SIGTERM);
    EXPECT_EQ(engine->Wait(5000), 0);
    EXPECT_LT(SecondsSince(stop), 3.0);
    EXPECT_TRUE(fs::is_empty(Dir / "victim"));
}

// A program of the same user that hangs while holding the schedule file's lock: the
// engine's pass gives up after a few seconds with the reason, the engine keeps running, and
// a stop request during the wait is honoured at once.
TEST_F(EngineProgramTest, AHeldLockFailsThePassInSecondsAndAStopEndsTheWait) {
    const fs::path schedule = Dir / "win/qx_sched.sdf";
    WriteText(schedule, "[SchedulerSetup]\nFileStatus=CHANGES_MADE\nLogFile=" +
                            (Dir / "win/qx_sched.log").string() + "\n");
    CFileDirectory directory(schedule.string());
    ASSERT_TRUE(directory.IsValid()) << directory.Error;
    CCompanionLock hung;
    std::string error;
    ASSERT_TRUE(hung.Lock(directory, error)) << error;

    {
        const auto start = std::chrono::steady_clock::now();
        auto engine = Start({});
        const std::string failed = Syslog->NextHolding("Event 10");
        EXPECT_NE(failed.find("Event 1003"), std::string::npos) << failed;
        EXPECT_NE(failed.find("stayed taken for"), std::string::npos) << failed;
        EXPECT_LT(SecondsSince(start), CCompanionLock::kLockWaitLimitMs / 1000.0 + 3.0);
        EXPECT_NE(Syslog->NextHolding("Event 1001"), "<none>") << "the engine keeps running";
        engine->Signal(SIGTERM);
        EXPECT_EQ(engine->Wait(5000), 0);
    }
    {
        auto engine = Start({});
        // The first pass waits for the lock from the start; a second in, it is waiting.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto stop = std::chrono::steady_clock::now();
        engine->Signal(SIGTERM);
        EXPECT_EQ(engine->Wait(5000), 0);
        EXPECT_LT(SecondsSince(stop), 2.0) << "the stop waited for the lock";
        const std::string failed = Syslog->NextHolding("Event 1003");
        EXPECT_NE(failed.find("stop was requested"), std::string::npos) << failed;
    }
}

namespace {

// The records of the engine's first pass, up to its start record (1001).
std::vector<std::string> FirstPassRecords(CDatagramSink& syslog) {
    std::vector<std::string> records;
    for (;;) {
        const std::string record = syslog.Next();
        records.push_back(record);
        if (record == "<none>" || record.find("Event 1001") != std::string::npos)
            return records;
    }
}

std::size_t CountHolding(const std::vector<std::string>& records, const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [&](const std::string& record) {
            return record.find(text) != std::string::npos;
        }));
}

constexpr uid_t kNobody = 65534;
constexpr uid_t kDaemon = 1; // the other user, who set the schedule up

} // namespace

// An ordinary user's engine runs nothing that another user could have written: a schedule
// directory or file of another user, or a shared directory that others can write (where
// another user's lock file would otherwise stop it), is refused with the reason, once, and
// nothing is written there.
TEST_F(EngineProgramTest, AnOrdinaryUsersEngineRefusesAScheduleAnotherUserCouldChange) {
    if (!CanActAsAnotherUser())
        GTEST_SKIP() << "needs root, setpriv and python3 to act as another user";
    RunnableByAnotherUser();
    ASSERT_EQ(chown((Dir / "home").c_str(), kNobody, kNobody), 0);
    const std::string evil = "[SchedulerSetup]\nFileStatus=CHANGES_MADE\n[Event:theirs]\n"
                             "StartTime=01-01-2026 00:00\nPeriodUnits=MINUTE\nPeriodValue=1\n"
                             "EventType=SPAWN\nCmdLine=/bin/true\nLogAction=ALWAYS\n";

    const struct {
        const char* what;
        const char* directory;
        mode_t mode;
        uid_t directoryOwner;
        uid_t fileOwner; // of the schedule file, or of the lock file when `lock`
        bool lock;
        const char* reason;
    } cases[] = {
        {"a directory of another user", "theirs", 0755, kDaemon, kDaemon, false,
         "is owned by user id 1, not by this user (id 65534) or root"},
        {"another user's file in the user's own directory", "mine", 0755, kNobody, kDaemon, false,
         "qx_sched.sdf is owned by user id 1"},
        {"a shared sticky directory with another user's lock", "shared", 01777, 0, kDaemon, true,
         "can be written by group or others"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path windows = Dir / c.directory;
        fs::create_directories(windows);
        const fs::path owned = windows / (c.lock ? "qx_sched.sdf.lock" : "qx_sched.sdf");
        WriteText(owned, c.lock ? "" : evil);
        ASSERT_EQ(chown(owned.c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(chown(windows.c_str(), c.directoryOwner, c.directoryOwner), 0);
        ASSERT_EQ(chmod(windows.c_str(), c.mode), 0);

        std::vector<std::string> env = Environment();
        std::erase_if(env, [](const std::string& e) { return e.starts_with("QX_WINDIR="); });
        env.push_back("QX_WINDIR=" + windows.string());
        CEngineProcess engine(
            "/usr/bin/setpriv",
            {"--reuid=65534", "--regid=65534", "--clear-groups", (Dir / "bin/qxschnts").string()},
            env, Dir / "out");
        const std::vector<std::string> records = FirstPassRecords(*Syslog);
        ASSERT_NE(records.back(), "<none>") << "no start record";
        ASSERT_EQ(CountHolding(records, "Event 1003"), 1u);
        EXPECT_EQ(CountHolding(records, c.reason), 1u) << records.front();
        EXPECT_NE(records.back().find("the schedule is not loaded"), std::string::npos)
            << records.back();
        EXPECT_EQ(engine.Stdout().find("-demo"), std::string::npos) << engine.Stdout();
        engine.Signal(SIGTERM);
        EXPECT_EQ(engine.Wait(5000), 0);
        Syslog->NextHolding("Event 1004");

        // Nothing of the victim's was made there, and the other user's file is as it was. In
        // the user's own directory the engine marks that it runs (its engine lock), as it does
        // whatever the schedule file holds; in another user's directory not even that.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(windows))
            if (!(c.directoryOwner == kNobody && entry.path().filename() == "qx_sched.sdf.engine"))
                names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{owned.filename().string()});
        EXPECT_EQ(ReadText(owned), c.lock ? "" : evil);
    }
}

// Root follows no link in any component of its schedule directory's path: with a link that
// another user planted in a shared directory in the middle of QX_WINDIR, nothing is made
// through it (neither the directory, the schedule file nor its lock), and the reason says so.
TEST_F(EngineProgramTest, TheRootEngineFollowsNoPlantedLinkOnTheWayToItsDirectory) {
    if (!CanActAsAnotherUser())
        GTEST_SKIP() << "needs root, setpriv and python3 to act as another user";
    fs::permissions(Dir, fs::perms(0755));
    fs::create_directories(Dir / "shared");
    fs::create_directories(Dir / "victim");
    fs::permissions(Dir / "shared", fs::perms(01777));
    ASSERT_EQ(RunAsNobody({"/bin/ln", "-s", (Dir / "victim").string(), (Dir / "shared/x").string()},
                          Dir / "out"),
              0);

    std::vector<std::string> env = Environment();
    std::erase_if(env, [](const std::string& e) { return e.starts_with("QX_WINDIR="); });
    env.push_back("QX_WINDIR=" + (Dir / "shared/x/quorvex").string());
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"-demo"}}) {
        CEngineProcess engine(kEngine, arguments, env, Dir / "out");
        const std::vector<std::string> records = FirstPassRecords(*Syslog);
        ASSERT_NE(records.back(), "<none>");
        EXPECT_EQ(CountHolding(records, "a link another user could have planted"), 1u)
            << records.front();
        engine.Signal(SIGTERM);
        EXPECT_EQ(engine.Wait(5000), 0);
        Syslog->NextHolding("Event 1004");
        EXPECT_TRUE(fs::is_empty(Dir / "victim")) << "something was made through the link";
    }
}

// A schedule the engine cannot use is said once, with the system's real reason, and then
// neither a start record that claims a loaded schedule nor advice to add the demo event
// follows; a file that is no schedule file is not written into.
TEST_F(EngineProgramTest, AScheduleThatCannotBeUsedIsSaidOnceWithItsRealReason) {
    if (!CanActAsAnotherUser())
        GTEST_SKIP() << "needs root and setpriv: root may read any file";
    RunnableByAnotherUser();
    const std::string garbage = "hello\nthis is no schedule\n";
    const struct {
        const char* what;
        mode_t directoryMode;
        const char* text; // the schedule file's, nullptr: none
        mode_t fileMode;
        const char* reason;
    } cases[] = {
        {"a file the user may not read", 0755, "[SchedulerSetup]\n", 0,
         "qx_sched.sdf cannot be read: Permission denied"},
        {"a directory the user may not enter", 0600, nullptr, 0,
         "cannot be read: Permission denied"},
        {"a file that is no schedule file", 0755, garbage.c_str(), 0644,
         "has no sections: it is not a schedule file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path windows = Dir / "mine";
        fs::remove_all(windows);
        fs::create_directories(windows);
        if (c.text != nullptr) {
            WriteText(windows / "qx_sched.sdf", c.text);
            ASSERT_EQ(chown((windows / "qx_sched.sdf").c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(chmod((windows / "qx_sched.sdf").c_str(), c.fileMode), 0);
        }
        ASSERT_EQ(chown(windows.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chmod(windows.c_str(), c.directoryMode), 0);

        std::vector<std::string> env = Environment();
        std::erase_if(env, [](const std::string& e) { return e.starts_with("QX_WINDIR="); });
        env.push_back("QX_WINDIR=" + windows.string());
        CEngineProcess engine(
            "/usr/bin/setpriv",
            {"--reuid=65534", "--regid=65534", "--clear-groups", (Dir / "bin/qxschnts").string()},
            env, Dir / "out");
        const std::vector<std::string> records = FirstPassRecords(*Syslog);
        ASSERT_NE(records.back(), "<none>");
        ASSERT_EQ(CountHolding(records, "Event 1003"), 1u);
        EXPECT_EQ(CountHolding(records, c.reason), 1u) << records.front();
        EXPECT_EQ(CountHolding(records, "No such file"), 0u) << records.front();
        EXPECT_EQ(records.back().find("has loaded the schedule"), std::string::npos);
        engine.Signal(SIGTERM);
        EXPECT_EQ(engine.Wait(5000), 0);
        Syslog->NextHolding("Event 1004");
        EXPECT_EQ(engine.Stdout().find("-demo"), std::string::npos) << engine.Stdout();
        ASSERT_EQ(chmod(windows.c_str(), 0755), 0);
        if (c.text == garbage.c_str()) {
            EXPECT_EQ(ReadText(windows / "qx_sched.sdf"), garbage) << "written into";
        }
    }
}

// Root's schedule file is made private: its command lines may carry secrets.
TEST_F(EngineProgramTest, RootsNewScheduleFileIsPrivate) {
    if (geteuid() != 0)
        GTEST_SKIP() << "root's files";
    auto engine = Start({"-demo"});
    EXPECT_NE(Syslog->NextHolding("Event 1001"), "<none>");
    engine->Signal(SIGTERM);
    EXPECT_EQ(engine->Wait(5000), 0);
    struct stat st {};
    ASSERT_EQ(stat((Dir / "win/qx_sched.sdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

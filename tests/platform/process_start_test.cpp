/*
 * Tests for turning a command line into words, finding the program for its first word, starting it
 * as a detached child and reaping the children started. The calls share process-wide state: the
 * environment, the signal mask and the set of children that StartProcess records, which
 * ReapStartedChildren, WaitForStartedChild and WaitForStartedChildren later wait for. Tests that
 * count zombies or wait calls therefore need every earlier test to have waited for its own
 * children, which is why each test that starts programs ends with a wait.
 */
#include "process_start.h"

#include "child_processes.h"
#include "environment_guard.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using qx_test::CTempDirectory;
using qx_test::ZombieChildren;

// The ofstream temporary is closed before the permissions are set; a false `executable` gives
// 0644, so a file can exist yet not be runnable.
void WriteScript(const fs::path& path, const std::string& body, bool executable = true) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
}

// Waits for `pid` to end but leaves it waitable, so the reaping under test still has work.
void WaitWithoutReaping(pid_t pid) {
    // WNOWAIT leaves the ended child a zombie, so the reap under test still finds it; EINTR
    // retries, any other failure gives up.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

} // namespace

TEST(SplitCommandLine, SplitsLikeAShellWithoutExpanding) {
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog \t a   b  ", {"prog", "a", "b"}},
        {"prog 'a b' \"c d\"", {"prog", "a b", "c d"}},
        {"prog 'it\"s' \"it's\"", {"prog", "it\"s", "it's"}},
        {R"(prog a\ b \"q\")", {"prog", "a b", "\"q\""}},
        {R"(prog "a\"b\\c\$d\x")", {"prog", R"(a"b\c$d\x)"}},
        {R"(prog 'a\b')", {"prog", R"(a\b)"}},
        {"prog '' \"\"", {"prog", "", ""}},
        {"prog ab'cd'\"ef\"", {"prog", "abcdef"}},
        {"prog $HOME ~ *.txt `id` $(id) ; | &",
         {"prog", "$HOME", "~", "*.txt", "`id`", "$(id)", ";", "|", "&"}},
        {"C:\\ /REPORT=PC7.TXT", {"C: /REPORT=PC7.TXT"}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        const auto words = SplitCommandLine(c.line);
        ASSERT_TRUE(words.has_value()) << c.line;
        EXPECT_EQ(*words, c.words) << c.line;
    }
}

// In `prog "a\"` the backslash escapes the closing quote, so the quote is still open at the end.
TEST(SplitCommandLine, RefusesOpenQuotesAndALoneTrailingBackslash) {
    for (const char* line : {"prog 'open", "prog \"open", "prog end\\", "prog \"a\\\""})
        EXPECT_FALSE(SplitCommandLine(line).has_value()) << line;
}

// Each name tests one rule: the own directory beats PATH; a non-executable file or a directory is
// passed over for a later PATH entry; and a name found only unusable gives EACCES rather than
// ENOENT.
TEST(FindProgram, LooksInOwnDirectoryFirstThenPath) {
    CTempDirectory own;
    CTempDirectory onPath;
    CTempDirectory onPathLater;
    WriteScript(own.Path / "in_own", "exit 0");
    WriteScript(onPath.Path / "in_own", "exit 0");
    WriteScript(own.Path / "not_executable", "exit 0", false);
    WriteScript(onPathLater.Path / "not_executable", "exit 0");
    WriteScript(onPath.Path / "only_unusable", "exit 0", false);
    fs::create_directory(onPath.Path / "a_directory");
    WriteScript(onPathLater.Path / "a_directory", "exit 0");

    const qx_test::CEnvironmentGuard path("PATH",
                                          onPath.Path.string() + ":" + onPathLater.Path.string());

    const struct {
        std::string word;
        std::string found; // empty: not found
        int error;
    } cases[] = {
        {"in_own", (own.Path / "in_own").string(), 0},
        {"not_executable", (onPathLater.Path / "not_executable").string(), 0},
        {"a_directory", (onPathLater.Path / "a_directory").string(), 0},
        {"only_unusable", "", EACCES},
        {"nowhere_at_all", "", ENOENT},
        {"/abs/path/prog", "/abs/path/prog", 0},
        {"", "", ENOENT},
    };
    for (const auto& c : cases) {
        int error = -1;
        // Presetting -1 shows that FindProgram also writes 0 on success; an absolute word comes
        // back unchanged with error 0 even though no such file exists.
        const auto found = FindProgram(c.word, own.Path.string(), error);
        EXPECT_EQ(found.value_or(""), c.found) << c.word;
        EXPECT_EQ(error, c.error) << c.word;
    }
    // A relative path with a '/' is taken from the engine's current directory.
    int error = -1;
    EXPECT_EQ(FindProgram("sub/prog", "", error).value_or(""),
              fs::current_path().string() + "/sub/prog");
}

TEST(StartProcess, PassesWordsDirectoryAndShowCommand) {
    CTempDirectory work;
    const fs::path out = work.Path / "out.txt";
    // The four manager variables are printed back to back, so an empty `manager=` proves all four
    // were absent in the child.
    WriteScript(work.Path / "record_args",
                "{ for a in \"$@\"; do echo \"[$a]\"; done; pwd; echo \"show=$QX_SHOW\"; "
                "echo \"kept=$QX_KEPT manager=$NOTIFY_SOCKET$WATCHDOG_USEC$LISTEN_FDS"
                "$INVOCATION_ID\"; } > " +
                    out.string());
    fs::create_directory(work.Path / "start here");
    // The expected `show=0` equals the third argument of StartProcess, so the child's value comes
    // from the show command, not from the engine.
    setenv("QX_SHOW", "stale", 1); // the engine's own value must not reach the child
    // The engine's environment reaches the child, except the service manager's variables.
    const char* const managerVariables[] = {"NOTIFY_SOCKET", "WATCHDOG_USEC", "LISTEN_FDS",
                                            "INVOCATION_ID"};
    for (const char* name : managerVariables)
        setenv(name, "set", 1);
    setenv("QX_KEPT", "yes", 1);

    // The start directory holds a space and the program is found in the own directory, the fourth
    // argument; `$HOME` reaches the script unexpanded.
    const auto result = StartProcess("record_args 'a b' \"c\\\"d\" $HOME",
                                     (work.Path / "start here").string(), 0, work.Path.string());
    // The environment is restored before any assertion, so a failed start cannot leave these
    // variables set for later tests.
    unsetenv("QX_SHOW");
    for (const char* name : managerVariables)
        unsetenv(name);
    unsetenv("QX_KEPT");
    ASSERT_TRUE(result.Started) << result.ErrorCode;
    EXPECT_EQ(result.ErrorCode, 0);
    // The file is read only after the script has ended and been reaped.
    WaitForStartedChildren();
    EXPECT_EQ(qx_test::ReadText(out), "[a b]\n[c\"d]\n[$HOME]\n" +
                                          (work.Path / "start here").string() +
                                          "\nshow=0\nkept=yes manager=\n");
}

TEST(StartProcess, ChildHasOwnSessionNullInputAndNoStrayDescriptors) {
    // A descriptor the engine holds without close-on-exec must still not reach the child.
    int pipeEnds[2];
    // pipe() sets no close-on-exec, so these descriptors would be inherited unless StartProcess
    // closes them.
    ASSERT_EQ(pipe(pipeEnds), 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    // Nor the signals the engine ignores.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousUsr1 {};
    sigaction(SIGUSR1, &ignore, &previousUsr1);

    // With an empty start directory the child runs in the engine's current directory, checked
    // through /proc below.
    const auto result = StartProcess("sleep 300", "", 1, "");
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    sigaction(SIGUSR1, &previousUsr1, nullptr);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    ASSERT_TRUE(result.Started) << result.ErrorCode;
    const fs::path proc = "/proc/" + std::to_string(result.ProcessId);

    std::vector<std::string> descriptors;
    for (const auto& entry : fs::directory_iterator(proc / "fd"))
        descriptors.push_back(entry.path().filename().string());
    std::sort(descriptors.begin(), descriptors.end());
    EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(fs::read_symlink(proc / "fd" / "0"), "/dev/null");
    // A session id equal to the child's own pid means it leads a new session.
    EXPECT_EQ(getsid(result.ProcessId), result.ProcessId);
    EXPECT_EQ(fs::read_symlink(proc / "cwd"), fs::current_path());

    // The child does not inherit the engine's blocked signals: SIGTERM ends it.
    std::string status = qx_test::ReadText(proc / "status");
    const auto blockedLine = status.find("SigBlk:");
    ASSERT_NE(blockedLine, std::string::npos);
    // 24 characters are "SigBlk:\t" (8) and 16 hex digits, so the whole mask must be zero.
    EXPECT_EQ(status.substr(blockedLine, 24), "SigBlk:\t0000000000000000");
    // Nothing ignored, not even the C library's own real-time signals 32 and 33.
    const auto ignoredLine = status.find("SigIgn:");
    ASSERT_NE(ignoredLine, std::string::npos);
    EXPECT_EQ(status.substr(ignoredLine, 24), "SigIgn:\t0000000000000000");
    // Without the kill the child would sleep for 300 seconds and hold up the wait.
    kill(result.ProcessId, SIGTERM);
    WaitForStartedChildren();
}

// The codes come from the system call that failed: ENOENT for no file, EACCES for a file or
// directory that cannot be run, ENOENT or ENOTDIR for a bad start directory, and EINVAL when the
// line yields no words.
TEST(StartProcess, FailuresAreReportedAtStartWithTheSystemErrorCode) {
    CTempDirectory work;
    WriteScript(work.Path / "runnable", "exit 0");
    WriteScript(work.Path / "not_executable", "exit 0", false);
    std::ofstream(work.Path / "plain_file") << "x";
    const std::string dir = work.Path.string();

    const struct {
        std::string commandLine;
        std::string startDirectory;
        int error;
    } cases[] = {
        {"no_such_program_qx", "", ENOENT},
        {dir + "/missing_program", "", ENOENT},
        {dir + "/not_executable", "", EACCES},
        {dir, "", EACCES},
        {"runnable", dir + "/no_such_directory", ENOENT},
        {"runnable", dir + "/plain_file", ENOTDIR},
        {"runnable 'unclosed", "", EINVAL},
        {"   ", "", EINVAL},
    };
    for (const auto& c : cases) {
        const auto result = StartProcess(c.commandLine, c.startDirectory, 1, dir);
        EXPECT_FALSE(result.Started) << c.commandLine;
        EXPECT_EQ(result.ErrorCode, c.error) << c.commandLine << " in " << c.startDirectory;
    }
    // The same program and directory start fine, so the failures above come from the cases alone.
    EXPECT_TRUE(StartProcess("runnable", dir, 1, dir).Started);
    WaitForStartedChildren();
}

// The fork makes a child that StartProcess never recorded; after reaping it must still be waitable
// with its status 7.
TEST(StartProcess, TwoHundredProgramsLeaveNoZombieAndOtherWaitsAreNotStolen) {
    // A child of the process's own making, not through StartProcess: its wait stays ours.
    const pid_t own = fork();
    ASSERT_GE(own, 0);
    if (own == 0)
        _exit(7);

    std::vector<pid_t> started;
    for (int i = 0; i < 200; ++i) {
        const auto result = StartProcess("true", "", 1, "");
        ASSERT_TRUE(result.Started) << result.ErrorCode;
        started.push_back(result.ProcessId);
    }
    for (const pid_t pid : started)
        WaitWithoutReaping(pid);
    WaitWithoutReaping(own);

    // ReapStartedChildren gives the number still running after it reaps; all 200 have ended, so 0.
    EXPECT_EQ(ReapStartedChildren(), 0u);
    int status = 0;
    ASSERT_EQ(waitpid(own, &status, 0), own);
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(ZombieChildren(), 0);
}

// Reaping the few children that ended costs the same number of wait calls whether 10 or
// 400 others are still running.
TEST(StartProcess, ReapingCostFollowsTheEndedChildrenNotTheRunningOnes) {
    // A leftover zombie would fail the zombie check after the reap below, whatever this test
    // measures.
    ASSERT_EQ(ZombieChildren(), 0) << "a zombie of another test would be in the way";
    std::vector<std::uint64_t> costs;
    for (const int running : {10, 400}) {
        std::vector<pid_t> lasting;
        for (int i = 0; i < running; ++i) {
            const auto result = StartProcess("sleep 600", "", 0, "");
            ASSERT_TRUE(result.Started) << result.ErrorCode;
            lasting.push_back(result.ProcessId);
        }
        for (int i = 0; i < 3; ++i) {
            const auto quick = StartProcess("true", "", 0, "");
            ASSERT_TRUE(quick.Started) << quick.ErrorCode;
            WaitWithoutReaping(quick.ProcessId);
        }
        // The reap's cost is the growth of ChildReapWaits across one call.
        const std::uint64_t before = ChildReapWaits();
        // Three ended children are reaped and the sleeping ones, 10 or 400, are counted as still
        // running.
        EXPECT_EQ(ReapStartedChildren(), static_cast<std::size_t>(running));
        costs.push_back(ChildReapWaits() - before);
        EXPECT_EQ(ZombieChildren(), 0);
        for (const pid_t pid : lasting)
            kill(pid, SIGKILL);
        // Killed and waited for, so the next round starts with no recorded children.
        WaitForStartedChildren();
    }
    EXPECT_EQ(costs[0], costs[1]);
    // With 3 ended children the bound is 2 × 3 + 1 = 7 wait calls.
    EXPECT_LE(costs[1], 2u * 3u + 1u); // a look and a reap per ended child, one last look
}

TEST(WaitForStartedChild, GivesTheExitStatusOrLeavesAChildThatOutlivesTheWait) {
    CTempDirectory dir;
    WriteScript(dir.Path / "quick", "exit 7");
    // exec makes the sleep take the script's pid, so the SIGKILL below ends that very child.
    WriteScript(dir.Path / "slow", "exec sleep 5");
    const CProcessStartResult quick = StartProcess("quick", {}, 0, dir.Path.string());
    ASSERT_TRUE(quick.Started);
    // The exit status 7 is returned; -1 stands for an unknown pid, a wait that ran out, or a death
    // by signal.
    EXPECT_EQ(WaitForStartedChild(quick.ProcessId, 10000), 7);
    // Reaped and forgotten: a second wait knows no such child.
    EXPECT_EQ(WaitForStartedChild(quick.ProcessId, 0), -1);

    const CProcessStartResult slow = StartProcess("slow", {}, 0, dir.Path.string());
    ASSERT_TRUE(slow.Started);
    EXPECT_EQ(WaitForStartedChild(slow.ProcessId, 50), -1);
    EXPECT_EQ(kill(slow.ProcessId, 0), 0) << "still running after the wait ran out";
    kill(slow.ProcessId, SIGKILL);
    EXPECT_EQ(WaitForStartedChild(slow.ProcessId, 10000), -1); // ended by a signal
    // Every child started here has been waited for, so none is left running.
    EXPECT_EQ(ReapStartedChildren(), 0u);
}

// The real qx_sched program, run as a separate process offscreen.

#include "editor_fixture.h"

#include "file_copy.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A started program with its standard error readable.
struct CProgram {
    // -1 means no child was started; Start returns this default when the pipe cannot be made, and
    // the tests reject it with ASSERT_GT(Pid, 0).
    pid_t Pid = -1;
    // Read end of the pipe that the child uses as standard error; StopAndWait closes it.
    int Errors = -1;
};

// Forks and runs `program` in the child with `arguments` after it, standard error sent into a pipe
// and QT_QPA_PLATFORM set to offscreen, so no display is needed; the parent keeps only the pipe's
// read end.
CProgram Start(const std::string& program, const std::vector<std::string>& arguments) {
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program; only the copy that dup2 makes as
    // standard error survives the exec, because dup2 does not carry the flag over.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    // Child side: if execv returns, the child leaves through _exit(127) without running the
    // parent's exit handlers, and the test then sees no expected text.
    if (pid == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        // argv[0] is the program path itself, and execv needs the list to end with a null pointer.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent closed its copy of the write end just above, so a read returns 0 once the child
    // no longer holds standard error open.
    return {pid, pipeFds[0]};
}

// Reads the program's standard error until `text` appears or it is closed.
bool ReadUntil(int fd, const std::string& text, std::string& seen) {
    // Everything read is kept in `seen`, so a failed expectation can print all the program wrote.
    char buffer[512];
    // The check comes before each read, so text already in `seen` returns true without waiting.
    while (seen.find(text) == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        // Each wait lasts up to 30 seconds; a timeout or a poll error gives false.
        if (::poll(&ready, 1, 30000) <= 0)
            return false;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // 0 is end of file, meaning the program closed standard error (usually by exiting); a read
        // error also ends with false.
        if (got <= 0)
            return false;
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// Sends the signal, reaps the child so no zombie stays, closes the error pipe and returns the raw
// wait status for WIFSIGNALED and WTERMSIG checks.
int StopAndWait(const CProgram& program, int signalNumber) {
    ::kill(program.Pid, signalNumber);
    int status = 0;
    ::waitpid(program.Pid, &status, 0);
    ::close(program.Errors);
    return status;
}

// The copy must also be made executable (0755) so the copied program can be started; the error
// text from ReplaceFileWithCopy is dropped.
bool CopyProgramFile(const std::string& from, const std::string& to) {
    std::string error;
    return ReplaceFileWithCopy(from, to, error) && ::chmod(to.c_str(), 0755) == 0;
}

// Only the program and one library are copied into a private directory, so the library named in
// the expected message is absent next to it; the program must say so, and neither a schedule nor a
// working copy may appear.
TEST(ProgramTest, WithoutTheResourceLibraryItSaysSoAndStartsNothing) {
    CEditorWorld world;
    ::mkdir(world.Path("prog").c_str(), 0755);
    ASSERT_TRUE(
        CopyProgramFile(std::string(QX_BIN_DIR) + "/qx_sched", world.Path("prog/qx_sched")));
    ASSERT_TRUE(CopyProgramFile(std::string(QX_BIN_DIR) + "/libqx_sch32.so",
                                world.Path("prog/libqx_sch32.so")));
    const CProgram program = Start(world.Path("prog/qx_sched"), {});
    ASSERT_GT(program.Pid, 0);
    std::string seen;
    EXPECT_TRUE(ReadUntil(program.Errors,
                          "Quorvex Scheduler: Error loading file 'libqx_schui.so'. Quorvex "
                          "Schedule Editor will terminate.",
                          seen))
        << seen;
    // SIGTERM ends the program in case it did not exit by itself after the message.
    StopAndWait(program, SIGTERM);
    EXPECT_FALSE(FileExists(world.WinDir() + "/qx_sched.sdf"));
    EXPECT_TRUE(world.WorkingCopies().empty());
}

// A damaged file of the program (here the resource library cut short, so that it still
// loads but is no longer whole) stops the start with its path.
TEST(ProgramTest, ADamagedProgramFileIsNamedAndStopsTheStart) {
    CEditorWorld world;
    ::mkdir(world.Path("prog").c_str(), 0755);
    // All three files are copied so that the truncation below is the only difference from a whole
    // program.
    for (const char* file : {"qx_sched", "libqx_sch32.so", "libqx_schui.so"})
        ASSERT_TRUE(
            CopyProgramFile(std::string(QX_BIN_DIR) + "/" + file, world.Path("prog/") + file));
    const std::string damaged = world.Path("prog/libqx_schui.so");
    struct stat st {};
    ASSERT_EQ(::stat(damaged.c_str(), &st), 0);
    // Cutting the last 64 bytes leaves the file present but shorter; the expected message names
    // that full path.
    ASSERT_EQ(::truncate(damaged.c_str(), st.st_size - 64), 0);
    const CProgram program = Start(world.Path("prog/qx_sched"), {});
    ASSERT_GT(program.Pid, 0);
    std::string seen;
    EXPECT_TRUE(ReadUntil(program.Errors, damaged + " is missing or damaged.", seen)) << seen;
    StopAndWait(program, SIGTERM);
    EXPECT_FALSE(FileExists(world.WinDir() + "/qx_sched.sdf"));
    EXPECT_TRUE(world.WorkingCopies().empty());
}

// Ended by the window manager's session or by kill, the program leaves no working copy.
TEST(ProgramTest, EndedBySignalTheProgramRemovesItsWorkingCopy) {
    // Each signal gets a fresh world, so files left by one run cannot pass or fail the next.
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        CEditorWorld world;
        const std::string schedule = world.WinDir() + "/qx_sched.sdf";
        const std::string text = "[SchedulerSetup]\nLogFile=/tmp/x.log\nFileStatus=CHANGES_SEEN\n";
        WriteFile(schedule, text);
        // The watch is set before the program starts, so the working copy being created in the
        // temporary directory cannot happen unseen between start and wait.
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(::inotify_add_watch(watch, world.TempDir().c_str(), IN_CREATE | IN_MOVED_TO), 0);
        const CProgram program = Start(std::string(QX_BIN_DIR) + "/qx_sched", {});
        ASSERT_GT(program.Pid, 0);
        // Wait, on the directory's events, for the working copy to appear.
        while (world.WorkingCopies().empty()) {
            pollfd ready{watch, POLLIN, 0};
            ASSERT_GT(::poll(&ready, 1, 30000), 0) << "no working copy appeared";
            char events[4096];
            // The events are read only to empty the queue; the loop checks WorkingCopies again
            // after each batch.
            ASSERT_GT(::read(watch, events, sizeof events), 0);
        }
        ::close(watch);
        const int status = StopAndWait(program, signalNumber);
        // The status must show death by the same signal, not a normal exit, after the working copy
        // is removed.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber);
        const auto left = world.WorkingCopies();
        EXPECT_TRUE(left.empty()) << left.front();
        // The schedule itself must still hold exactly the text written before the start.
        EXPECT_EQ(ReadFile(schedule), text);
    }
}

} // namespace

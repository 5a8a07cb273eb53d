// The private working copy: unique, private, and gone at exit, also after a signal.

#include "editor_fixture.h"

#include "file_copy.h"
#include "working_copy.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The inner block ends both objects before the last check, so their removal is tested as it
// happens.
TEST(WorkingCopyTest, ACopyIsUniquePrivateAndRemovedWithItsObject) {
    CEditorWorld world;
    const std::string source = world.Path("win/qx_sched.sdf");
    WriteFile(source, "[SchedulerSetup]\nLogFile=x\n");
    std::string first;
    {
        CWorkingCopy one;
        CWorkingCopy two;
        std::string error;
        ASSERT_TRUE(one.Create(source, error)) << error;
        // A missing source is not an error; it yields an empty copy.
        ASSERT_TRUE(two.Create(world.Path("win/missing.sdf"), error)) << error;
        first = one.Path();
        // Every copy lives under the temporary directory, in an entry whose name begins "QXS".
        EXPECT_EQ(first.rfind(world.TempDir() + "/QXS", 0), 0u);
        EXPECT_NE(one.Path(), two.Path());
        struct stat st {};
        ASSERT_EQ(::stat(first.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(ReadFile(first), ReadFile(source));
        EXPECT_EQ(ReadFile(two.Path()), ""); // a missing source gives an empty copy
        EXPECT_EQ(world.WorkingCopies().size(), 2u);
    }
    EXPECT_TRUE(world.WorkingCopies().empty());
}

// TMPDIR points at a path that does not exist. Create must return false, explain why in error, and
// leave Path empty.
TEST(WorkingCopyTest, AMissingTemporaryDirectoryIsAClearFailure) {
    CEditorWorld world;
    ::setenv("TMPDIR", world.Path("no such dir").c_str(), 1);
    CWorkingCopy copy;
    std::string error;
    EXPECT_FALSE(copy.Create(world.Path("win/x.sdf"), error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(copy.Path().empty());
}

// A program ended by a signal still removes its working copy, and ends by that signal.
TEST(WorkingCopyTest, TheCopyIsRemovedWhenTheProgramIsEndedBySignal) {
    // Each signal gets a fresh world and child. The child reports its copy's path over a pipe
    // ending in "\n", then waits.
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        CEditorWorld world;
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            CWorkingCopy copy;
            std::string error;
            // Exit codes 2 and 3 are ordinary exits, so the WIFSIGNALED check below fails if
            // creation failed or pause returned.
            if (!copy.Create(world.Path("win/x.sdf"), error))
                ::_exit(2);
            const std::string path = copy.Path() + "\n";
            (void)!::write(pipeFds[1], path.data(), path.size());
            ::close(pipeFds[1]);
            ::pause(); // until the parent's signal
            ::_exit(3);
        }
        ::close(pipeFds[1]);
        std::string path;
        char c = 0;
        // The write end is closed first, so if the child dies without writing, read gets 0 instead
        // of blocking and path stays empty.
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
            path += c;
        ::close(pipeFds[0]);
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(FileExists(path));
        ::kill(child, signalNumber);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A normal exit from a handler would fail this: the child must end by the same signal.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber);
        EXPECT_FALSE(FileExists(path));
        EXPECT_TRUE(world.WorkingCopies().empty());
    }
}

// An editor in a child process that makes its working copy, says where, and waits.
struct CEditorChild {
    pid_t Pid = -1;
    std::string Path;
};

// Forks a child that makes its copy, writes the path ending in "\n", then waits. The parent reads
// up to that newline.
CEditorChild StartEditorChild(const std::string& source) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        CWorkingCopy copy;
        std::string error;
        if (!copy.Create(source, error))
            ::_exit(2);
        const std::string path = copy.Path() + "\n";
        (void)!::write(pipeFds[1], path.data(), path.size());
        ::close(pipeFds[1]);
        ::pause();
        ::_exit(3);
    }
    ::close(pipeFds[1]);
    CEditorChild started{child, {}};
    char c = 0;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
        started.Path += c;
    ::close(pipeFds[0]);
    return started;
}

// An editor killed outright (no handler runs) leaves its private directory behind; the next
// editor removes it, and also an unlocked one of older versions, but never the directory of
// an editor that still runs, one of another name, a link of that name, or another user's.
TEST(WorkingCopyTest, TheNextEditorRemovesTheDirectoriesOfKilledEditors) {
    CEditorWorld world;
    const std::string source = world.Path("win/qx_sched.sdf");
    WriteFile(source, "[SchedulerSetup]\nLogFile=x\n");
    const CEditorChild live = StartEditorChild(source);
    const CEditorChild killed = StartEditorChild(source);
    ASSERT_FALSE(live.Path.empty());
    ASSERT_FALSE(killed.Path.empty());
    ::kill(killed.Pid, SIGKILL);
    ::waitpid(killed.Pid, nullptr, 0);
    ASSERT_TRUE(FileExists(killed.Path));

    const std::string tmp = world.TempDir();
    // Makes a private directory under the temporary directory holding a leftover file, and returns
    // that file's path.
    const auto makeDirectory = [&](const std::string& name) {
        ::mkdir((tmp + "/" + name).c_str(), 0700);
        WriteFile(tmp + "/" + name + "/qx_sched.sdf", "left over");
        return tmp + "/" + name + "/qx_sched.sdf";
    };
    const std::string older = makeDirectory("QXSold123");
    const std::string otherName = makeDirectory("QXSkeepme1");
    ::mkdir(world.Path("elsewhere").c_str(), 0700);
    WriteFile(world.Path("elsewhere/qx_sched.sdf"), "not ours to remove");
    ASSERT_EQ(::symlink(world.Path("elsewhere").c_str(), (tmp + "/QXSlink01").c_str()), 0);
    std::string otherUser;
    // Changing a directory's owner needs root, so the other-user case is only set up when running
    // as root.
    if (::geteuid() == 0) {
        otherUser = makeDirectory("QXSother1");
        ASSERT_EQ(::chown((tmp + "/QXSother1").c_str(), 65534, 65534), 0);
    }

    {
        // Creating the next copy sweeps the leftovers: the killed editor's directory and the
        // unlocked QXSold123 go, and every other decoy must survive.
        CWorkingCopy next;
        std::string error;
        ASSERT_TRUE(next.Create(source, error)) << error;
        EXPECT_FALSE(FileExists(killed.Path));
        EXPECT_FALSE(FileExists(older));
        EXPECT_TRUE(FileExists(live.Path)) << "the directory of a running editor";
        EXPECT_TRUE(FileExists(otherName));
        EXPECT_TRUE(FileExists(world.Path("elsewhere/qx_sched.sdf")));
        EXPECT_TRUE(FileExists(tmp + "/QXSlink01/qx_sched.sdf")) << "the link stays";
        if (!otherUser.empty()) {
            EXPECT_TRUE(FileExists(otherUser));
        }
    }
    ::kill(live.Pid, SIGTERM);
    ::waitpid(live.Pid, nullptr, 0);
    EXPECT_FALSE(FileExists(live.Path));
}

} // namespace

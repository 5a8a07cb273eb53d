// The private working copy: unique, private, and gone at exit, also after a signal.

#include "editor_fixture.h"

#include "file_copy.h"
#include "working_copy.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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
        ASSERT_TRUE(two.Create(world.Path("win/missing.sdf"), error)) << error;
        first = one.Path();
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
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
            path += c;
        ::close(pipeFds[0]);
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(FileExists(path));
        ::kill(child, signalNumber);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber);
        EXPECT_FALSE(FileExists(path));
        EXPECT_TRUE(world.WorkingCopies().empty());
    }
}

} // namespace

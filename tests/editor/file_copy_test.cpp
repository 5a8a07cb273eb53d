// Replacing a file with a copy: never half-written, mode kept, clear failures.

#include "editor_fixture.h"

#include "file_copy.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Keeps only the permission bits (mask 07777, the low twelve bits), so a regular file set to 0640
// compares equal to 0640 without its file-type bits.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Names in a directory, to see that no temporary file is left behind.
std::set<std::string> Entries(const std::string& directory) {
    // Leaves out "." and "..", so the set holds exactly the files the test made plus anything a
    // copy left behind; a directory that cannot be opened yields an empty set.
    std::set<std::string> names;
    if (DIR* dir = ::opendir(directory.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.insert(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

TEST(FileCopyTest, AReplacedFileTakesTheNewTextAndKeepsItsMode) {
    CEditorWorld world;
    const std::string from = world.Path("work/from.sdf");
    const std::string to = world.Path("work/to.sdf");
    WriteFile(from, "[SchedulerSetup]\nFileStatus=CHANGES_MADE\n");
    WriteFile(to, "old text");
    ::chmod(to.c_str(), 0640);
    std::string error;
    // The error text is streamed only when the assertion fails, so a refused copy reports its own
    // reason.
    ASSERT_TRUE(ReplaceFileWithCopy(from, to, error)) << error;
    EXPECT_EQ(ReadFile(to), ReadFile(from));
    EXPECT_EQ(ModeOf(to), 0640u);
    // Only the two files may remain: whatever the copy wrote on the way must be renamed into place
    // or removed before it returns.
    EXPECT_EQ(Entries(world.Path("work")), (std::set<std::string>{"from.sdf", "to.sdf"}));

    const std::string fresh = world.Path("work/new.sdf");
    // The mask is fixed at 022 so the new file's mode is predictable: a user other than root
    // expects 0644 and root expects 0600 whatever the mask; the old mask is put back afterwards.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(ReplaceFileWithCopy(from, fresh, error)) << error;
    ::umask(mask);
    EXPECT_EQ(ModeOf(fresh), ::geteuid() == 0 ? 0600u : 0644u) << "root's schedules are private";
}

TEST(FileCopyTest, AFailedCopyLeavesTheTargetAsItWasAndSaysWhy) {
    CEditorWorld world;
    const std::string from = world.Path("work/from.sdf");
    const std::string kept = world.Path("work/kept.sdf");
    WriteFile(from, "new");
    // The target is made read-only (0444) for the read-only case, and it is the file every case
    // checks afterwards.
    WriteFile(kept, "precious");
    ::chmod(kept.c_str(), 0444);
    const struct {
        const char* Case;
        std::string From;
        std::string To;
    } cases[] = {
        {"missing source", world.Path("work/none.sdf"), kept},
        {"read-only target", from, kept},
        {"directory gone", from, world.Path("gone/x.sdf")},
        {"a directory in the way", from, world.Path("work")},
        {"a source others can write", world.Path("shared.sdf"), kept},
    };
    // The planted file lives outside work, so it doesn't change the listing compared below; mode
    // 0666 lets group and others write it, which the copy must refuse.
    WriteFile(world.Path("shared.sdf"), "planted");
    ::chmod(world.Path("shared.sdf").c_str(), 0666);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        std::string error;
        EXPECT_FALSE(ReplaceFileWithCopy(c.From, c.To, error));
        EXPECT_FALSE(error.empty());
        // Only the source others can write has a fixed message to look for; the other failures
        // need only some explanation.
        if (c.From == world.Path("shared.sdf")) {
            EXPECT_NE(error.find("can be written by group or others"), std::string::npos) << error;
        }
        // Checked after every case, so a case that damaged kept.sdf fails under its own trace
        // name.
        EXPECT_EQ(ReadFile(kept), "precious");
        EXPECT_EQ(Entries(world.Path("work")), (std::set<std::string>{"from.sdf", "kept.sdf"}));
    }
}

// A full disk, simulated by a file size limit in a child process: the copy fails and the
// old file stays whole.
TEST(FileCopyTest, AFullDiskLeavesTheOldFileWhole) {
    CEditorWorld world;
    const std::string from = world.Path("work/big.sdf");
    const std::string to = world.Path("work/schedule.sdf");
    WriteFile(from, std::string(200000, 'x'));
    WriteFile(to, "the schedule as it was");
    // The copy runs in a child so the file-size limit and the ignored signal stay out of the test
    // process; the pipe carries its one-byte answer back.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of killing the
        // child, so the copy sees the error and the child can still answer.
        std::signal(SIGXFSZ, SIG_IGN);
        // 4096 bytes is far below the 200000-byte source, so writing the whole copy must cross the
        // limit.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const bool copied = ReplaceFileWithCopy(from, to, error);
        const char answer = copied ? 'Y' : 'N';
        (void)!::write(pipeFds[1], &answer, 1);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // Starts as '?' so a child that ended without writing shows up as a wrong answer.
    char answer = '?';
    // read returns 1 only if the child wrote its answer; 0 means end of file with nothing sent.
    EXPECT_EQ(::read(pipeFds[0], &answer, 1), 1);
    ::close(pipeFds[0]);
    // The child is reaped before the checks so it doesn't linger; its exit status is not examined.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(answer, 'N');
    EXPECT_EQ(ReadFile(to), "the schedule as it was");
    // No partial copy may remain beside the two originals.
    EXPECT_EQ(Entries(world.Path("work")), (std::set<std::string>{"big.sdf", "schedule.sdf"}));
}

} // namespace

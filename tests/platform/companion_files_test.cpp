// Files beside a file that another user may touch: no planted link is followed, a lock file
// others could hold is replaced, an unsafe directory is refused with its reason, and a save
// killed before its rename leaves nothing behind for long.

#include "companion_files.h"
#include "profile_file.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace qx_test;

bool IsRoot() {
    return geteuid() == 0;
}

TEST(CompanionFiles, PlantedLinksAtTheCompanionNamesAreNeverFollowed) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n");
    // Links at the names a writer creates beside the file, pointing where it must not write.
    for (const char* name : {"qx_sched.sdf.lock", "qx_sched.sdf.tmp"})
        ASSERT_EQ(symlink(dir.File(std::string("target-") + name).c_str(), dir.File(name).c_str()),
                  0);
    EXPECT_TRUE(WriteProfileString("SchedulerSetup", "FileStatus", "CHANGES_MADE", path));
    EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path), "CHANGES_MADE");
    EXPECT_FALSE(fs::exists(dir.File("target-qx_sched.sdf.lock")));
    EXPECT_FALSE(fs::exists(dir.File("target-qx_sched.sdf.tmp")));
    struct stat lock {};
    ASSERT_EQ(lstat(dir.File("qx_sched.sdf.lock").c_str(), &lock), 0);
    EXPECT_TRUE(S_ISREG(lock.st_mode)) << "the link was replaced by a private lock file";
    EXPECT_EQ(lock.st_mode & 0777, 0600u);

    // The file itself is not read or replaced through a link either.
    const std::string linked = dir.File("linked.sdf");
    ASSERT_EQ(symlink(path.c_str(), linked.c_str()), 0);
    CProfileFile profile(linked);
    EXPECT_EQ(profile.ReadString("SchedulerSetup", "FileStatus", "none", 40), "none");
    EXPECT_FALSE(profile.WriteString("SchedulerSetup", "FileStatus", "LOCKED"));
    EXPECT_NE(profile.LastError().find("symbolic link"), std::string::npos) << profile.LastError();
}

// A lock file another user could open (as older versions made it, 0644) could be held by
// that user for ever: it is replaced by a private one, and a holder of the old one holds
// up nobody.
TEST(CompanionFiles, ALockFileOthersCouldOpenIsReplacedAndItsHolderHoldsUpNobody) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n");
    const std::string lockPath = path + ".lock";
    const int old = open(lockPath.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(old, 0);
    fchmod(old, 0644);
    struct flock held {};
    held.l_type = F_WRLCK;
    held.l_whence = SEEK_SET; // the whole file, an ordinary record lock
    ASSERT_EQ(fcntl(old, F_OFD_SETLK, &held), 0);
    struct stat before {};
    fstat(old, &before);

    EXPECT_TRUE(WriteProfileString("SchedulerSetup", "FileStatus", "CHANGES_MADE", path));
    struct stat after {};
    ASSERT_EQ(stat(lockPath.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    close(old);
}

// A lock held for longer than the limit fails the operation with the reason; nothing waits
// for ever.
TEST(CompanionFiles, ALockHeldTooLongFailsTheWriteWithTheReason) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n");
    CFileDirectory directory(path);
    ASSERT_TRUE(directory.IsValid()) << directory.Error;
    CCompanionLock holder;
    std::string error;
    ASSERT_TRUE(holder.Lock(directory, error)) << error;

    CProfileFile profile(path);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(profile.WriteString("SchedulerSetup", "FileStatus", "CHANGES_MADE"));
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(waited, CCompanionLock::kLockWaitLimitMs / 1000.0 - 0.5);
    EXPECT_LT(waited, CCompanionLock::kLockWaitLimitMs / 1000.0 + 2.0);
    EXPECT_NE(profile.LastError().find("stayed taken"), std::string::npos) << profile.LastError();
    EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path), "CHANGES_SEEN");
}

TEST(CompanionFiles, RootRefusesADirectoryOrFileAnotherUserCouldChange) {
    if (!IsRoot())
        GTEST_SKIP() << "the rules for root need root";
    const struct {
        const char* what;
        mode_t directoryMode;
        uid_t directoryOwner;
        uid_t fileOwner;
        const char* reason;
    } cases[] = {
        {"writable by others", 01777, 0, 0, "can be written by group or others"},
        {"writable by the group", 0775, 0, 0, "can be written by group or others"},
        {"owned by another user", 0755, 65534, 0, "owned by user id 65534"},
        {"a file of another user", 0755, 0, 65534, "owned by user id 65534"},
        {"safe", 0755, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        CTempDirectory dir;
        const std::string path = dir.File("qx_sched.sdf");
        WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n");
        ASSERT_EQ(chown(path.c_str(), c.fileOwner, 0), 0);
        ASSERT_EQ(chmod(dir.Path.c_str(), c.directoryMode), 0);
        ASSERT_EQ(chown(dir.Path.c_str(), c.directoryOwner, 0), 0);
        CProfileFile profile(path);
        const bool written = profile.WriteString("SchedulerSetup", "FileStatus", "CHANGES_MADE");
        if (!c.reason) {
            EXPECT_TRUE(written) << c.what;
            continue;
        }
        EXPECT_FALSE(written) << c.what;
        EXPECT_NE(profile.LastError().find(c.reason), std::string::npos)
            << c.what << ": " << profile.LastError();
        EXPECT_EQ(ReadText(path), "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n") << c.what;
        EXPECT_FALSE(fs::exists(path + ".lock")) << c.what << ": nothing created there";
    }
}

// The run log's path: a link on the way is followed only where nobody but root (or this
// user) could have put it.
TEST(CompanionFiles, AppendingFollowsNoLinkAnotherUserCouldHavePlanted) {
    if (!IsRoot())
        GTEST_SKIP() << "planting as another user needs root";
    CTempDirectory dir;
    fs::create_directories(dir.Path / "victim");
    fs::create_directories(dir.Path / "public");
    ASSERT_EQ(chown((dir.Path / "public").c_str(), 65534, 65534), 0);
    ASSERT_EQ(symlink((dir.Path / "victim").c_str(), (dir.Path / "public/sub").c_str()), 0);
    ASSERT_EQ(lchown((dir.Path / "public/sub").c_str(), 65534, 65534), 0);
    ASSERT_EQ(symlink((dir.Path / "victim").c_str(), (dir.Path / "trusted").c_str()), 0);
    ASSERT_EQ(symlink((dir.Path / "victim/final.log").c_str(), (dir.Path / "link.log").c_str()), 0);

    const struct {
        std::string path;
        bool opens;
    } cases[] = {
        {(dir.Path / "public/sub/run.log").string(), false}, // planted by another user
        {(dir.Path / "trusted/run.log").string(), true},     // root's own link
        {(dir.Path / "link.log").string(), false},           // the file itself: never a link
        {(dir.Path / "public/run.log").string(), true},      // no link at all
    };
    for (const auto& c : cases) {
        std::string error;
        const int fd = OpenForAppendWithoutPlantedLinks(c.path, 0644, error);
        EXPECT_EQ(fd >= 0, c.opens) << c.path << ": " << error;
        if (fd >= 0)
            close(fd);
    }
    EXPECT_FALSE(fs::exists(dir.Path / "victim/final.log"));
    EXPECT_TRUE(fs::exists(dir.Path / "victim/run.log")) << "through root's own link";
}

// A save killed between making its hidden copy and renaming it left the copy; the next save
// removes it, and only such copies.
TEST(CompanionFiles, ASaveRemovesTheHiddenCopiesOfKilledSaves) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    const std::string source = dir.File("work.sdf");
    WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n");
    WriteText(source, "[SchedulerSetup]\nLogFile=/l\n[Event:a]\nCmdLine=/bin/true\n");
    for (const char* name : {".qx_sched.sdf.Ab3xYz", ".qx_sched.sdf.keepme1", ".other.sdf.Ab3xYz"})
        WriteText(dir.File(name), "left over");
    CProfileFile profile(path);
    const std::pair<std::string_view, std::string_view> status{"FileStatus", "CHANGES_MADE"};
    std::string error;
    ASSERT_TRUE(profile.ReplaceWithCopy(source, "SchedulerSetup", {&status, 1}, error)) << error;
    EXPECT_EQ(
        ReadText(path),
        "[SchedulerSetup]\nLogFile=/l\nFileStatus=CHANGES_MADE\n[Event:a]\nCmdLine=/bin/true\n");
    EXPECT_FALSE(fs::exists(dir.File(".qx_sched.sdf.Ab3xYz")));
    EXPECT_TRUE(fs::exists(dir.File(".qx_sched.sdf.keepme1"))) << "not a copy's name";
    EXPECT_TRUE(fs::exists(dir.File(".other.sdf.Ab3xYz"))) << "another file's copy";
}

} // namespace

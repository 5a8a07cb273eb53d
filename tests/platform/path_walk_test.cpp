// The walk to a directory: no link another user planted is followed anywhere on the way,
// nothing is made through one, and a directory on the way that another user could change is
// refused with its reason; the links and directories of root and of this user are taken.

#include "companion_files.h"
#include "path_walk.h"
#include "system_paths.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace qx_test;

constexpr uid_t kOtherUser = 65534;

bool IsRoot() {
    return geteuid() == 0;
}

// The same directory, by device and inode.
bool SameDirectory(int fd, const fs::path& path) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// A tree as another user would leave it in a shared temporary directory:
//   shared/          sticky, writable by everyone (as /tmp)
//   shared/planted   a link of the other user, to victim/
//   shared/theirs/   a directory of the other user
//   group/           writable by its group, not sticky
//   victim/          where a planted link leads; must stay empty
//   mine -> victim   a link of this user in a directory only it can write
//   via -> shared/planted   this user's link whose target passes the planted one
class PathWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!IsRoot())
            GTEST_SKIP() << "planting as another user needs root";
        Root = Dir.Path;
        fs::create_directories(Root / "shared/theirs");
        fs::create_directories(Root / "group/sub");
        fs::create_directories(Root / "victim");
        ASSERT_EQ(chmod((Root / "shared").c_str(), 01777), 0);
        ASSERT_EQ(chmod((Root / "group").c_str(), 0775), 0);
        ASSERT_EQ(chown((Root / "shared/theirs").c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(symlink((Root / "victim").c_str(), (Root / "shared/planted").c_str()), 0);
        ASSERT_EQ(lchown((Root / "shared/planted").c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(symlink((Root / "victim").c_str(), (Root / "mine").c_str()), 0);
        ASSERT_EQ(symlink((Root / "shared/planted").c_str(), (Root / "via").c_str()), 0);
    }

    CTempDirectory Dir;
    fs::path Root;
};

TEST_F(PathWalkTest, PlantedLinksAreNeverFollowedAndTrustedOnesAre) {
    const struct {
        const char* what;
        std::string path;
        bool judge;
        const char* refusal; // nullptr: opens
        fs::path opened;     // the directory it opens
    } cases[] = {
        {"a planted link in the middle",
         (Root / "shared/planted/quorvex").string(),
         false,
         "link another user could have planted",
         {}},
        {"a planted link last",
         (Root / "shared/planted").string(),
         false,
         "link another user could have planted",
         {}},
        {"this user's link whose target passes a planted one",
         (Root / "via/quorvex").string(),
         false,
         "link another user could have planted",
         {}},
        {"this user's own link", (Root / "mine").string(), false, nullptr, Root / "victim"},
        {"a relative path", "", false, nullptr, Root / "victim"},
        {"a sticky directory on the way", (Root / "shared/theirs").string(), true, nullptr,
         Root / "shared/theirs"},
        {"a directory of another user on the way",
         (Root / "shared/theirs/x").string(),
         true,
         "owned by user id 65534",
         {}},
        {"a group-writable directory on the way",
         (Root / "group/sub").string(),
         true,
         "can be written by group or others",
         {}},
        {"the same, not judged", (Root / "group/sub").string(), false, nullptr, Root / "group/sub"},
    };
    fs::create_directories(Root / "shared/theirs/x");
    for (const auto& c : cases) {
        std::string path = c.path;
        std::string previous;
        if (path.empty()) {
            // From the directory that holds the link, through it and back out and in again.
            previous = fs::current_path().string();
            fs::current_path(Root);
            path = "./mine/../mine";
        }
        CPathWalk walk;
        walk.JudgeDirectories = c.judge;
        std::string error;
        bool untrusted = false;
        const int fd = OpenDirectoryWithoutPlantedLinks(path, walk, error, &untrusted);
        if (!previous.empty())
            fs::current_path(previous);
        if (c.refusal == nullptr) {
            EXPECT_GE(fd, 0) << c.what << ": " << error;
            EXPECT_TRUE(fd >= 0 && SameDirectory(fd, c.opened)) << c.what;
        } else {
            EXPECT_LT(fd, 0) << c.what;
            EXPECT_TRUE(untrusted) << c.what;
            EXPECT_NE(error.find(c.refusal), std::string::npos) << c.what << ": " << error;
        }
        if (fd >= 0)
            close(fd);
    }
}

// Root's schedule directory behind a planted link: neither the directory nor the schedule
// file, its lock or its run log is made through it, and the reason names the link.
TEST_F(PathWalkTest, NothingIsMadeThroughAPlantedLink) {
    const std::string directory = (Root / "shared/planted/quorvex").string();
    EXPECT_FALSE(MakeDirectories(directory));
    const CFileDirectory opened(directory + "/qx_sched.sdf");
    EXPECT_FALSE(opened.IsValid());
    EXPECT_TRUE(opened.Untrusted);
    EXPECT_NE(opened.Error.find("link another user could have planted"), std::string::npos)
        << opened.Error;
    std::string error;
    EXPECT_LT(OpenForAppendWithoutPlantedLinks(directory + "/qx_sched.log", 0600, error), 0);
    EXPECT_TRUE(fs::is_empty(Root / "victim"));

    // Through this user's own link the same directory is made, and only once.
    EXPECT_TRUE(MakeDirectories((Root / "mine/quorvex/deeper").string()));
    EXPECT_TRUE(fs::is_directory(Root / "victim/quorvex/deeper"));
    EXPECT_TRUE(MakeDirectories((Root / "mine/quorvex/deeper").string()));
}

} // namespace

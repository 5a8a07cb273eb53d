// Replacing a file by rename: no planted link is written through, the replaced file's mode is
// kept, what killed writers left is cleaned, and a version-checked replace never goes over a
// version it did not read.

#include "companion_files.h"
#include "file_replace.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace qx_test;

std::set<std::string> Entries(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

ReplaceOutcome Replace(const std::string& path, std::string_view text, TemporaryName temporary,
                       const CFileIdentity* expected = nullptr) {
    const CFileDirectory directory(path);
    CReplacement replacement;
    replacement.Text = text;
    replacement.Temporary = temporary;
    replacement.Expected = expected;
    std::string error;
    const ReplaceOutcome outcome = ReplaceFile(directory, replacement, error);
    if (outcome == ReplaceOutcome::Failed)
        ADD_FAILURE() << error;
    return outcome;
}

// The identity of the file as a reader that read it would remember it.
CFileIdentity ReadIdentity(const std::string& path) {
    const CFileDirectory directory(path);
    std::string data;
    CFileIdentity identity;
    std::string error;
    EXPECT_EQ(ReadTrustedVersion(directory, data, identity, error), ReadOutcome::Read) << error;
    return identity;
}

TEST(FileReplace, PlantedLinksAreReplacedNeverWrittenThrough) {
    for (const TemporaryName temporary : {TemporaryName::Fixed, TemporaryName::Unique}) {
        SCOPED_TRACE(temporary == TemporaryName::Fixed ? "fixed" : "unique");
        CTempDirectory dir;
        const std::string path = dir.File("f.ini");
        const std::string target = dir.File("target");
        WriteText(target, "precious");
        // A link at the file's own name and one at the fixed temporary name.
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
        ASSERT_EQ(symlink(target.c_str(), (path + ".tmp").c_str()), 0);
        EXPECT_EQ(Replace(path, "new", temporary), ReplaceOutcome::Done);
        EXPECT_EQ(ReadText(target), "precious");
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link itself was replaced";
        EXPECT_EQ(ReadText(path), "new");
        // The unique temporary leaves the fixed name alone; the fixed one took its place.
        const std::set<std::string> expected =
            temporary == TemporaryName::Fixed
                ? std::set<std::string>{"f.ini", "target"}
                : std::set<std::string>{"f.ini", "f.ini.tmp", "target"};
        EXPECT_EQ(Entries(dir.Path), expected);
    }
}

TEST(FileReplace, AReplacementKeepsTheModeAndANewFileTakesTheCallersLessTheUmask) {
    CTempDirectory dir;
    const std::string kept = dir.File("kept.ini");
    WriteText(kept, "old");
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    const ino_t before = InodeOf(kept);
    EXPECT_EQ(Replace(kept, "new", TemporaryName::Fixed), ReplaceOutcome::Done);
    struct stat st {};
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(st.st_ino, before) << "replaced by rename";

    const struct {
        bool Exact;
        mode_t Expected;
    } cases[] = {{false, 0604 & ~077}, {true, 0604}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Exact);
        const std::string path = dir.File(c.Exact ? "exact.ini" : "masked.ini");
        const CFileDirectory directory(path);
        CReplacement replacement;
        replacement.Text = "x";
        replacement.NewMode = 0604;
        replacement.NewModeExact = c.Exact;
        std::string error;
        const mode_t previous = umask(077);
        EXPECT_EQ(ReplaceFile(directory, replacement, error), ReplaceOutcome::Done) << error;
        umask(previous);
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.Expected);
    }

    if (geteuid() != 0)
        return; // keeping another user's ownership needs root
    ASSERT_EQ(chown(kept.c_str(), 4321, 4321), 0);
    EXPECT_EQ(Replace(kept, "root's edit", TemporaryName::Unique), ReplaceOutcome::Done);
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4321u);
}

// What killed writers left beside the file goes, and nothing else: not the companions, not a
// name that merely looks alike, not another file's copies, not a link.
TEST(FileReplace, TheCleanerRemovesOnlyStaleTemporariesOfTheFile) {
    CTempDirectory dir;
    const std::string path = dir.File("q.sdf");
    WriteText(path, "[A]\n");
    const std::set<std::string> stale = {"q.sdf.tmp", ".q.sdf.Ab3xYz", "q.sdf.Zz9Yy8"};
    const std::set<std::string> kept = {"q.sdf",       "q.sdf.lock",     "q.sdf.engine",
                                        "q.sdf.keep",  ".q.sdf.long123", ".other.sdf.Ab3xYz",
                                        "q.sdf.link12"};
    for (const std::string& name : stale)
        WriteText(dir.File(name), "left over");
    for (const std::string& name : kept)
        if (name != "q.sdf" && name != "q.sdf.link12")
            WriteText(dir.File(name), "kept");
    ASSERT_EQ(symlink(path.c_str(), dir.File("q.sdf.link12").c_str()), 0);
    RemoveStaleTemporaries(CFileDirectory(path));
    EXPECT_EQ(Entries(dir.Path), kept);
}

// A replace of the version read goes in only while the file is still that version: a newer
// version renamed into place, or the file changed in place, is left as its writer left it.
TEST(FileReplace, AVersionCheckedReplaceNeverGoesOverANewerVersion) {
    const struct {
        const char* Case;
        void (*Change)(const std::string& path);
        ReplaceOutcome Expected;
        const char* Text;
    } cases[] = {
        {"unchanged", [](const std::string&) {}, ReplaceOutcome::Done, "mine"},
        {"renamed over",
         [](const std::string& path) {
             WriteText(path + ".other", "theirs");
             ASSERT_EQ(rename((path + ".other").c_str(), path.c_str()), 0);
         },
         ReplaceOutcome::Superseded, "theirs"},
        {"written in place",
         [](const std::string& path) {
             const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(write(fd, "edited", 6), 6);
             close(fd);
         },
         ReplaceOutcome::Superseded, "edited"},
        {"made where there was none", [](const std::string& path) { WriteText(path, "created"); },
         ReplaceOutcome::Superseded, "created"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        CTempDirectory dir;
        const std::string path = dir.File("s.sdf");
        const bool createdLater = std::string(c.Case) == "made where there was none";
        if (!createdLater)
            WriteText(path, "read");
        const CFileIdentity read = ReadIdentity(path);
        EXPECT_EQ(read.Exists, !createdLater);
        c.Change(path);
        EXPECT_EQ(Replace(path, "mine", TemporaryName::Fixed, &read), c.Expected);
        EXPECT_EQ(ReadText(path), c.Text);
        EXPECT_EQ(Entries(dir.Path), std::set<std::string>{"s.sdf"}) << "no temporary is left";
    }
}

} // namespace

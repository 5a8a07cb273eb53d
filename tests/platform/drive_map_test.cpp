/*
 * Tests how drive letters map to directories. Each letter is a link named like "c:" in the
 * directory that QX_DRIVE_MAP names. A letter's type comes from the mount table that
 * QX_MOUNT_TABLE names. Paths in drive-letter form are rewritten through the map. The fixture sets
 * both variables in SetUp and clears them in TearDown, so each test sees only its own map and
 * mount table.
 */
#include "drive_map.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using qx_test::CTempDirectory;
using qx_test::WriteText;

// A drive map and a mount table of the test's own: c is the temporary directory, d a
// network mount below it, and nothing else.
class DriveMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Dir.Path / "map");
        fs::create_directories(Dir.Path / "net share/data");
        fs::create_directory_symlink(Dir.Path, Dir.Path / "map/c:");
        fs::create_directory_symlink(Dir.Path / "net share", Dir.Path / "map/d:");
        const std::string net = (Dir.Path / "net share").string();
        std::string escaped;
        // A mount table writes a space in a mount point as the octal escape \040, so "net share"
        // must be escaped this way for the reader to match it.
        for (const char c : net)
            escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
        // The first record is a local ext4 root. The second makes the "net share" directory a cifs
        // mount whose source is //files/public.
        WriteText(Dir.File("mountinfo"), "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                         "40 22 0:50 / " +
                                             escaped + " rw - cifs //files/public rw\n");
        setenv("QX_DRIVE_MAP", Dir.File("map").c_str(), 1);
        setenv("QX_MOUNT_TABLE", Dir.File("mountinfo").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("QX_DRIVE_MAP");
        unsetenv("QX_MOUNT_TABLE");
    }
    CTempDirectory Dir;
};

TEST_F(DriveMapTest, LettersNameTheDirectoriesOfTheMapAndTheirTypes) {
    const std::string root = fs::canonical(Dir.Path).string();
    EXPECT_EQ(DriveRoot('C'), root);
    EXPECT_EQ(MappedDrives(), (std::vector<char>{'c', 'd'}));
    // A letter with no link in the map, or a character that is not a letter, has no root; 'C'
    // above finds the same link as 'c'.
    EXPECT_FALSE(DriveRoot('e').has_value());
    EXPECT_FALSE(DriveRoot('1').has_value());
    EXPECT_EQ(DriveTypeOfLetter('c'), DriveType::Fixed);
    EXPECT_EQ(DriveTypeOfLetter('d'), DriveType::Remote);
    EXPECT_EQ(DriveTypeOfLetter('e'), DriveType::NoRootDir);
    EXPECT_EQ(DriveTypeOfPath("d:\\data\\a.txt"), DriveType::Remote);
    EXPECT_EQ(DriveTypeOfPath(root + "/net share/data"), DriveType::Remote);
    // "net shared" only shares text with the mount point "net share" and is not below it, so it
    // falls back to the ext4 root and is Fixed.
    EXPECT_EQ(DriveTypeOfPath(root + "/net shared"), DriveType::Fixed); // no prefix match
    EXPECT_EQ(DriveTypeOfPath("relative/path"), DriveType::NoRootDir);

    EXPECT_EQ(PathThroughDriveMap("c:\\logs\\scan.txt"), root + "/logs/scan.txt");
    EXPECT_EQ(PathThroughDriveMap("C:\\"), root);
    // A letter that is not mapped, or a path not in drive-letter form, comes back unchanged.
    EXPECT_EQ(PathThroughDriveMap("q:\\x"), "q:\\x");
    EXPECT_EQ(PathThroughDriveMap("/var/x"), "/var/x");

    // d:\data lies under the cifs mount, so its part below the mount point, /data, is joined to
    // the source //files/public. c is on the local root and has no universal name.
    EXPECT_EQ(UniversalName("d:\\data"), "//files/public/data");
    EXPECT_FALSE(UniversalName("c:\\").has_value());
}

// The map directory named here does not exist, so c alone is mapped, to /.
TEST_F(DriveMapTest, WithoutAMapLetterCIsTheRoot) {
    setenv("QX_DRIVE_MAP", Dir.File("none").c_str(), 1);
    EXPECT_EQ(DriveRoot('c'), "/");
    EXPECT_EQ(MappedDrives(), std::vector<char>{'c'});
    EXPECT_EQ(PathThroughDriveMap("c:\\etc\\x"), "/etc/x");
    EXPECT_EQ(DriveTypeOfLetter('c'), DriveType::Fixed);
}

} // namespace

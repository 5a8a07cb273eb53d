#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Drive letters on this platform. A letter names a mounted file system through the drive
// map, a directory of links named "c:", "d:", ... to the directories the letters stand for:
// $QX_DRIVE_MAP when set, else <config home>/quorvex/drives. Without a link "c:" the letter
// c stands for "/". A drive's type comes from the file system mounted there, read from the
// mount table (/proc/self/mountinfo, or $QX_MOUNT_TABLE in the same format): network file
// systems are remote drives, all others fixed.

// The numbers of the drive types, as the editor's code names them.
enum class DriveType : unsigned {
    Unknown = 0,
    NoRootDir = 1, // the letter names nothing
    Fixed = 3,
    Remote = 4,
};

// The drive map's directory.
std::string DriveMapDirectory();

// The directory that drive `letter` (either case) stands for; empty when none.
std::optional<std::string> DriveRoot(char letter);

// The letters a to z that name a directory, in order, lower case.
std::vector<char> MappedDrives();

// The type of the file system that holds `path` (an absolute path, or one beginning with a
// drive letter and a colon, read through the drive map). NoRootDir for anything else.
DriveType DriveTypeOfPath(std::string_view path);

// The type of drive `letter`.
DriveType DriveTypeOfLetter(char letter);

// `path` with a leading drive letter and colon ("c:\logs\a.txt", "d:") turned into the path
// under the directory the letter stands for, backslashes as '/'; any other path unchanged.
// Unchanged also when the letter names nothing.
std::string PathThroughDriveMap(std::string_view path);

// The universal name of a path on a remote drive: the mounted file system's source (the
// server and its share) followed by the rest of the path. Empty on a fixed drive.
std::optional<std::string> UniversalName(std::string_view path);

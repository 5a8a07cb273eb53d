/*
 * Turns paths that begin with a drive letter into real paths through a directory of links, and
 * classifies the file system that holds a path by reading the mount table. PathThroughDriveMap
 * asks DriveRoot for the letter's directory, which resolves the link "<letter>:" with realpath.
 * AbsolutePath accepts only a result that begins with '/'. MountOf picks the mount that holds it,
 * and IsNetworkFileSystem decides from that mount's type both the drive type and whether a
 * universal name exists. Nothing is cached: every call rereads the environment, the link and the
 * mount table.
 */
#include "drive_map.h"

#include "ascii_text.h"
#include "system_paths.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <limits.h>
#include <sstream>
#include <stdlib.h>

namespace {

bool IsDriveLetter(char c) {
    // isalpha alone may accept bytes above 0x7F in some locales, so only ASCII letters count as
    // drive letters.
    return std::isalpha(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80;
}

// Octal escapes of the mount table ("\040" for a blank) read back.
std::string Unescape(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The four characters "\ddd" are consumed: three by i += 3, and the fourth by the loop's
        // ++i.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::isdigit(static_cast<unsigned char>(field[i + 1])) != 0) {
            text += static_cast<char>(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

struct CMount {
    std::string Point;
    std::string Type;
    std::string Source;
};

// The mount that holds `path`: the one with the longest mount point that is a leading part
// of the path, the last such one when mounts are stacked.
std::optional<CMount> MountOf(const std::string& path) {
    const char* table = std::getenv("QX_MOUNT_TABLE");
    std::ifstream in(table != nullptr && *table != '\0' ? table : "/proc/self/mountinfo");
    std::optional<CMount> best;
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root point options [optional...] - type source super
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options, word;
        if (!(fields >> id >> parent >> device >> root >> point >> options))
            continue;
        // Skips the optional fields up to the "-" separator; type and source follow it.
        while (fields >> word && word != "-") {
        }
        CMount mount;
        if (!(fields >> mount.Type >> mount.Source))
            continue;
        mount.Point = Unescape(point);
        mount.Source = Unescape(mount.Source);
        const std::string& p = mount.Point;
        // A mount holds the path only at a '/' boundary. For "/mnt/data/x", "/mnt/data" holds it
        // and "/mnt/dat" does not. Because of >=, a later line of equal length replaces an earlier
        // one.
        const bool holds =
            p == "/" || path == p ||
            (path.size() > p.size() && path.compare(0, p.size(), p) == 0 && path[p.size()] == '/');
        if (holds && (!best || p.size() >= best->Point.size()))
            best = mount;
    }
    return best;
}

bool IsNetworkFileSystem(const std::string& type) {
    static constexpr std::array<std::string_view, 14> kRemote{
        "nfs", "nfs4",  "cifs", "smb3", "smbfs",      "fuse.sshfs", "sshfs",
        "afs", "ncpfs", "ceph", "9p",   "fuse.davfs", "davfs",      "glusterfs"};
    for (const std::string_view remote : kRemote) {
        if (type == remote)
            return true;
    }
    return false;
}

// The absolute path `path` stands for, with a drive letter read through the map.
std::optional<std::string> AbsolutePath(std::string_view path) {
    const std::string mapped = PathThroughDriveMap(path);
    if (mapped.empty() || mapped[0] != '/')
        return std::nullopt;
    return mapped;
}

} // namespace

std::string DriveMapDirectory() {
    const char* map = std::getenv("QX_DRIVE_MAP");
    if (map != nullptr && *map != '\0')
        return map;
    return ConfigHome() + "/quorvex/drives";
}

std::optional<std::string> DriveRoot(char letter) {
    if (!IsDriveLetter(letter))
        return std::nullopt;
    const char lower = LowerAscii(letter);
    const std::string link = DriveMapDirectory() + "/" + lower + ":";
    char resolved[PATH_MAX];
    // realpath follows the link and any links beyond it. It fails when the link or its target is
    // missing, and then the letter maps to nothing, except c.
    if (realpath(link.c_str(), resolved) != nullptr)
        return std::string(resolved);
    if (lower == 'c')
        return std::string("/");
    return std::nullopt;
}

std::vector<char> MappedDrives() {
    std::vector<char> drives;
    // Each letter costs one realpath call. A letter counts only if its link resolves, except c,
    // which always counts.
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        if (DriveRoot(letter))
            drives.push_back(letter);
    }
    return drives;
}

std::string PathThroughDriveMap(std::string_view path) {
    if (path.size() < 2 || path[1] != ':' || !IsDriveLetter(path[0]))
        return std::string(path);
    const auto root = DriveRoot(path[0]);
    if (!root)
        return std::string(path);
    // "d:\logs\a.txt" with d: resolving to "/srv/d" gives rest "logs/a.txt" and then
    // "/srv/d/logs/a.txt". When the root is "/", the result is "/logs/a.txt", not "//logs/a.txt".
    std::string rest(path.substr(2));
    for (char& c : rest) {
        if (c == '\\')
            c = '/';
    }
    while (!rest.empty() && rest[0] == '/')
        rest.erase(0, 1);
    if (rest.empty())
        return *root;
    return *root == "/" ? "/" + rest : *root + "/" + rest;
}

DriveType DriveTypeOfPath(std::string_view path) {
    const auto absolute = AbsolutePath(path);
    if (!absolute)
        return DriveType::NoRootDir;
    const auto mount = MountOf(*absolute);
    // An unreadable mount table, or one with no holding mount, yields Unknown rather than Fixed.
    if (!mount)
        return DriveType::Unknown;
    return IsNetworkFileSystem(mount->Type) ? DriveType::Remote : DriveType::Fixed;
}

DriveType DriveTypeOfLetter(char letter) {
    const auto root = DriveRoot(letter);
    return root ? DriveTypeOfPath(*root) : DriveType::NoRootDir;
}

std::optional<std::string> UniversalName(std::string_view path) {
    const auto absolute = AbsolutePath(path);
    if (!absolute)
        return std::nullopt;
    const auto mount = MountOf(*absolute);
    if (!mount || !IsNetworkFileSystem(mount->Type))
        return std::nullopt;
    // A source "srv:/share" mounted at "/mnt/s" turns "/mnt/s/a/b" into "srv:/share/a/b". A root
    // mount keeps the whole path.
    return mount->Source + absolute->substr(mount->Point == "/" ? 0 : mount->Point.size());
}

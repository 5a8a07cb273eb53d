/*
 * Derives the suite's system and user locations from environment variables, each with a fallback,
 * and trims trailing slashes so that callers can append "/name". It also creates directories
 * through the link-avoiding path walk. WindowsDirectory is WindowsDirectoryPath plus creation; the
 * other path functions only compute strings.
 */
#include "system_paths.h"

#include "path_walk.h"

#include <cstdlib>
#include <unistd.h>

namespace {

// Unset and set-but-empty variables both yield an empty string, so callers treat the two alike.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string HomeDirectory() {
    std::string home = Environment("HOME");
    return home.empty() ? std::string("/") : home;
}

// A lone "/" is kept so that the root is never emptied; "/tmp/d//" becomes "/tmp/d".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string SystemRoot() {
    std::string root = WithoutTrailingSlash(Environment("QX_SYSTEM_ROOT"));
    // A root of "/" means the real tree and is returned as empty, so prefixing it to
    // "/var/lib/quorvex" still yields an absolute path.
    return root == "/" ? std::string() : root;
}

std::string ConfigHome() {
    std::string config = Environment("XDG_CONFIG_HOME");
    return config.empty() ? HomeDirectory() + "/.config" : WithoutTrailingSlash(config);
}

std::string DataHome() {
    std::string data = Environment("XDG_DATA_HOME");
    return data.empty() ? HomeDirectory() + "/.local/share" : WithoutTrailingSlash(data);
}

std::string WindowsDirectoryPath() {
    std::string directory = WithoutTrailingSlash(Environment("QX_WINDIR"));
    // Effective user 0 gets the system tree. Example: for any other user with
    // XDG_DATA_HOME="/tmp/d/", the result is "/tmp/d/quorvex".
    if (directory.empty())
        directory = geteuid() == 0 ? SystemRoot() + "/var/lib/quorvex" : DataHome() + "/quorvex";
    return directory;
}

std::string WindowsDirectory() {
    std::string directory = WindowsDirectoryPath();
    MakeDirectories(directory);
    return directory;
}

std::string ComputerName() {
    char name[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte keeps the name terminated
    // even when gethostname truncates it.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    std::string result(name);
    if (result.size() > 15)
        result.resize(15);
    return result;
}

bool MakeDirectories(const std::string& path, unsigned mode) {
    if (path.empty())
        return false;
    CPathWalk walk;
    walk.CreateMode = mode;
    std::string error;
    // Success is judged by getting a descriptor for the finished directory; the descriptor only
    // serves as proof and is closed at once.
    const int fd = OpenDirectoryWithoutPlantedLinks(path, walk, error);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

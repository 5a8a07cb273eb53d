#include "system_paths.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string HomeDirectory() {
    std::string home = Environment("HOME");
    return home.empty() ? std::string("/") : home;
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string SystemRoot() {
    std::string root = WithoutTrailingSlash(Environment("QX_SYSTEM_ROOT"));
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
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash), mode))
        return false;
    return mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST;
}

#pragma once

// Files for tests: a private temporary directory, whole-file reads and writes, and a wait for
// text that another process writes into a file.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx_test {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with everything in it
// when the object goes: the permissions a test took from its directories are given back
// first, so that nothing stays behind.
class CTempDirectory {
public:
    CTempDirectory() {
        std::string pattern = (fs::temp_directory_path() / "qx_test_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            Path = pattern;
    }
    ~CTempDirectory() {
        if (Path.empty())
            return;
        std::error_code ignored;
        fs::permissions(Path, fs::perms::owner_all, fs::perm_options::add, ignored);
        // Links are not followed: only the tree's own directories are opened up.
        for (auto it = fs::recursive_directory_iterator(Path, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->symlink_status(ignored).type() == fs::file_type::directory)
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(Path, ignored);
    }
    CTempDirectory(const CTempDirectory&) = delete;
    CTempDirectory& operator=(const CTempDirectory&) = delete;

    // The path of `name` inside the directory.
    std::string File(const std::string& name) const { return (Path / name).string(); }

    fs::path Path;
};

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The inode of a file, 0 when there is none: tells a rewrite (new inode) from an edit.
inline ino_t InodeOf(const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Waits until the file at `path` holds `text`, woken by the changes in its directory (so a
// file that is made later, or replaced by a rename, is seen too); false when it does not
// within `timeoutMs`.
inline bool WaitForTextInFile(const fs::path& path, const std::string& text,
                              int timeoutMs = 20000) {
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
    inotify_add_watch(watch, directory.c_str(),
                      IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool found = false;
    while (!(found = ReadText(path).find(text) != std::string::npos)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{watch, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1)
            break;
        char events[4096];
        while (read(watch, events, sizeof events) > 0) {
        }
    }
    close(watch);
    return found;
}

} // namespace qx_test

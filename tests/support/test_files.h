#pragma once

// Files for tests: a private temporary directory and whole-file reads and writes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace qx_test {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with everything in it
// (write permission restored first) when the object goes.
class CTempDirectory {
public:
    CTempDirectory() {
        std::string pattern = (fs::temp_directory_path() / "qx_test_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            Path = pattern;
    }
    ~CTempDirectory() {
        std::error_code ignored;
        fs::permissions(Path, fs::perms::owner_all, fs::perm_options::add, ignored);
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

} // namespace qx_test

#pragma once

// A private tree for a benchmark of the editor: the settings, the Windows directory and the
// temporary files, set through the environment; removed again by RemoveBenchWorld, or with
// the CBenchWorld that made it. Declared before the objects that use it, a CBenchWorld
// member outlives them, so settings they write as they end land in the tree it removes.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

inline std::string MakeBenchWorld(const std::string& name) {
    std::string pattern = "/tmp/" + name + ".XXXXXX";
    const std::string root = ::mkdtemp(pattern.data());
    for (const char* sub : {"win", "cfg", "tmp", "home"})
        ::mkdir((root + "/" + sub).c_str(), 0755);
    ::setenv("QX_WINDIR", (root + "/win").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/cfg").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    return root;
}

inline void RemoveBenchWorld(const std::string& root) {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

struct CBenchWorld {
    explicit CBenchWorld(const std::string& name) : Root(MakeBenchWorld(name)) {}
    ~CBenchWorld() { RemoveBenchWorld(Root); }
    CBenchWorld(const CBenchWorld&) = delete;
    CBenchWorld& operator=(const CBenchWorld&) = delete;
    const std::string Root;
};

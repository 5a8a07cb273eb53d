#pragma once

// A private world for one editor test: the Windows directory, configuration, data, home
// and temporary directories all in a new temporary tree, set through the environment for
// the test's duration, and the resource library loaded.

#include "framework/modal.h"
#include "framework/resources.h"

#include "environment_guard.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

class CEditorWorld {
public:
    CEditorWorld() {
        for (const char* sub : {"win", "cfg", "data", "home", "tmp", "work"})
            ::mkdir((Root + "/" + sub).c_str(), 0755);
        Environment.Set("QX_WINDIR", Root + "/win");
        Environment.Set("XDG_CONFIG_HOME", Root + "/cfg");
        Environment.Set("XDG_DATA_HOME", Root + "/data");
        Environment.Set("HOME", Root + "/home");
        Environment.Set("TMPDIR", Root + "/tmp");
        Environment.Set("QX_HELP_DIR", std::string(QX_BIN_DIR) + "/help");
        CResources::Instance().Load("libqx_schui.so");
    }
    CEditorWorld(const CEditorWorld&) = delete;
    CEditorWorld& operator=(const CEditorWorld&) = delete;

    std::string Path(const std::string& relative) const { return Root + "/" + relative; }
    std::string WinDir() const { return Root + "/win"; }
    std::string TempDir() const { return Root + "/tmp"; }

    // The files in the temporary directory whose names begin with "QXS".
    std::vector<std::string> WorkingCopies() const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(TempDir().c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                // Each working copy lies in a private directory of its own.
                if (name.rfind("QXS", 0) == 0)
                    names.push_back(TempDir() + "/" + name + "/qx_sched.sdf");
            }
            ::closedir(dir);
        }
        return names;
    }

private:
    // The tree goes after the environment has its values back.
    qx_test::CTempDirectory Directory;
    std::string Root = Directory.Path.string();
    qx_test::CEnvironmentGuard Environment;
};

inline std::string ReadFile(const std::string& path) {
    return qx_test::ReadText(path);
}

inline void WriteFile(const std::string& path, const std::string& text) {
    qx_test::WriteText(path, text);
}

// The text of one key of one section of a profile file, as a reader sees it ("" when
// missing): enough to look into the files the editor leaves behind.
inline std::string KeyOf(const std::string& fileText, const std::string& section,
                         const std::string& key) {
    std::istringstream in(fileText);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[" + section + "]";
            continue;
        }
        if (inSection && line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return {};
}

inline bool HasSection(const std::string& fileText, const std::string& section) {
    return fileText.find("[" + section + "]") != std::string::npos;
}

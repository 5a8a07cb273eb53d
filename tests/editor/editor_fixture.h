#pragma once

// A private world for one editor test: the Windows directory, configuration, data, home
// and temporary directories all in a new temporary tree, set through the environment for
// the test's duration, and the resource library loaded.

#include "framework/modal.h"
#include "framework/resources.h"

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
        char pattern[] = "/tmp/qx_editor_test.XXXXXX";
        Root = ::mkdtemp(pattern);
        for (const char* sub : {"win", "cfg", "data", "home", "tmp", "work"})
            ::mkdir((Root + "/" + sub).c_str(), 0755);
        Set("QX_WINDIR", Root + "/win");
        Set("XDG_CONFIG_HOME", Root + "/cfg");
        Set("XDG_DATA_HOME", Root + "/data");
        Set("HOME", Root + "/home");
        Set("TMPDIR", Root + "/tmp");
        Set("QX_HELP_DIR", std::string(QX_BIN_DIR) + "/help");
        CResources::Instance().Load("libqx_schui.so");
    }
    ~CEditorWorld() {
        for (auto it = Saved.rbegin(); it != Saved.rend(); ++it) {
            if (it->second.has_value)
                ::setenv(it->first.c_str(), it->second.value.c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        std::string command = "chmod -R u+w '" + Root + "' && rm -rf '" + Root + "'";
        if (std::system(command.c_str()) != 0) {
        }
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
    struct CSavedValue {
        bool has_value;
        std::string value;
    };
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        Saved.emplace_back(name, CSavedValue{old != nullptr, old != nullptr ? old : ""});
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::string Root;
    std::vector<std::pair<std::string, CSavedValue>> Saved;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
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

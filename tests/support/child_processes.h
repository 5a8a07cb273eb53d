#pragma once

// The children of this process as /proc tells them, and which of them are zombies: what a
// test of reaping looks at.

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace qx_test {

struct CChildProcess {
    pid_t Id = 0;
    bool Zombie = false;
};

// The children of this process now.
inline std::vector<CChildProcess> ChildProcesses() {
    std::vector<CChildProcess> children;
    const std::string self = std::to_string(getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream status(entry.path() / "status");
        std::string line;
        bool zombie = false;
        bool ours = false;
        while (std::getline(status, line)) {
            if (line.starts_with("State:"))
                zombie = line.find('Z', 6) != std::string::npos;
            if (line.starts_with("PPid:"))
                ours = line.substr(line.find_first_not_of(" \t", 5)) == self;
        }
        if (ours)
            children.push_back({static_cast<pid_t>(std::stoi(name)), zombie});
    }
    return children;
}

// How many children of this process are zombies now.
inline int ZombieChildren() {
    int zombies = 0;
    for (const CChildProcess& child : ChildProcesses())
        zombies += child.Zombie ? 1 : 0;
    return zombies;
}

} // namespace qx_test

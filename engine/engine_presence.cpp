/*
 * Tells whether a live engine holds the write lock on the schedule file's companion ".engine"
 * file, by asking the system about a conflicting open-file-description lock and, when one exists,
 * reading the process id text stored at the file's start.
 */
#include "engine_presence.h"

#include "companion_files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

flock WholeFile(short type) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

} // namespace

std::optional<pid_t> RunningEngine(const std::string& schedulePath) {
    const std::string path = schedulePath + CEngineLock::kEngineSuffix;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // Zero l_start and l_len cover the whole file, so a lock on any byte of it is found.
    flock lock = WholeFile(F_WRLCK);
    char text[32] = {};
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    const ssize_t got = held ? ::pread(fd, text, sizeof text - 1, 0) : -1;
    ::close(fd);
    if (!held)
        return std::nullopt;
    // "4711\n" gives 4711; empty, unreadable or non-positive text gives 0.
    const long pid = got > 0 ? std::strtol(text, nullptr, 10) : 0;
    return static_cast<pid_t>(pid > 0 ? pid : 0);
}

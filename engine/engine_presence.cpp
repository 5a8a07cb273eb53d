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

std::string EnginePresencePath(const std::string& schedulePath) {
    return schedulePath + ".engine";
}

CEnginePresence::CEnginePresence(const std::string& schedulePath) {
    const CFileDirectory directory(EnginePresencePath(schedulePath));
    if (!directory.IsValid())
        return;
    const int fd =
        ::openat(directory.Descriptor(), directory.FileName().c_str(),
                 O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    struct stat st {};
    flock lock = WholeFile(F_WRLCK);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        ::close(fd);
        return;
    }
    Fd = fd;
}

CEnginePresence::~CEnginePresence() {
    if (Fd >= 0)
        ::close(Fd); // drops the lock
}

std::optional<pid_t> RunningEngine(const std::string& schedulePath) {
    const std::string path = EnginePresencePath(schedulePath);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    flock lock = WholeFile(F_WRLCK);
    char text[32] = {};
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    const ssize_t got = held ? ::pread(fd, text, sizeof text - 1, 0) : -1;
    ::close(fd);
    if (!held)
        return std::nullopt;
    const long pid = got > 0 ? std::strtol(text, nullptr, 10) : 0;
    return static_cast<pid_t>(pid > 0 ? pid : 0);
}

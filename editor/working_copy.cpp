/*
 * Makes the editor's working file with mkstemp, fills it from a source file, and records its path,
 * and that path plus ".lock", in fixed buffers that a signal handler removes. Create and Remove
 * change those buffers and the handlers only while CBlockCleanupSignals holds the three signals
 * back. A signal arriving meanwhile is therefore delivered once the state is whole again.
 */
#include "working_copy.h"

#include "file_copy.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// The path the signal handler removes; written only while no signal handler is armed.
char gCleanupPath[4096] = {};
char gCleanupLock[4096] = {};

// After removing the files the handler restores the default action and raises the signal again, so
// the program ends as that signal ends it.
extern "C" void RemoveOnSignal(int signalNumber) {
    if (gCleanupPath[0] != '\0') {
        ::unlink(gCleanupPath);
        ::unlink(gCleanupLock);
    }
    std::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

void ArmSignals(const std::string& path) {
    const std::string lock = path + ".lock";
    // A lock path that does not fit with its terminator leaves the handlers unarmed; the shorter
    // path fits whenever the lock path does.
    if (lock.size() >= sizeof gCleanupLock)
        return;
    std::memcpy(gCleanupPath, path.c_str(), path.size() + 1);
    std::memcpy(gCleanupLock, lock.c_str(), lock.size() + 1);
    struct sigaction action {};
    action.sa_handler = RemoveOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
}

void DisarmSignals() {
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signalNumber, SIG_DFL);
    // An empty path makes a handler call that comes late remove nothing.
    gCleanupPath[0] = '\0';
}

} // namespace

std::string CWorkingCopy::TemporaryDirectory() {
    const char* directory = std::getenv("TMPDIR");
    std::string result = directory != nullptr && *directory != '\0' ? directory : "/tmp";
    // Trailing slashes are dropped but a lone "/" is kept: "/var/tmp//" gives "/var/tmp".
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

CWorkingCopy::~CWorkingCopy() { Remove(); }

namespace {

// Holds back the cleanup signals while the copy is being made, so that a signal in between
// cannot leave a file behind that the handler does not know of yet.
class CBlockCleanupSignals {
public:
    CBlockCleanupSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&set, signalNumber);
        ::pthread_sigmask(SIG_BLOCK, &set, &Previous);
    }
    ~CBlockCleanupSignals() { ::pthread_sigmask(SIG_SETMASK, &Previous, nullptr); }
    CBlockCleanupSignals(const CBlockCleanupSignals&) = delete;
    CBlockCleanupSignals& operator=(const CBlockCleanupSignals&) = delete;

private:
    sigset_t Previous;
};

} // namespace

bool CWorkingCopy::Create(const std::string& source, std::string& error) {
    // Removing first keeps the object to one file at most.
    Remove();
    const CBlockCleanupSignals block;
    const std::string pattern = TemporaryDirectory() + "/QXSXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data()); // mode 0600
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    ::close(fd);
    const std::string path(name.data());
    if (FileExists(source)) {
        if (!ReplaceFileWithCopy(source, path, error)) {
            ::unlink(path.c_str());
            return false;
        }
        ::chmod(path.c_str(), 0600);
    }
    // The path is recorded and armed only after success, still under the block.
    FilePath = path;
    ArmSignals(FilePath);
    return true;
}

void CWorkingCopy::Remove() {
    if (FilePath.empty())
        return;
    {
        const CBlockCleanupSignals block;
        ::unlink(FilePath.c_str());
        ::unlink((FilePath + ".lock").c_str());
        DisarmSignals();
    }
    // Cleared so that a second Remove, such as the destructor's, does nothing.
    FilePath.clear();
}

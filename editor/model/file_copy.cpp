#include "file_copy.h"

#include "companion_files.h"
#include "write_all.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

class CFd {
public:
    explicit CFd(int fd = -1) : Fd(fd) {}
    ~CFd() {
        if (Fd >= 0)
            ::close(Fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return Fd; }
    int Release() {
        const int fd = Fd;
        Fd = -1;
        return fd;
    }

private:
    int Fd;
};

std::string SystemError(int error) {
    return std::strerror(error);
}

} // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A file without any write permission is read-only for everyone, root included, as a
    // file with the read-only attribute is.
    return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

bool ReplaceFileWithCopy(const std::string& from, const std::string& to, std::string& error) {
    // A schedule that another user could have written or replaced is not taken in.
    std::string refusal;
    CFd source(OpenTrustedFile(from, refusal));
    if (source.Get() < 0) {
        error = errno == EPERM ? refusal : SystemError(errno);
        return false;
    }
    struct stat target {};
    const bool replacing = ::stat(to.c_str(), &target) == 0;
    if (replacing && !S_ISREG(target.st_mode)) {
        error = SystemError(EISDIR);
        return false;
    }
    if (replacing && IsReadOnlyFile(to)) {
        error = SystemError(EACCES);
        return false;
    }

    const auto slash = to.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : to.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? to : to.substr(slash + 1);
    std::string pattern = directory + (directory.back() == '/' ? "" : "/") + "." + name + ".XXXXXX";
    std::vector<char> temporaryName(pattern.begin(), pattern.end());
    temporaryName.push_back('\0');
    CFd temporary(::mkstemp(temporaryName.data()));
    if (temporary.Get() < 0) {
        error = SystemError(errno);
        return false;
    }
    const std::string temporaryPath(temporaryName.data());
    auto fail = [&](int code) {
        error = SystemError(code);
        ::unlink(temporaryPath.c_str());
        return false;
    };

    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(source.Get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (got == 0)
            break;
        if (!WriteAll(temporary.Get(), std::string_view(buffer.data(), static_cast<std::size_t>(got))))
            return fail(errno);
    }
    mode_t mode = 0;
    if (replacing) {
        mode = target.st_mode & 07777;
        // Keep the owner where permitted (root saving a file of another user).
        if (::fchown(temporary.Get(), target.st_uid, target.st_gid) != 0) {
            // Not permitted for an ordinary user; the file then belongs to the saver.
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = static_cast<mode_t>(NewScheduleFileMode()) & ~mask;
    }
    if (::fchmod(temporary.Get(), mode) != 0)
        return fail(errno);
    if (::fsync(temporary.Get()) != 0)
        return fail(errno);
    if (::close(temporary.Release()) != 0)
        return fail(errno);
    if (::rename(temporaryPath.c_str(), to.c_str()) != 0)
        return fail(errno);
    CFd directoryFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directoryFd.Get() >= 0)
        ::fsync(directoryFd.Get());
    return true;
}

/*
 * Opens a directory by walking its path from "/" one component at a time with O_NOFOLLOW,
 * following a link only when it and the directory holding it pass IsTrustedOwner and that
 * directory is not writable by group or others. Components wait in a deque. A link's target is put
 * at its front, and an absolute target restarts the walk at "/". Only one directory descriptor is
 * held at a time, replaced as each component opens, and the last one is handed back. With
 * JudgeDirectories, every directory passed, "/" included, is judged before the next is opened.
 */
#include "path_walk.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// More links than the system itself follows in one path is a loop.
constexpr int kMostLinks = 40;

// Empty parts are dropped, so "a//b/" gives "a" and "b"; "." and ".." are kept for the walk to
// handle. With atFront the parts go ahead of what is pending, in their own order.
void AppendComponents(const std::string& path, std::deque<std::string>& into, bool atFront) {
    std::deque<std::string> parts;
    for (std::size_t begin = 0; begin <= path.size();) {
        const std::size_t end = std::min(path.find('/', begin), path.size());
        if (end > begin)
            parts.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    if (atFront)
        into.insert(into.begin(), parts.begin(), parts.end());
    else
        into.insert(into.end(), parts.begin(), parts.end());
}

std::string Joined(const std::string& directory, const std::string& name) {
    // Avoids a double slash at the root: ("/", "etc") gives "/etc".
    return directory == "/" ? "/" + name : directory + "/" + name;
}

// Used only for the shown path on ".." (the walk opens ".." itself): "/a/b" gives "/a", while "/a"
// and "/" give "/".
std::string ParentOf(const std::string& shown) {
    const std::size_t slash = shown.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : shown.substr(0, slash);
}

// A link that only root or this user could have made: both the link and the directory that
// holds it are theirs, and nobody else can write that directory.
bool IsTrustedLink(int holderFd, const std::string& name) {
    struct stat holder {};
    struct stat link {};
    return ::fstat(holderFd, &holder) == 0 && IsTrustedOwner(holder.st_uid) &&
           (holder.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           ::fstatat(holderFd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(link.st_mode) && IsTrustedOwner(link.st_uid);
}

bool ReadLink(int holderFd, const std::string& name, std::string& target) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlinkat(holderFd, name.c_str(), buffer, sizeof buffer);
    // An empty target, or one that may have been cut at PATH_MAX, is refused rather than walked.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer)
        return false;
    target.assign(buffer, static_cast<std::size_t>(length));
    return true;
}

} // namespace

// Root, or the effective user of this process.
bool IsTrustedOwner(unsigned owner) {
    return owner == 0 || owner == ::geteuid();
}

std::string TrustedOwners() {
    const uid_t self = ::geteuid();
    return self == 0 ? std::string("root") : "this user (id " + std::to_string(self) + ") or root";
}

std::string PassedDirectoryRefusal(int directoryFd, const std::string& shownPath) {
    struct stat st {};
    if (::fstat(directoryFd, &st) != 0)
        return shownPath + ": " + std::strerror(errno);
    if (!IsTrustedOwner(st.st_uid))
        return "directory " + shownPath + " is owned by user id " + std::to_string(st.st_uid) +
               ", not by " + TrustedOwners();
    // Others may write a sticky directory, since they cannot rename or remove names that are not
    // theirs.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return "directory " + shownPath + " can be written by group or others";
    return {};
}

int OpenDirectoryWithoutPlantedLinks(const std::string& path, const CPathWalk& how,
                                     std::string& error, bool* untrusted) {
    if (untrusted != nullptr)
        *untrusted = false;
    if (path.empty()) {
        error = "no path";
        return -1;
    }
    std::deque<std::string> pending;
    if (path.front() != '/') {
        // The current directory's real path: its own way down is judged like any other.
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here) == nullptr) {
            error = path + ": " + std::strerror(errno);
            return -1;
        }
        AppendComponents(here, pending, false);
    }
    AppendComponents(path, pending, false);

    int at = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string shown = "/";
    // Closes the held descriptor. It keeps the errno of a plain failure, but a refusal by the
    // trust rules reports EPERM.
    const auto fail = [&](const std::string& why, bool refused) {
        const int code = errno;
        error = why;
        if (untrusted != nullptr)
            *untrusted = refused;
        if (at >= 0)
            ::close(at);
        errno = refused ? EPERM : code;
        return -1;
    };
    if (at < 0)
        return fail("/: " + std::string(std::strerror(errno)), false);
    int links = 0;
    while (!pending.empty()) {
        const std::string name = pending.front();
        pending.pop_front();
        // "." neither moves the walk nor needs judging.
        if (name == ".")
            continue;
        if (how.JudgeDirectories) {
            const std::string refusal = PassedDirectoryRefusal(at, shown);
            if (!refusal.empty())
                return fail(refusal + ", on the way to " + path, true);
        }
        const std::string next = name == ".." ? ParentOf(shown) : Joined(shown, name);
        // O_NOFOLLOW makes a link fail here (ELOOP or ENOTDIR) instead of being followed, so a
        // link is only followed after the checks below.
        int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // EEXIST is accepted because another process may make the directory in between; it is then
        // opened like any other.
        if (fd < 0 && errno == ENOENT && how.CreateMode != 0) {
            if (::mkdirat(at, name.c_str(), static_cast<mode_t>(how.CreateMode)) != 0 &&
                errno != EEXIST)
                return fail("directory " + next + " cannot be made: " + std::strerror(errno),
                            false);
            fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
            const int code = errno;
            struct stat st {};
            // Tells a link from a plain file that is no directory; only a link is followed.
            if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISLNK(st.st_mode)) {
                errno = code;
                return fail(next + ": " + std::strerror(code), false);
            }
            if (!IsTrustedLink(at, name))
                return fail(next + " (on the way to " + path +
                                ") is a link another user could have planted",
                            true);
            std::string target;
            // Every link followed counts. Once more than kMostLinks have been followed, the walk
            // fails as a loop.
            if (++links > kMostLinks || !ReadLink(at, name, target)) {
                errno = ELOOP;
                return fail(next + ": " + std::strerror(ELOOP), false);
            }
            // The link's target is walked in its turn, from "/" or from the directory that
            // holds the link, by the same rules.
            AppendComponents(target, pending, true);
            // ReadLink never gives an empty target, so front() is safe. A relative target is
            // walked from `at`, the directory that holds the link.
            if (target.front() == '/') {
                const int top = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (top < 0)
                    return fail("/: " + std::string(std::strerror(errno)), false);
                ::close(at);
                at = top;
                shown = "/";
            }
            continue;
        }
        if (fd < 0)
            return fail(next + ": " + std::strerror(errno), false);
        ::close(at);
        at = fd;
        shown = next;
    }
    // The caller owns this descriptor and must close it.
    return at;
}

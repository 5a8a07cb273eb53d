#include "file_copy.h"

#include "companion_files.h"
#include "file_replace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    std::string text;
    {
        std::string refusal;
        const CDescriptor source(OpenTrustedFile(from, refusal));
        if (!source.IsValid()) {
            error = errno == EPERM ? refusal : SystemError(errno);
            return false;
        }
        if (!ReadAll(source.Get(), text)) {
            error = SystemError(errno);
            return false;
        }
    }
    const CFileDirectory directory(to);
    if (!directory.IsValid()) {
        error = directory.Error;
        return false;
    }
    struct stat target {};
    const int dir = directory.Descriptor();
    const char* name = directory.FileName().c_str();
    if (::fstatat(dir, name, &target, AT_SYMLINK_NOFOLLOW) == 0) {
        // Something other than a file (or a link, which the rename replaces) is in the way.
        if (!S_ISREG(target.st_mode) && !S_ISLNK(target.st_mode)) {
            error = SystemError(EISDIR);
            return false;
        }
        // A file without any write permission is read-only for everyone, root included.
        if (S_ISREG(target.st_mode) &&
            ((target.st_mode & 0222) == 0 || ::faccessat(dir, name, W_OK, 0) != 0)) {
            error = SystemError(EACCES);
            return false;
        }
    }
    // The copy is made by a writer that holds no lock of the file: its temporary file has a
    // name of its own.
    CReplacement replacement;
    replacement.Text = text;
    replacement.NewMode = NewScheduleFileMode();
    replacement.Temporary = TemporaryName::Unique;
    std::string why;
    if (ReplaceFile(directory, replacement, why) != ReplaceOutcome::Done) {
        error = SystemError(errno);
        return false;
    }
    return true;
}

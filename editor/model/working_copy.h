#pragma once

#include "file_descriptor.h"

#include <string>

// The editor's private working copy of the schedule file: a new file in a new directory
// of the temporary directory ($TMPDIR, else /tmp), the directory named with the prefix
// "QXS" and a unique part and open to this user only (mode 0700), so that the lock and
// rewrite files the profile code keeps beside the copy cannot be planted or held by
// anyone else; the file is made only when no file of that name exists, readable by this
// user only (mode 0600). Both are removed when the object goes, at normal exit, and also
// when the program is ended by SIGTERM, SIGINT or SIGHUP (the signal handler removes them
// and ends the program as the signal would have). The directory's lock (flock), held for
// the object's life, tells a later editor whether its editor still runs: a later one removes
// the directories of editors that were killed.
class CWorkingCopy {
public:
    CWorkingCopy() = default;
    ~CWorkingCopy();
    CWorkingCopy(const CWorkingCopy&) = delete;
    CWorkingCopy& operator=(const CWorkingCopy&) = delete;

    // Creates the file and copies `source` into it; a missing source leaves it empty and
    // counts as success. False, with the reason in `error`, when the file cannot be made
    // or the copy fails (nothing is left behind then).
    bool Create(const std::string& source, std::string& error);
    // Removes the file now, with the lock and rewrite files the profile code keeps beside it.
    void Remove();
    const std::string& Path() const { return FilePath; }

    // The temporary directory in use.
    static std::string TemporaryDirectory();

private:
    std::string FilePath;
    std::string Directory;
    CDescriptor DirectoryFd; // holds the directory's lock
};

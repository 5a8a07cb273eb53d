#pragma once

#include <string>

// The editor's private working copy of the schedule file: a new file in the temporary
// directory ($TMPDIR, else /tmp) named with the prefix "QXS" and a unique part, made only
// when no file of that name exists (so no other file can be taken over, not even through a
// symbolic link) and readable by this user only (mode 0600). It is
// removed when the object goes, at normal exit, and also when the program is ended by
// SIGTERM, SIGINT or SIGHUP (the signal handler removes it and ends the program as the
// signal would have).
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
};

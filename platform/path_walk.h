#pragma once

#include <string>

// Reaching a directory by its path one component at a time, so that nobody but root and this
// user decides where the path leads. Another user who can write a directory on the way could
// plant a link there, or rename the next directory away and put one of their own in its place;
// root (or the user) would then read a schedule, write a file or take a lock wherever that
// user chose.

// How a walk treats the directories on its way.
struct CPathWalk {
    // Missing directories are created with this mode (less the umask); 0: none is created.
    unsigned CreateMode = 0;
    // Every directory passed on the way, from "/" down to the parent of the last one, must be
    // owned by root or this user and writable by nobody else, unless it is sticky (as /tmp
    // is: others can add names there but not rename or remove this user's). The last
    // directory itself is the caller's to judge.
    bool JudgeDirectories = false;
};

// Opens the directory `path` (a relative path starts at the current directory's real path):
// no component is opened through a link unless the link and the directory that holds it
// could only have been made by root or this user (owned by one of them, that directory
// writable by nobody else); the target of such a link is walked in its turn by the same rule.
// The descriptor (O_DIRECTORY, close-on-exec), or -1 with the reason in `error`, naming the
// path; `untrusted`, when given, tells a refusal by these rules (a link or a directory that
// another user could change) from a plain failure (missing, not permitted).
int OpenDirectoryWithoutPlantedLinks(const std::string& path, const CPathWalk& how,
                                     std::string& error, bool* untrusted = nullptr);

// Whether a directory that lies on the way to a file may be passed, as its descriptor shows
// it (see CPathWalk::JudgeDirectories). Empty when it may, else the reason naming `shownPath`.
std::string PassedDirectoryRefusal(int directoryFd, const std::string& shownPath);

// Whether `owner` (a user id) is this process's own user or root: the only owners whose
// files, directories and links this process trusts. TrustedOwners says who they are, in words.
bool IsTrustedOwner(unsigned owner);
std::string TrustedOwners();

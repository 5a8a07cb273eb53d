#pragma once

#include <string>

// Where the system keeps its files on this platform. Every location can be moved by the
// environment so that tests run in temporary directories and never touch the real home,
// /etc or /:
//   QX_WINDIR        the "Windows directory" itself
//   QX_SYSTEM_ROOT   a prefix for the system tree (/etc, /var, /), empty for the real one
//   XDG_CONFIG_HOME, XDG_DATA_HOME, HOME   the user's trees, as usual

// Prefix of the system tree: $QX_SYSTEM_ROOT without a trailing '/', or empty.
std::string SystemRoot();

// The user's configuration directory: $XDG_CONFIG_HOME, else $HOME/.config.
std::string ConfigHome();

// The user's data directory: $XDG_DATA_HOME, else $HOME/.local/share.
std::string DataHome();

// The directory in which the schedule file and the run log live by default, where the
// editor and the engine of one user meet: $QX_WINDIR; else <system root>/var/lib/quorvex
// for root; else <data home>/quorvex. Created (with its parents) on first use; the path is
// returned even when it cannot be created, so the caller's own open reports the failure.
std::string WindowsDirectory();

// The same path without creating anything, for texts that only name it.
std::string WindowsDirectoryPath();

// The computer's name as the system shows it: the host name, cut to 15 characters.
std::string ComputerName();

// Creates a directory and its missing parents with the given mode, following no link that
// another user could have planted on the way (see path_walk.h). True when the directory
// exists afterwards.
bool MakeDirectories(const std::string& path, unsigned mode = 0755);

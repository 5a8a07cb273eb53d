#pragma once

#include <string>
#include <vector>

// Where the suite's own files lie for the running program. In the build tree everything lies
// beside the program. Installed, the programs lie in the program directory (bin/), the
// suite's libraries in its private library directory (lib/<arch>/quorvex/) and its data (help
// pages, the sample schedule) in its data directory (share/quorvex/); the build records where
// these lie relative to the program directory, so an installed tree can be moved as a whole.

// The suite library `fileName` ("libqx_schui.so"): beside the program when it is there, else
// in the private library directory. The path is returned even when no file is there.
std::string SuiteLibraryPath(const std::string& fileName);
// The two places the suite library `fileName` is looked for, in that order: beside the
// program, and in the private library directory.
std::vector<std::string> SuiteLibraryPlaces(const std::string& fileName);

// The data file or directory `name` ("help"): beside the program when it is there, else in
// the data directory. The path is returned even when nothing is there.
std::string SuiteDataPath(const std::string& name);

// The directory holding the running program, without a trailing '/'.
std::string ProgramDirectory();

// The running program's full path (/proc/self/exe), empty when it cannot be read.
std::string ProgramPath();

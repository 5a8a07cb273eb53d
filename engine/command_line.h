#pragma once

#include <string>
#include <string_view>
#include <vector>

// The engine's switches. They are looked for as substrings of the upper-cased whole command
// line, so they work in any case, at any place, with or without separators, and also inside
// another word (a path holding "-REMOVE" counts).
struct CCommandSwitches {
    bool Install = false;   // "-INSTALL"
    bool Remove = false;    // "-REMOVE"; wins over -INSTALL
    bool AutoStart = false; // "-AUTOSTART"
    bool Version = false;   // "/!IVN": print the version lines instead of running
};

// The process command line: the words of /proc/self/cmdline joined with blanks, as the
// original platform hands a program its command line; empty when it cannot be read.
std::string ReadProcessCommandLine();

// The line in upper case (ASCII letters only).
std::string UpperCase(std::string_view text);

// The switches found anywhere in the whole `commandLine`, however long it is.
CCommandSwitches FindSwitches(std::string_view commandLine);

// The copy the service object keeps: upper-cased and cut to 259 characters, as a field of
// 260 holds it. Switches are looked for in the whole line (FindSwitches), so cutting the
// copy never loses one.
std::string CommandLineCopy(std::string_view commandLine);

// One of the arguments after the program's name is, as a whole word and in any case,
// "--help", "-help", "-h" or "-?". Whole words only: the program's own path, or another
// argument that merely contains "-h", asks for nothing. None of these words holds one of the
// switches above, so asking for help never installs, removes or runs anything.
bool HelpRequested(const std::vector<std::string>& arguments);

// The short usage: the switches, the files, and where the schedule and the run log are
// (`windowsDirectory` names the directory they are in for this user).
std::string UsageText(const std::string& windowsDirectory);

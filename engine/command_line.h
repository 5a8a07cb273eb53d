#pragma once

#include <string>
#include <string_view>
#include <vector>

// The engine's switches as a command line gives them. Each is a whole word of its own, in
// any case and at any place, led by "-", "--" or "/" ("-install", "/INSTALL" and
// "--Install" are one switch); a word that merely contains one (a path holding "-remove")
// is no switch. A switch that takes an argument takes the word after it.
struct CCommandSwitches {
    bool Install = false;   // -install
    bool Remove = false;    // -remove; wins over -install
    bool AutoStart = false; // -autostart: with -install, enable and start the service
    bool Version = false;   // /!ivn: print the version lines instead of running
    bool Demo = false;      // -demo: add the demo event, then run in the foreground
    bool Help = false;      // -help, -h, -?: print the usage and nothing else
    // The schedule commands for writers other than the editor; each stands alone.
    bool Check = false;      // -check FILE: report the problems of a schedule file
    std::string CheckFile;   //   its FILE ("-": standard input)
    bool Replace = false;    // -replace FILE: check a schedule file and put it in place
    std::string ReplaceFile; //   its FILE ("-": standard input)
    bool Edit = false;       // -edit: edit the schedule in $VISUAL or $EDITOR, then as -replace
    bool History = false;   // -history [NAME]: print the recorded runs (of NAME)
    std::string HistoryEvent;
    bool Output = false; // -output NAME: print what the last run of NAME printed
    std::string OutputEvent;
    bool Run = false; // -run NAME: run NAME now in the foreground as the engine would
    std::string RunEvent;
};

// What the command line asked for, or why it was refused.
struct CCommandLine {
    CCommandSwitches Switches;
    // Empty when every word was understood; else one line saying which word was not.
    std::string Refusal;
};

// The switches of `arguments`, a program's argv: the first word, the program's own name, is
// not looked at. An unknown word, a switch without the argument it needs, or a switch that
// stands alone given with another refuses the whole command line, so that a mistyped
// switch never runs or installs anything. The help switch wins over every other.
CCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The process command line: the words of /proc/self/cmdline joined with blanks, as the
// original platform hands a program its command line; empty when it cannot be read.
std::string ReadProcessCommandLine();

// The line in upper case (ASCII letters only).
std::string UpperCase(std::string_view text);

// The copy the service object keeps: upper-cased and cut to 259 characters, as a field of
// 260 holds it. Switches come from the arguments (ParseCommandLine), so cutting the copy
// never loses one.
std::string CommandLineCopy(std::string_view commandLine);

// The usage: the switches, the files, and where the schedule and the run log are
// (`windowsDirectory` names the directory they are in for this user).
std::string UsageText(const std::string& windowsDirectory);

// The exit statuses of qxschnts.
inline constexpr int kExitSuccess = 0;
// An install or remove that failed, or a command that did not do what it was asked.
inline constexpr int kExitFailure = 1;
// The command line was refused: nothing was done.
inline constexpr int kExitUsage = 2;

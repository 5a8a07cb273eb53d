#pragma once

#include <string>

// The work of the uninstaller, each step on this platform's stand-ins: the registry store, the
// service manager through the engine's own "-remove", the desktop menu folder as the program
// group, a sh script for the self-delete. Steps that fail show their message box and make
// RemoveToolkit say that not everything was removed; the others fail silently. `programPath`
// is the uninstaller's own program file, which lies in the toolkit directory.

// The program group: the desktop menu folder <data home>/applications/<name>.
inline constexpr const char* kProgramGroupName = "Quorvex Zandrel";

// Restores the logon library, has the engine and the on-access scanner remove their services,
// deletes the registry keys and the schedule-file association, the listed files and the
// program group. Run once, after the user confirmed. True when everything was removed.
bool RemoveToolkit(const std::string& programPath);

// Writes and starts the self-delete script <system root>/DelUS.sh and, when asked, takes the
// toolkit directory out of the user's PATH. Nothing happens when the script cannot be created.
void FinishDirectoryAndPath(const std::string& programPath, bool deleteDirectory,
                            bool removeFromPath);

// Asks the system to restart; a refusal is shown with its error code.
void RestartComputer();

// The path of the self-delete script.
std::string SelfDeleteScriptPath();

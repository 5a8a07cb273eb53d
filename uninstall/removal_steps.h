#pragma once

#include <string>

class CQXUninstView;

// The work of the uninstaller, each step on this platform's stand-ins: the registry store, the
// service manager through the engine's own "-remove", the desktop menu folder as the program
// group, a sh script for the self-delete. Steps that fail show their message box and clear
// the view's all-removed flag; the others fail silently.

// The program group: the desktop menu folder <data home>/applications/<name>.
inline constexpr const char* kProgramGroupName = "Quorvex Zandrel";

// Restores the logon library, has the engine and the on-access scanner remove their services,
// deletes the registry keys and the schedule-file association, the listed files and the
// program group. Run once, after the user confirmed.
void RemoveToolkit(CQXUninstView& view);

// Writes and starts the self-delete script <system root>/DelUS.sh and, when asked, takes the
// toolkit directory out of the user's PATH. Nothing happens when the script cannot be created.
void FinishDirectoryAndPath(CQXUninstView& view, bool deleteDirectory, bool removeFromPath);

// Asks the system to restart; a refusal is shown with its error code.
void RestartComputer();

// The path of the self-delete script.
std::string SelfDeleteScriptPath();

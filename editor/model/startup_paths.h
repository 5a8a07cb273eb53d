#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// How the editor picks the schedule file from its command line. Each argument is one token
// (the shell has already split the line, so a path holding blanks stays whole).

// The arguments, surrounded by blanks and lower-cased, hold " /!ivn": show the About box.
bool HasAboutSwitch(const std::vector<std::string>& arguments);

// A token is a switch when it begins with "/" and holds no further "/" ("/!ivn"); an
// absolute path ("/home/me/x.sdf") is a file name.
bool IsSwitch(const std::string& token);

// The first token that is not a switch, with its case kept; empty when there is none.
std::optional<std::string> FindFileArgument(const std::vector<std::string>& arguments);

// The schedule path for a file argument: a token holding "/" as it is; else the current
// directory + "/" + token when such a file exists there; else the Windows directory + "/" +
// token; without a token the Windows directory + "/qx_sched.sdf".
std::string ChooseSchedulePath(const std::optional<std::string>& token,
                               const std::string& currentDirectory,
                               const std::string& windowsDirectory,
                               const std::function<bool(const std::string&)>& fileExists);

// The default schedule file name in the Windows directory.
inline constexpr const char* kDefaultScheduleName = "qx_sched.sdf";

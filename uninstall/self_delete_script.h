#pragma once

#include <string>

// The script that deletes the uninstaller's own file once the uninstaller has ended, then the
// toolkit directory (which works only when it is empty), then itself. A POSIX sh script.

// Quotes `text` as one word for sh: in single quotes, each single quote written as '\''.
std::string QuoteForShell(const std::string& text);

// The script's text. Deleting the program is tried again once a second while the file is
// still there, at most a minute long; the rmdir line is a comment when `deleteDirectory` is
// false.
std::string SelfDeleteScriptText(const std::string& programPath, const std::string& directory,
                                 const std::string& scriptPath, bool deleteDirectory);

// Creates the script file anew at `path` and writes `text` into it, mode 0700. An existing file
// or link of that name is removed first and the new file is created exclusively without
// following links, so a link that another user planted cannot redirect the write. 0, or the
// system error.
int WriteSelfDeleteScript(const std::string& path, const std::string& text);

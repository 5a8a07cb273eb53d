#pragma once

#include <optional>
#include <string>

// The user's PATH value as the uninstaller edits it: entries separated by ';'.

// `path` without the first entry that names `directory` (compared without regard to case),
// with the separators tidied: no ';' at either end and no ";;". The other entries keep their
// case. Empty when no entry names the directory (then nothing is to be written). Only a whole
// entry counts, so that "C:\QX" never cuts a piece out of "C:\QXTOOLS".
std::optional<std::string> PathWithoutDirectory(const std::string& path,
                                                const std::string& directory);

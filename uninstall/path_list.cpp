/*
 * Scans a ';'-separated value entry by entry, drops the first whole entry matching without regard
 * to case, and tidies the separators.
 */
#include "path_list.h"

#include "ascii_text.h"

std::optional<std::string> PathWithoutDirectory(const std::string& path,
                                                const std::string& directory) {
    if (directory.empty())
        return std::nullopt;
    std::size_t start = 0;
    // The <= also compares the empty entry after a trailing ';'; start = size + 1 ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find(';', start);
        if (end == std::string::npos)
            end = path.size();
        if (SameNoCase(path.substr(start, end - start), directory)) {
            // For "A;C:\QX;B" and "c:\qx" this gives "A;" + ";B" = "A;;B", which the loop below
            // turns into "A;B".
            std::string text = path.substr(0, start) + path.substr(end);
            // Repeat until a whole pass changes nothing.
            for (bool changed = true; changed;) {
                changed = false;
                if (!text.empty() && text.front() == ';') {
                    text.erase(0, 1);
                    changed = true;
                }
                if (!text.empty() && text.back() == ';') {
                    text.pop_back();
                    changed = true;
                }
                if (const auto pair = text.find(";;"); pair != std::string::npos) {
                    text.erase(pair, 1);
                    changed = true;
                }
            }
            return text;
        }
        start = end + 1;
    }
    return std::nullopt;
}

/*
 * Expands %NAME% references from the environment in one left-to-right scan. A pair of '%' whose
 * name is set is replaced by its value; otherwise the text is copied and scanning resumes at the
 * second '%'.
 */
#include "environment_strings.h"

#include <cstdlib>

std::string ExpandEnvironmentStrings(std::string_view text, std::size_t maxLength) {
    std::string result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('%', pos);
        if (open == std::string_view::npos) {
            result.append(text.substr(pos));
            break;
        }
        result.append(text.substr(pos, open - pos));
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) {
            result.append(text.substr(open));
            break;
        }
        const std::string name(text.substr(open + 1, close - open - 1));
        // An empty name ("%%") is never looked up, so it keeps its first '%'.
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value) {
            result.append(value);
            pos = close + 1;
        } else {
            // Not a variable: keep the first '%' and look again from the second, which may
            // open a real reference ("50%%HOME%").
            result.push_back('%');
            // "50%%HOME%": the empty name between positions 2 and 3 keeps '%'. Scanning resumes at
            // 3, where "%HOME%" expands.
            pos = open + 1;
            result.append(text.substr(pos, close - pos));
            pos = close;
        }
    }
    // maxLength 0 means no cut.
    if (maxLength > 0 && result.size() > maxLength - 1)
        result.resize(maxLength - 1);
    return result;
}

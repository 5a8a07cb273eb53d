#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Expands %NAME% references from the process environment, as the original platform's
// ExpandEnvironmentStrings does: a name that is not set, and a lone '%', stay as written.
// The result is cut to maxLength - 1 characters (a 260-character buffer holds 259).
std::string ExpandEnvironmentStrings(std::string_view text, std::size_t maxLength = 260);

#pragma once

// The text rules of profile files, for every reader of their names, keys and keywords: what
// a blank is, a text without the blanks around it, and comparison without regard to case.
// Case is that of the letters A to Z alone, whatever the locale: every other byte (those of
// UTF-8 characters among them) matches only itself, so a name means the same to the engine
// as to the editor. Header-only and free of the OS, so the core uses it as the platform layer
// does; the profile parser calls these on every line, so they stay small enough to inline.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Space, tab, CR, VT or FF; not LF, which ends a line.
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The text without the blanks around it.
inline std::string_view Trim(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// The letter made small if it is one of A to Z; any other byte as it is.
inline char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with its letters A to Z made small: a key under which names equal without regard
// to case meet.
inline std::string LowerAsciiText(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = LowerAscii(c);
    return lower;
}

// True when the two texts are equal without regard to the case of A to Z.
inline bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    std::size_t i = 0;
    // Names are mostly spelt alike: eight equal bytes at a time, then a closer look.
    for (; i + 8 <= a.size(); i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        if (x != y)
            break;
    }
    for (; i < a.size(); ++i)
        if (a[i] != b[i] && LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// True when `text` begins with `prefix`, without regard to the case of A to Z.
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameNoCase(text.substr(0, prefix.size()), prefix);
}

#pragma once

// The text rules of profile files, for every reader of their names, keys and keywords: what
// a blank is, a text without the blanks around it, and comparison without regard to case.
// Case is that of the letters A to Z alone, whatever the locale: every other byte (those of
// UTF-8 characters among them) matches only itself, so a name means the same to the engine
// as to the editor. Header-only and free of the OS, so the core uses it as the platform layer
// does; the profile parser calls these on every line, so they stay small enough to inline.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Space, tab, CR, VT or FF; not LF, which ends a line.
inline bool IsBlank(char c) {
    constexpr std::uint64_t kBlanks =
        1ull << ' ' | 1ull << '\t' | 1ull << '\r' | 1ull << '\v' | 1ull << '\f';
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' && (kBlanks >> byte & 1) != 0;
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

// Words of eight bytes, whose lowest byte is the first of the text on any machine, so that
// the texts of names are compared and scanned eight bytes at a time.
constexpr std::uint64_t kEveryByteOne = 0x0101010101010101ull;
constexpr std::uint64_t kEveryByteHigh = 0x8080808080808080ull;

inline std::uint64_t LoadWord(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// The `n` bytes (fewer than eight) at `bytes` as the low bytes of a word, the others zero.
// Two loads of fixed size that overlap, rather than a copy of `n` bytes into a word: that
// copy goes through memory, and reading the word back then waits for it to land (a stall at
// every short name a parse hashes and compares).
inline std::uint64_t LoadShortWord(const char* bytes, std::size_t n) {
    const auto load = [bytes]<typename T>(T, std::size_t at) {
        T part;
        std::memcpy(&part, bytes + at, sizeof part);
        if constexpr (std::endian::native == std::endian::big && sizeof(T) == 4)
            part = __builtin_bswap32(part);
        if constexpr (std::endian::native == std::endian::big && sizeof(T) == 2)
            part = __builtin_bswap16(part);
        return std::uint64_t{part};
    };
    if (n >= 4)
        return load(std::uint32_t{}, 0) | load(std::uint32_t{}, n - 4) << (8 * (n - 4));
    if (n >= 2)
        return load(std::uint16_t{}, 0) | load(std::uint16_t{}, n - 2) << (8 * (n - 2));
    return n == 0 ? 0 : static_cast<unsigned char>(bytes[0]);
}

// The last `n` bytes (1 to 7) of a text of at least eight bytes that ends at `end`, as
// LoadShortWord gives them, by one load of the text's last eight bytes.
inline std::uint64_t LoadTailWord(const char* end, std::size_t n) {
    return LoadWord(end - 8) >> (8 * (8 - n));
}

// The word with its capital letters (A to Z) made small, byte by byte.
inline std::uint64_t LowerAsciiWord(std::uint64_t word) {
    // Each byte below 0x80, plus a bias that sets its high bit from 'A' on, or past 'Z'; no
    // sum carries into the next byte.
    const std::uint64_t low = word & ~kEveryByteHigh;
    const std::uint64_t fromA = low + kEveryByteOne * (0x80 - 'A');
    const std::uint64_t pastZ = low + kEveryByteOne * (0x80 - 'Z' - 1);
    const std::uint64_t capitals = fromA & ~pastZ & ~word & kEveryByteHigh;
    return word | (capitals >> 2);
}

// True when the two texts are equal without regard to the case of A to Z. Eight bytes at a
// time, the last few included: every section header of a file is compared with the one its
// name's hash meets, and a header repeated in another case (as hand edits leave them) went
// a byte at a time.
inline bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    const std::size_t n = a.size();
    const auto same = [](std::uint64_t x, std::uint64_t y) {
        return x == y || LowerAsciiWord(x) == LowerAsciiWord(y);
    };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (!same(LoadWord(a.data() + i), LoadWord(b.data() + i)))
            return false;
    if (i == n)
        return true;
    if (n >= 8)
        return same(LoadTailWord(a.data() + n, n - i), LoadTailWord(b.data() + n, n - i));
    return same(LoadShortWord(a.data(), n), LoadShortWord(b.data(), n));
}

// True when `text` begins with `prefix`, without regard to the case of A to Z.
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameNoCase(text.substr(0, prefix.size()), prefix);
}

#pragma once

#include <span>

// One string resource: its number and its text. A list is one string whose items are
// separated by line breaks.
struct CStringResource {
    unsigned Id;
    const char* Text;
};

// All string resources of the library, in one readable table (string_table.cpp).
std::span<const CStringResource> StringTable();

#pragma once

#include <string>

// One program of the program list: a description, the command and the directory it starts
// in. The spawn options page shows an entry as one text, the three parts joined by a
// separator of tabs that pushes command and directory out of the list's visible width.
struct CProgramEntry {
    std::string Description;
    std::string Command;
    std::string Directory;

    // The separator between the parts of a listed entry: 19 tabs.
    static const std::string& ListSeparator();

    // The listed text: the description (the command when there is none), the separator, the
    // command, the separator, the directory.
    std::string Join(const std::string& separator) const;
    // The parts of a listed text: the description before the first separator, the directory
    // after the last one, the command between them. A text without a separator is all
    // description; one with a single separator has no directory.
    static CProgramEntry Split(const std::string& text, const std::string& separator);
};

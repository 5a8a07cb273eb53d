/*
 * Joins a program entry's three parts into one listed text and splits such a text back into its
 * parts.
 */
#include "pages/program_entry.h"

const std::string& CProgramEntry::ListSeparator() {
    static const std::string separator(19, '\t');
    return separator;
}

std::string CProgramEntry::Join(const std::string& separator) const {
    // An entry without a description shows its command first, so splitting that text gives the
    // command back as the description.
    return (Description.empty() ? Command : Description) + separator + Command + separator +
           Directory;
}

CProgramEntry CProgramEntry::Split(const std::string& text, const std::string& separator) {
    CProgramEntry entry;
    const std::size_t first = separator.empty() ? std::string::npos : text.find(separator);
    if (first == std::string::npos) {
        entry.Description = text;
        return entry;
    }
    entry.Description = text.substr(0, first);
    const std::size_t commandStart = first + separator.size();
    const std::size_t last = text.rfind(separator);
    // With a single separator, rfind finds that same separator, which lies before commandStart. So
    // "d<sep>c" gives the command c and no directory.
    if (last < commandStart) {
        entry.Command = text.substr(commandStart);
        return entry;
    }
    entry.Command = text.substr(commandStart, last - commandStart);
    entry.Directory = text.substr(last + separator.size());
    return entry;
}

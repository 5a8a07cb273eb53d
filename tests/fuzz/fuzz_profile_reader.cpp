// Feeds arbitrary bytes to the profile reader as a file: lists the sections, reads every key
// of each, and checks that a single-key read agrees with the section read. Half of the
// inputs then write a value taken from the input and read it back: a write either fails
// (a text that could not be read back) or reads back exactly, and never adds a section
// other than the one written. Half remove one of the sections: every copy of it goes, and
// nothing else.

#include "fuzz_directory.h"
#include "profile_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "profile fuzz check failed: %s\n", what);
        std::abort();
    }
}

// Writes `value` into the first section (or a new one) and reads it back through a fresh
// reader.
void CheckWrite(CProfileFile& file, const std::string& path, const std::vector<std::string>& names,
                std::string_view text) {
    const std::string section = names.empty() ? std::string("Fuzz") : names.front();
    const std::string value(text);
    const bool written = file.WriteString(section, "FuzzKey", value);
    Check(written == (IsWritableProfileValue(value) && IsWritableProfileSection(section)),
          "a write fails exactly when its text could not be read back");
    CProfileFile again(path);
    const std::vector<std::string> after = again.ReadSectionNames();
    if (written) {
        Check(again.ReadString(section, "FuzzKey", "\x01", 260) == TrimBlanks(value),
              "a written value reads back");
        Check(after.size() == names.size() + (names.empty() ? 1 : 0),
              "a write adds no other section");
    } else {
        Check(after == names, "a refused write changes nothing");
    }
}

// Removes the listed section number `pick` (of those there are), as a deferred write that a
// flush puts on the disk: that name is gone with every copy of it, the rest stay in order.
void CheckRemoval(const std::string& path, std::size_t pick) {
    CProfileFile file(path);
    std::vector<std::string> names = file.ReadSectionNames();
    if (names.empty())
        return;
    const auto removed = names.begin() + static_cast<std::ptrdiff_t>(pick % names.size());
    const std::string name = *removed;
    const bool writable = IsWritableProfileSection(name);
    Check(file.DeleteSection(name, ProfileWrite::Deferred) == writable,
          "a removal fails exactly when the name could not be written");
    Check(file.Flush(), "the removal reaches the disk");
    if (writable)
        names.erase(removed);
    CProfileFile again(path);
    Check(again.ReadSectionNames() == names, "a removal takes that section and nothing else");
    if (writable)
        Check(!again.ReadSection(name).Exists, "no copy of a removed section is left");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = FuzzDirectory() + "/fuzz.ini";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    CProfileFile file(path);
    const std::vector<std::string> names = file.ReadSectionNames();
    std::size_t read = 0;
    for (const std::string& name : names) {
        const CProfileSection section = file.ReadSection(name);
        Check(section.Exists, "a listed section exists");
        for (std::size_t i = 0; i < section.Size() && read < 2000; ++i, ++read) {
            const std::string_view key = section.Key(i);
            Check(file.ReadString(name, key, "", 260) == section.Find(key, "", 260),
                  "a key read alone reads as in its section");
        }
    }

    if (size == 0)
        return 0;
    if ((data[0] & 1) != 0)
        CheckWrite(file, path, names, bytes.substr(1, 40));
    if ((data[0] & 2) != 0)
        CheckRemoval(path, size > 1 ? data[1] : 0);
    return 0;
}

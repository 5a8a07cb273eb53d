#pragma once

#include <functional>
#include <string>
#include <vector>

// The list of recently used files: newest first, each path once, at most `size` entries.
// It is read from and written to the settings through the two functions given, as
// "File1", "File2", ... keys.
class CRecentFileList {
public:
    using Reader = std::function<std::string(const std::string& key)>;
    using Writer = std::function<bool(const std::string& key, const std::string& value)>;

    CRecentFileList(std::size_t size, Reader read, Writer write);

    void Load();
    // Writes every entry; empty keys for the places not used.
    bool Save() const;
    // Puts a path at the top, removing an older entry of the same path.
    void Add(const std::string& path);
    void Remove(const std::string& path);
    const std::vector<std::string>& Files() const { return Paths; }

private:
    std::size_t Size;
    Reader Read;
    Writer Write;
    std::vector<std::string> Paths;
};

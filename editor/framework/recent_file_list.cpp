/*
 * Keeps recent paths newest first, capped at Size, and moves them to and from the settings keys
 * "File1" to "File<Size>". An empty reader loads nothing and an empty writer saves nothing.
 */
#include "recent_file_list.h"

#include <algorithm>

CRecentFileList::CRecentFileList(std::size_t size, Reader read, Writer write)
    : Size(size), Read(std::move(read)), Write(std::move(write)) {}

void CRecentFileList::Load() {
    Paths.clear();
    for (std::size_t i = 1; i <= Size && Read; ++i) {
        std::string path = Read("File" + std::to_string(i));
        if (!path.empty() && std::find(Paths.begin(), Paths.end(), path) == Paths.end())
            Paths.push_back(std::move(path));
    }
}

bool CRecentFileList::Save() const {
    bool ok = true;
    for (std::size_t i = 1; i <= Size && Write; ++i)
        ok = Write("File" + std::to_string(i), i <= Paths.size() ? Paths[i - 1] : " ") && ok;
    return ok;
}

void CRecentFileList::Add(const std::string& path) {
    if (path.empty())
        return;
    Remove(path);
    Paths.insert(Paths.begin(), path);
    // With Size 4, adding "c" to a,b,c,d gives c,a,b,d, and adding "e" gives e,a,b,c.
    if (Paths.size() > Size)
        Paths.resize(Size);
}

void CRecentFileList::Remove(const std::string& path) {
    Paths.erase(std::remove(Paths.begin(), Paths.end(), path), Paths.end());
}

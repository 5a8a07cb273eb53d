#include "profile_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Names and values end at a NUL byte, as they would in a character buffer.
std::string_view CutAtNul(std::string_view text) {
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerCopy(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = LowerAscii(c);
    return result;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

std::string CutToSize(std::string_view text, std::size_t size) {
    if (size == 0)
        return {};
    return std::string(text.substr(0, std::min(text.size(), size - 1)));
}

bool HoldsLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// How a line ended in the file. A line this object adds ends as the file's first line did.
enum class LineEnd : std::uint8_t { FileDefault, None, Lf, CrLf, Cr };

std::string_view LineEndText(LineEnd end) {
    switch (end) {
    case LineEnd::Lf:
        return "\n";
    case LineEnd::CrLf:
        return "\r\n";
    case LineEnd::Cr:
        return "\r";
    default:
        return {};
    }
}

// One line of the file, without its line end. A key line is "key=value" with a key that
// is not empty; the key and the value are what lies around the first '=', without the
// blanks around them (kept as offsets, so lines copy and move freely).
struct CProfileLine {
    std::string Text;
    LineEnd End = LineEnd::FileDefault;
    bool IsKey = false;
    std::uint32_t EqualsAt = 0;
    std::uint32_t KeyBegin = 0;
    std::uint32_t KeyLength = 0;
    std::uint32_t ValueBegin = 0;
    std::uint32_t ValueLength = 0;

    explicit CProfileLine(std::string text, LineEnd end = LineEnd::FileDefault)
        : Text(std::move(text)), End(end) {
        Classify();
    }

    void Classify() {
        const std::string_view text(Text);
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || text.size() > UINT32_MAX)
            return;
        const std::string_view key = Trim(CutAtNul(text.substr(0, equals)));
        if (key.empty())
            return;
        const std::string_view value = Trim(CutAtNul(text.substr(equals + 1)));
        IsKey = true;
        EqualsAt = static_cast<std::uint32_t>(equals);
        KeyBegin = static_cast<std::uint32_t>(key.data() - text.data());
        KeyLength = static_cast<std::uint32_t>(key.size());
        ValueBegin = value.empty() ? 0 : static_cast<std::uint32_t>(value.data() - text.data());
        ValueLength = static_cast<std::uint32_t>(value.size());
    }
    std::string_view Key() const { return std::string_view(Text).substr(KeyBegin, KeyLength); }
    std::string_view Value() const {
        return std::string_view(Text).substr(ValueBegin, ValueLength);
    }
    std::string_view RawValue() const { return std::string_view(Text).substr(EqualsAt + 1); }
    bool IsBlank() const { return Trim(Text).empty(); }
};

// A section: its header line and the lines up to the next header. The lines before the
// first header form a block without a header.
struct CProfileBlock {
    bool HasHeader = false;
    bool Deleted = false;
    std::string Name;
    std::string Header;
    LineEnd HeaderEnd = LineEnd::FileDefault;
    std::vector<CProfileLine> Lines;
};

// What identifies one version of the file on disk. The model keeps the file it read open,
// so its inode number cannot be given to a newer version while the model relies on it.
struct CFileIdentity {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    long long ModifiedSeconds = 0;
    long ModifiedNanoseconds = 0;

    static CFileIdentity Of(const struct stat& st) {
        return {true,
                st.st_dev,
                st.st_ino,
                st.st_size,
                static_cast<long long>(st.st_mtim.tv_sec),
                st.st_mtim.tv_nsec};
    }
    bool operator==(const CFileIdentity&) const = default;
};

struct CProfileOperation {
    bool IsDelete = false;
    std::string Section;
    std::string Key;
    std::string Value;
};

class CDescriptor {
public:
    CDescriptor() = default;
    explicit CDescriptor(int fd) : Fd(fd) {}
    ~CDescriptor() { Reset(); }
    CDescriptor(CDescriptor&& other) noexcept : Fd(std::exchange(other.Fd, -1)) {}
    CDescriptor& operator=(CDescriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            Fd = std::exchange(other.Fd, -1);
        }
        return *this;
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    void Reset(int fd = -1) {
        if (Fd >= 0)
            ::close(Fd);
        Fd = fd;
    }
    int Get() const { return Fd; }
    bool IsValid() const { return Fd >= 0; }

private:
    int Fd = -1;
};

} // namespace

struct CProfileModel {
    bool Loaded = false;
    bool Unreadable = false; // the file exists but could not be read: never write over it
    CFileIdentity Identity;
    CDescriptor Held;
    LineEnd DefaultEnd = LineEnd::Lf;
    std::vector<CProfileBlock> Blocks;
    // Lower-case section name -> the blocks of that name that are not deleted, in order.
    std::unordered_map<std::string, std::vector<std::size_t>> Index;
    std::vector<CProfileOperation> Deferred;
    bool Dirty = false; // the model differs from the file on disk

    void Clear() {
        Blocks.clear();
        Index.clear();
        DefaultEnd = LineEnd::Lf;
        Blocks.push_back(CProfileBlock{});
    }

    void Parse(std::string_view data) {
        Clear();
        bool firstBreak = true;
        std::size_t pos = 0;
        while (pos < data.size()) {
            // A line ends at LF, CRLF or a lone CR.
            const std::size_t end = data.find_first_of("\r\n", pos);
            std::string_view line;
            LineEnd lineEnd = LineEnd::None;
            if (end == std::string_view::npos) {
                line = data.substr(pos);
                pos = data.size();
            } else {
                line = data.substr(pos, end - pos);
                const bool crlf =
                    data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n';
                lineEnd = crlf ? LineEnd::CrLf : data[end] == '\r' ? LineEnd::Cr : LineEnd::Lf;
                if (firstBreak) {
                    DefaultEnd = lineEnd;
                    firstBreak = false;
                }
                pos = end + (crlf ? 2 : 1);
            }
            AddParsedLine(line, lineEnd);
        }
    }

    void AddParsedLine(std::string_view line, LineEnd lineEnd) {
        const std::string_view trimmed = Trim(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            const std::size_t close = trimmed.find(']');
            if (close != std::string_view::npos) {
                CProfileBlock block;
                block.HasHeader = true;
                block.Name = std::string(Trim(CutAtNul(trimmed.substr(1, close - 1))));
                block.Header = std::string(line);
                block.HeaderEnd = lineEnd;
                Index[LowerCopy(block.Name)].push_back(Blocks.size());
                Blocks.push_back(std::move(block));
                return;
            }
        }
        Blocks.back().Lines.emplace_back(std::string(line), lineEnd);
    }

    CProfileBlock* Find(std::string_view section) {
        const auto found = Index.find(LowerCopy(Trim(section)));
        if (found == Index.end() || found->second.empty())
            return nullptr;
        return &Blocks[found->second.front()];
    }

    static CProfileLine* FindKey(CProfileBlock& block, std::string_view key) {
        const std::string_view wanted = Trim(key);
        for (CProfileLine& line : block.Lines)
            if (line.IsKey && SameNoCase(line.Key(), wanted))
                return &line;
        return nullptr;
    }

    // Applies one operation; true when it changed the file's text.
    bool Apply(const CProfileOperation& op) {
        return op.IsDelete ? ApplyDelete(op.Section) : ApplyWrite(op.Section, op.Key, op.Value);
    }

    bool ApplyWrite(std::string_view section, std::string_view key, std::string_view value) {
        const std::string keyText(Trim(key));
        CProfileBlock* block = Find(section);
        if (!block) {
            SeparateNewSection();
            CProfileBlock added;
            added.HasHeader = true;
            added.Name = std::string(Trim(section));
            added.Header = "[" + added.Name + "]";
            added.Lines.emplace_back(keyText + "=" + std::string(value));
            Index[LowerCopy(added.Name)].push_back(Blocks.size());
            Blocks.push_back(std::move(added));
            return true;
        }
        if (CProfileLine* line = FindKey(*block, keyText)) {
            if (line->RawValue() == value)
                return false;
            // Keep the key as the file spells it; replace what follows the '='.
            std::string text = line->Text.substr(0, line->EqualsAt + 1);
            text.append(value);
            *line = CProfileLine(std::move(text), line->End);
            return true;
        }
        // A new key goes after the last line of its section that is not blank, so the
        // blank line that separates it from the next section stays after it.
        auto insertAt = block->Lines.end();
        while (insertAt != block->Lines.begin() && std::prev(insertAt)->IsBlank())
            --insertAt;
        block->Lines.emplace(insertAt, keyText + "=" + std::string(value));
        return true;
    }

    bool ApplyDelete(std::string_view section) {
        const auto found = Index.find(LowerCopy(Trim(section)));
        if (found == Index.end())
            return false;
        // Every section of that name goes: with only the first removed, a duplicate further
        // down would take its place and the section would seem not deleted.
        for (const std::size_t i : found->second) {
            Blocks[i].Deleted = true;
            Blocks[i].Lines.clear();
            Blocks[i].Lines.shrink_to_fit();
        }
        Index.erase(found);
        return true;
    }

    // A new section at the end of the file follows a blank line, unless the file is empty
    // or already ends with one.
    void SeparateNewSection() {
        for (auto block = Blocks.rbegin(); block != Blocks.rend(); ++block) {
            if (block->Deleted)
                continue;
            if (!block->Lines.empty()) {
                if (!block->Lines.back().IsBlank())
                    block->Lines.emplace_back(std::string());
                return;
            }
            if (block->HasHeader) {
                block->Lines.emplace_back(std::string());
                return;
            }
        }
    }

    // The file's text: every line as it was read, with its own line end, except those
    // this object changed or added. A last line without a line end keeps none, unless a
    // line now follows it.
    std::string Serialize() const {
        std::size_t total = 0;
        for (const CProfileBlock& block : Blocks) {
            if (block.Deleted)
                continue;
            total += block.Header.size() + 2;
            for (const CProfileLine& line : block.Lines)
                total += line.Text.size() + 2;
        }
        std::string out;
        out.reserve(total);
        bool endMissing = false;
        const auto append = [&](const std::string& text, LineEnd end) {
            if (endMissing)
                out += LineEndText(DefaultEnd);
            out += text;
            if (end == LineEnd::FileDefault)
                end = DefaultEnd;
            endMissing = end == LineEnd::None;
            out += LineEndText(end);
        };
        for (const CProfileBlock& block : Blocks) {
            if (block.Deleted)
                continue;
            if (block.HasHeader)
                append(block.Header, block.HeaderEnd);
            for (const CProfileLine& line : block.Lines)
                append(line.Text, line.End);
        }
        return out;
    }
};

namespace {

std::string LockPath(const std::string& path) {
    return path + ".lock";
}

// The lock on "<file>.lock": shared for reading, exclusive for rewriting. A lock on the file
// itself would be lost with the inode that a rewrite's rename replaces.
class CProfileLock {
public:
    CProfileLock(const std::string& path, bool exclusive) {
        int fd = ::open(LockPath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) // a lock file made by another user may be read-only to us; flock works
            fd = ::open(LockPath(path).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        Fd.Reset(fd);
        int result;
        do
            result = ::flock(fd, exclusive ? LOCK_EX : LOCK_SH);
        while (result != 0 && errno == EINTR);
        if (result != 0)
            Fd.Reset();
    }
    bool IsHeld() const { return Fd.IsValid(); }
    // Closing the descriptor releases the lock.

private:
    CDescriptor Fd;
};

bool ReadAll(int fd, std::string& data) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Reads the file into the model again when it is not the version the model holds, then
// replays the deferred writes on it.
void Refresh(CProfileModel& model, const std::string& path, bool lockHeld) {
    struct stat st {};
    CFileIdentity now;
    bool unreadable = false;
    if (::stat(path.c_str(), &st) == 0)
        now = CFileIdentity::Of(st);
    else if (errno != ENOENT)
        unreadable = true; // it may exist; reading it as empty could let a write replace it
    if (model.Loaded && !model.Unreadable && !unreadable && now == model.Identity)
        return;

    std::string data;
    CFileIdentity read;
    CDescriptor held;
    if (now.Exists) {
        std::optional<CProfileLock> lock;
        if (!lockHeld)
            lock.emplace(path, false);
        held.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat opened {};
        if (held.IsValid() && ::fstat(held.Get(), &opened) == 0 && ReadAll(held.Get(), data)) {
            read = CFileIdentity::Of(opened);
        } else if (!held.IsValid() && errno == ENOENT) {
            read = CFileIdentity{}; // gone since the stat: an empty file
        } else {
            unreadable = true;
            data.clear();
            held.Reset();
        }
    }
    model.Parse(data);
    model.Identity = read;
    model.Held = std::move(held);
    model.Unreadable = unreadable;
    model.Loaded = true;
    model.Dirty = false;
    for (const CProfileOperation& op : model.Deferred)
        model.Dirty = model.Apply(op) || model.Dirty;
}

// Replaces the file with the model's text: a temporary file beside it, with the original's
// mode and owner, flushed to the disk and renamed over the original; then the directory is
// flushed so that the rename itself survives a crash. Called with the exclusive lock held,
// which is what makes the fixed temporary name safe.
bool Rewrite(CProfileModel& model, const std::string& path) {
    if (model.Unreadable)
        return false;
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str()); // a leftover of a writer that died
    CDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.IsValid())
        return false;
    struct stat original {};
    if (::stat(path.c_str(), &original) == 0) {
        ::fchmod(fd.Get(), original.st_mode & 07777);
        if (original.st_uid != ::geteuid() || original.st_gid != ::getegid()) {
            // Only permitted to root (or to a member of the group); otherwise the file
            // becomes the writer's own, as any rewrite by that user would make it.
            [[maybe_unused]] const int ignored =
                ::fchown(fd.Get(), original.st_uid, original.st_gid);
        }
    }
    struct stat written {};
    if (!WriteAll(fd.Get(), model.Serialize()) || ::fsync(fd.Get()) != 0 ||
        ::fstat(fd.Get(), &written) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    CDescriptor directory(::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.IsValid())
        ::fsync(directory.Get());
    model.Identity = CFileIdentity::Of(written);
    model.Held = std::move(fd);
    model.Dirty = false;
    model.Deferred.clear();
    return true;
}

bool IsValid(const CProfileOperation& op) {
    if (!IsWritableProfileSection(op.Section))
        return false;
    return op.IsDelete || (IsWritableProfileKey(op.Key) && IsWritableProfileValue(op.Value));
}

} // namespace

bool IsWritableProfileSection(std::string_view section) {
    return !Trim(section).empty() && !HoldsLineBreakOrNul(section) &&
           section.find(']') == std::string_view::npos;
}

bool IsWritableProfileKey(std::string_view key) {
    const std::string_view trimmed = Trim(key);
    return !trimmed.empty() && trimmed.front() != '[' && !HoldsLineBreakOrNul(key) &&
           key.find('=') == std::string_view::npos;
}

bool IsWritableProfileValue(std::string_view value) {
    return !HoldsLineBreakOrNul(value);
}

std::string CProfileSection::Get(std::string_view key, std::string_view defaultValue,
                                 std::size_t size) const {
    const std::string_view wanted = Trim(key);
    for (const auto& [name, value] : Entries)
        if (SameNoCase(name, wanted))
            return CutToSize(value, size);
    return CutToSize(defaultValue, size);
}

CProfileFile::CProfileFile(std::string path)
    : FilePath(std::move(path)), Model(std::make_unique<CProfileModel>()) {}

CProfileFile::~CProfileFile() {
    Flush();
}

std::string CProfileFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue, std::size_t size) {
    Refresh(*Model, FilePath, false);
    if (CProfileBlock* block = Model->Find(section))
        if (const CProfileLine* line = CProfileModel::FindKey(*block, key))
            return CutToSize(line->Value(), size);
    return CutToSize(defaultValue, size);
}

CProfileSection CProfileFile::ReadSection(std::string_view section) {
    Refresh(*Model, FilePath, false);
    CProfileSection result;
    if (CProfileBlock* block = Model->Find(section)) {
        result.Exists = true;
        result.Entries.reserve(block->Lines.size());
        for (const CProfileLine& line : block->Lines)
            if (line.IsKey)
                result.Entries.emplace_back(std::string(line.Key()), std::string(line.Value()));
    }
    return result;
}

std::vector<std::string> CProfileFile::ReadSectionNames() {
    Refresh(*Model, FilePath, false);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < Model->Blocks.size(); ++i) {
        const CProfileBlock& block = Model->Blocks[i];
        if (!block.HasHeader || block.Deleted)
            continue;
        const auto found = Model->Index.find(LowerCopy(block.Name));
        if (found != Model->Index.end() && !found->second.empty() && found->second.front() == i)
            names.push_back(block.Name);
    }
    return names;
}

namespace {

bool Perform(CProfileModel& model, const std::string& path, CProfileOperation op,
             ProfileWrite when) {
    if (path.empty() || !IsValid(op))
        return false;
    if (when == ProfileWrite::Deferred) {
        if (!model.Loaded)
            Refresh(model, path, false);
        model.Dirty = model.Apply(op) || model.Dirty;
        model.Deferred.push_back(std::move(op));
        return true;
    }
    CProfileLock lock(path, true);
    if (!lock.IsHeld())
        return false;
    Refresh(model, path, true);
    // A write that changes nothing rewrites nothing, and leaves deferred writes deferred.
    if (!model.Apply(op))
        return true;
    model.Deferred.push_back(std::move(op));
    model.Dirty = true;
    return Rewrite(model, path);
}

} // namespace

bool CProfileFile::WriteString(std::string_view section, std::string_view key,
                               std::string_view value, ProfileWrite when) {
    return Perform(
        *Model, FilePath,
        CProfileOperation{false, std::string(section), std::string(key), std::string(value)}, when);
}

bool CProfileFile::DeleteSection(std::string_view section, ProfileWrite when) {
    return Perform(*Model, FilePath, CProfileOperation{true, std::string(section), {}, {}}, when);
}

bool CProfileFile::Flush() {
    if (Model->Deferred.empty())
        return true;
    if (FilePath.empty())
        return false;
    CProfileLock lock(FilePath, true);
    if (!lock.IsHeld())
        return false;
    Refresh(*Model, FilePath, true);
    if (!Model->Dirty) {
        Model->Deferred.clear();
        return true;
    }
    return Rewrite(*Model, FilePath);
}

bool CProfileFile::HasDeferredWrites() const {
    return !Model->Deferred.empty();
}

std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, std::size_t size,
                              const std::string& file) {
    CProfileFile profile(file);
    return profile.ReadString(section, key, defaultValue, size);
}

std::vector<std::string> ReadProfileSectionNames(const std::string& file) {
    CProfileFile profile(file);
    return profile.ReadSectionNames();
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& file) {
    CProfileFile profile(file);
    return profile.WriteString(section, key, value);
}

bool DeleteProfileSection(std::string_view section, const std::string& file) {
    CProfileFile profile(file);
    return profile.DeleteSection(section);
}

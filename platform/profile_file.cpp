#include "profile_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <unordered_map>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The text without the blanks (space, tab, CR, VT, FF) around it.
std::string_view Trim(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Names and values end at a NUL byte, as they would in a character buffer.
std::string_view CutAtNul(std::string_view text) {
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// The key and the value of a key line, with the blanks around them removed. The key is
// what lies before the first '=' and the value what follows it; both end at a NUL.
struct CKeyValue {
    std::size_t Equals = std::string_view::npos;
    std::string_view Key;
    std::string_view Value;
};

CKeyValue SplitKeyLine(std::string_view text) {
    CKeyValue result;
    if (text.find('\0') == std::string_view::npos) { // the common case, without a scan per byte
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            return result;
        result.Equals = equals;
        result.Key = Trim(text.substr(0, equals));
        result.Value = Trim(text.substr(equals + 1));
        return result;
    }
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] != '=' && text[i] != '\0')
        ++i;
    std::size_t keyEnd = i;
    if (i < n && text[i] == '\0') { // the key ends at the NUL; its '=' may still follow
        while (i < n && text[i] != '=')
            ++i;
    }
    if (i >= n)
        return result;
    result.Equals = i;
    result.Key = Trim(text.substr(0, keyEnd));
    std::size_t valueEnd = i + 1;
    while (valueEnd < n && text[valueEnd] != '\0')
        ++valueEnd;
    result.Value = Trim(text.substr(i + 1, valueEnd - i - 1));
    return result;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Section names index the file without regard to case, looked up without copying.
struct CNoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        std::size_t hash = 14695981039346656037ull;
        for (const char c : text)
            hash = (hash ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211ull;
        return hash;
    }
};

inline bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

struct CNoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return SameNoCase(a, b); }
};

std::string CutToSize(std::string_view text, std::size_t size) {
    if (size == 0)
        return {};
    return std::string(text.substr(0, std::min(text.size(), size - 1)));
}

bool HoldsLineBreakOrNul(std::string_view text) {
    for (const char c : text)
        if (c == '\r' || c == '\n' || c == '\0')
            return true;
    return false;
}

// Where the line that starts at `pos` ends: the next CR or LF, or the end of the data.
std::size_t LineBreakFrom(std::string_view data, std::size_t pos) {
    for (; pos < data.size(); ++pos)
        if (data[pos] == '\n' || data[pos] == '\r')
            return pos;
    return std::string_view::npos;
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
    std::pmr::string Text; // in the model's arena
    LineEnd End = LineEnd::FileDefault;
    bool IsKey = false;
    std::uint32_t EqualsAt = 0;
    std::uint32_t KeyBegin = 0;
    std::uint32_t KeyLength = 0;
    std::uint32_t ValueBegin = 0;
    std::uint32_t ValueLength = 0;

    CProfileLine(std::pmr::string text, LineEnd end) : Text(std::move(text)), End(end) {
        Classify();
    }

    // A key line this object made: "key=value" with a checked key (no blanks around it, no
    // '=', no NUL) and a value without NUL, so its parts are known without a scan.
    CProfileLine(std::pmr::string text, LineEnd end, std::size_t keyLength)
        : Text(std::move(text)), End(end) {
        const std::string_view all(Text);
        const std::string_view raw = all.substr(keyLength + 1);
        const std::string_view value = Trim(raw);
        IsKey = true;
        EqualsAt = static_cast<std::uint32_t>(keyLength);
        KeyBegin = 0;
        KeyLength = static_cast<std::uint32_t>(keyLength);
        ValueBegin = value.empty() ? 0 : static_cast<std::uint32_t>(value.data() - all.data());
        ValueLength = static_cast<std::uint32_t>(value.size());
    }

    void Classify() {
        const std::string_view text(Text);
        if (text.size() > UINT32_MAX)
            return;
        const CKeyValue split = SplitKeyLine(text);
        const std::string_view key = split.Key;
        const std::string_view value = split.Value;
        if (split.Equals == std::string_view::npos || key.empty())
            return;
        IsKey = true;
        EqualsAt = static_cast<std::uint32_t>(split.Equals);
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
    bool Duplicate = false; // an earlier section has the same name; reads never see this one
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

// One write (of one or more keys of a section) or one removal of a section, kept so that
// it can be replayed onto a newer version of the file. Names and values are validated
// first and hold no NUL, so one buffer holds them all, NUL-separated: the section, then
// key and value by turns.
struct CProfileOperation {
    bool IsDelete = false;
    std::string Text;

    std::string_view Section() const { return std::string_view(Text.c_str()); }
    std::size_t ValueCount = 0;
    template <typename F> bool ForEachValue(F&& f) const {
        const std::string_view text(Text);
        std::size_t pos = Section().size() + 1;
        while (pos < text.size()) {
            const std::size_t keyEnd = text.find('\0', pos);
            const std::size_t valueEnd = text.find('\0', keyEnd + 1);
            if (!f(text.substr(pos, keyEnd - pos), text.substr(keyEnd + 1, valueEnd - keyEnd - 1)))
                return false;
            pos = valueEnd + 1;
        }
        return true;
    }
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
    // The lines' texts: one arena, so that reading a file or writing thousands of keys
    // does not cost an allocation and a release per line. Texts replaced by writes stay in
    // it until the model is built again; WrittenBytes counts them. Declared first, so that
    // it outlives the lines.
    std::pmr::monotonic_buffer_resource Arena{64 * 1024};
    std::size_t WrittenBytes = 0;
    bool Loaded = false;
    bool Unreadable = false; // the file exists but could not be read: never write over it
    CFileIdentity Identity;
    CDescriptor Held;
    LineEnd DefaultEnd = LineEnd::Lf;
    std::vector<CProfileBlock> Blocks;
    // Section name (any case) -> the blocks of that name that are not deleted, in order.
    std::unordered_map<std::string, std::vector<std::size_t>, CNoCaseHash, CNoCaseEqual> Index;
    std::vector<CProfileOperation> Deferred;
    bool Dirty = false; // the model differs from the file on disk

    std::pmr::string MakeText(std::string_view a, std::string_view b = {},
                              std::string_view c = {}) {
        std::pmr::string text(&Arena);
        text.reserve(a.size() + b.size() + c.size());
        text.append(a);
        text.append(b);
        text.append(c);
        WrittenBytes += text.size();
        return text;
    }

    void Clear() {
        Blocks.clear();
        Index.clear();
        Arena.release();
        WrittenBytes = 0;
        DefaultEnd = LineEnd::Lf;
        Blocks.push_back(CProfileBlock{});
    }

    void Parse(std::string_view data) {
        Clear();
        bool firstBreak = true;
        std::size_t pos = 0;
        while (pos < data.size()) {
            // A line ends at LF, CRLF or a lone CR.
            const std::size_t end = LineBreakFrom(data, pos);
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
                std::vector<std::size_t>& same = Index[block.Name];
                block.Duplicate = !same.empty();
                same.push_back(Blocks.size());
                Blocks.push_back(std::move(block));
                return;
            }
        }
        Blocks.back().Lines.emplace_back(std::pmr::string(line, &Arena), lineEnd);
    }

    CProfileBlock* Find(std::string_view section) {
        const auto found = Index.find(Trim(section));
        if (found == Index.end() || found->second.empty())
            return nullptr;
        return &Blocks[found->second.front()];
    }

    static CProfileLine* FindKey(CProfileBlock& block, std::string_view key) {
        const std::string_view wanted = Trim(key);
        if (wanted.empty())
            return nullptr;
        for (CProfileLine& line : block.Lines)
            if (line.IsKey && line.KeyLength == wanted.size() && SameNoCase(line.Key(), wanted))
                return &line;
        return nullptr;
    }

    bool WouldChange(const CProfileOperation& op) {
        CProfileBlock* block = Find(op.Section());
        if (op.IsDelete || !block)
            return block != nullptr || !op.IsDelete;
        return !op.ForEachValue([block](std::string_view key, std::string_view value) {
            const CProfileLine* line = FindKey(*block, key);
            return line && line->RawValue() == value;
        });
    }

    // Applies one operation; true when it changed the file's text.
    bool Apply(const CProfileOperation& op) {
        if (op.IsDelete)
            return ApplyDelete(op.Section());
        bool changed = false;
        CProfileBlock* block = Find(op.Section());
        if (!block) {
            SeparateNewSection();
            CProfileBlock added;
            added.HasHeader = true;
            added.Name = std::string(Trim(op.Section()));
            added.Header = "[" + added.Name + "]";
            Index[added.Name].push_back(Blocks.size());
            Blocks.push_back(std::move(added));
            block = &Blocks.back();
            // One more for the blank line that the next new section puts after it.
            block->Lines.reserve(op.ValueCount + 1);
            changed = true;
        }
        op.ForEachValue([&](std::string_view key, std::string_view value) {
            changed = SetValue(*block, key, value) || changed;
            return true;
        });
        return changed;
    }

    bool SetValue(CProfileBlock& block, std::string_view key, std::string_view value) {
        const std::string_view keyText = Trim(key);
        if (CProfileLine* line = FindKey(block, keyText)) {
            if (line->RawValue() == value)
                return false;
            // Keep the key as the file spells it; replace what follows the '='.
            const std::string_view kept =
                std::string_view(line->Text).substr(0, line->EqualsAt + 1);
            *line = CProfileLine(MakeText(kept, value), line->End);
            return true;
        }
        // A new key goes after the last line of its section that is not blank, so the
        // blank line that separates it from the next section stays after it.
        auto insertAt = block.Lines.end();
        while (insertAt != block.Lines.begin() && std::prev(insertAt)->IsBlank())
            --insertAt;
        block.Lines.emplace(insertAt, MakeText(keyText, "=", value), LineEnd::FileDefault,
                            keyText.size());
        return true;
    }

    bool ApplyDelete(std::string_view section) {
        const auto found = Index.find(Trim(section));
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
                    block->Lines.emplace_back(MakeText({}), LineEnd::FileDefault);
                return;
            }
            if (block->HasHeader) {
                block->Lines.emplace_back(MakeText({}), LineEnd::FileDefault);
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
        const auto append = [&](std::string_view text, LineEnd end) {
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
    const std::string text = model.Serialize();
    if (!WriteAll(fd.Get(), text) || ::fsync(fd.Get()) != 0 || ::fstat(fd.Get(), &written) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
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
    // Many writes leave many replaced texts in the arena: past twice the file's size, the
    // model is built again from the text just written.
    if (model.WrittenBytes > 2 * text.size() + 64 * 1024)
        model.Parse(text);
    return true;
}

// The operation for the given values, or nothing when one of its texts could not be
// written (see IsWritableProfile...). Checked texts hold no NUL, so NULs can separate them.
std::optional<CProfileOperation>
MakeOperation(bool isDelete, std::string_view section,
              std::span<const std::pair<std::string_view, std::string_view>> values) {
    if (!IsWritableProfileSection(section))
        return std::nullopt;
    std::size_t size = section.size() + 1;
    for (const auto& [key, value] : values) {
        if (!IsWritableProfileKey(key) || !IsWritableProfileValue(value))
            return std::nullopt;
        size += key.size() + value.size() + 2;
    }
    CProfileOperation op;
    op.IsDelete = isDelete;
    op.ValueCount = values.size();
    op.Text.reserve(size);
    op.Text.append(section);
    op.Text.push_back('\0');
    for (const auto& [key, value] : values) {
        op.Text.append(key);
        op.Text.push_back('\0');
        op.Text.append(value);
        op.Text.push_back('\0');
    }
    return op;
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
    // Lines are measured in 32 bits; nothing near that size is a profile value.
    return value.size() < (1u << 30) && !HoldsLineBreakOrNul(value);
}

std::string CProfileSection::Get(std::string_view key, std::string_view defaultValue,
                                 std::size_t size) const {
    return std::string(Find(key, defaultValue, size));
}

std::string_view CProfileSection::Find(std::string_view key, std::string_view defaultValue,
                                       std::size_t size) const {
    const std::string_view wanted = Trim(key);
    std::string_view found = defaultValue;
    for (const CEntry& entry : Entries)
        if (entry.Key.Length == wanted.size() && entry.Key.Length != 0 &&
            SameNoCase(Piece(entry.Key), wanted)) {
            found = Piece(entry.Value);
            break;
        }
    return size == 0 ? std::string_view() : found.substr(0, std::min(found.size(), size - 1));
}

void CProfileSection::Clear() {
    Exists = false;
    Text.clear();
    Entries.clear();
}

void CProfileSection::Add(std::string_view key, std::string_view value) {
    CEntry entry;
    entry.Key = {Text.size(), key.size()};
    Text.append(key);
    entry.Value = {Text.size(), value.size()};
    Text.append(value);
    Entries.push_back(entry);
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
    CProfileSection result;
    ReadSection(section, result);
    return result;
}

bool CProfileFile::ReadSection(std::string_view section, CProfileSection& result) {
    Refresh(*Model, FilePath, false);
    result.Clear();
    if (CProfileBlock* block = Model->Find(section)) {
        result.Exists = true;
        for (const CProfileLine& line : block->Lines)
            if (line.IsKey)
                result.Add(line.Key(), line.Value());
    }
    return result.Exists;
}

bool CProfileFile::VisitSection(
    std::string_view section,
    const std::function<void(std::string_view key, std::string_view value)>& use) {
    Refresh(*Model, FilePath, false);
    CProfileBlock* block = Model->Find(section);
    if (!block)
        return false;
    for (const CProfileLine& line : block->Lines)
        if (line.IsKey)
            use(line.Key(), line.Value());
    return true;
}

std::vector<std::string> CProfileFile::ReadSectionNames() {
    Refresh(*Model, FilePath, false);
    std::vector<std::string> names;
    names.reserve(Model->Index.size());
    for (const CProfileBlock& block : Model->Blocks) {
        if (!block.HasHeader || block.Deleted)
            continue;
        if (!block.Duplicate)
            names.push_back(block.Name);
    }
    return names;
}

namespace {

bool Perform(CProfileModel& model, const std::string& path,
             std::optional<CProfileOperation> checked, ProfileWrite when) {
    if (path.empty() || !checked)
        return false;
    CProfileOperation& op = *checked;
    if (when == ProfileWrite::Deferred) {
        if (!model.Loaded)
            Refresh(model, path, false);
        model.Dirty = model.Apply(op) || model.Dirty;
        model.Deferred.push_back(std::move(op));
        return true;
    }
    // A write of what the file already holds is done without taking the lock: it is the
    // same as writing just before any change another process may be making now.
    Refresh(model, path, false);
    if (!model.WouldChange(op))
        return true;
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
    // The common case of a status write that finds the value in place costs one look at
    // the file and no copy of the texts.
    if (when == ProfileWrite::Now && !FilePath.empty() && IsWritableProfileSection(section) &&
        IsWritableProfileKey(key) && IsWritableProfileValue(value)) {
        Refresh(*Model, FilePath, false);
        if (CProfileBlock* block = Model->Find(section))
            if (const CProfileLine* line = CProfileModel::FindKey(*block, key))
                if (line->RawValue() == value)
                    return true;
    }
    const std::pair<std::string_view, std::string_view> one{key, value};
    return Perform(*Model, FilePath, MakeOperation(false, section, {&one, 1}), when);
}

bool CProfileFile::WriteStrings(
    std::string_view section, std::span<const std::pair<std::string_view, std::string_view>> values,
    ProfileWrite when) {
    return Perform(*Model, FilePath, MakeOperation(false, section, values), when);
}

bool CProfileFile::DeleteSection(std::string_view section, ProfileWrite when) {
    return Perform(*Model, FilePath, MakeOperation(true, section, {}), when);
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

bool DeleteProfileFile(const std::string& file) {
    if (file.empty())
        return false;
    ::unlink((file + ".tmp").c_str());
    const bool gone = ::unlink(file.c_str()) == 0 || errno == ENOENT;
    ::unlink(LockPath(file).c_str());
    return gone;
}

#include "profile_file.h"

#include "ascii_text.h"
#include "companion_files.h"
#include "file_replace.h"
#include "profile_wait.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <optional>
#include <span>

namespace {

// Whether some byte of `word` is below `limit` (at most 128). Exact for the question
// whether any is (a byte can only be flagged wrongly behind one that is).
constexpr bool HoldsByteBelow(std::uint64_t word, unsigned limit) {
    return ((word - kEveryByteOne * limit) & ~word & kEveryByteHigh) != 0;
}

// The bytes of `word` that are zero, each as its high bit; exact for every byte, unlike
// HoldsByteBelow, so that the first of them can be told.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
    const std::uint64_t low = ~kEveryByteHigh;
    return ~(((word & low) + low) | word | low);
}

// The bytes of `word` that are `c`, each as its high bit.
constexpr std::uint64_t BytesEqual(std::uint64_t word, char c) {
    return ZeroBytes(word ^ kEveryByteOne * static_cast<unsigned char>(c));
}

// How often `c` occurs in `text`, eight bytes at a time.
std::size_t CountByte(std::string_view text, char c) {
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8)
        // The flags moved to the low bit of their bytes, summed into the top byte.
        count += ((BytesEqual(LoadWord(text.data() + i), c) >> 7) * kEveryByteOne) >> 56;
    for (; i < text.size(); ++i)
        count += text[i] == c;
    return count;
}

// Where a header's ']' lies and where its name ends, in one scan of its words, the last few
// in one word: the name lies between the '[' at the start of `trimmed` and the first ']',
// and ends at a NUL within it, as names do in a character buffer. Every header of a file is
// scanned so, and a search of the C library per character cost more than the scan for a
// name of a few bytes (bench_file_shapes' ManyTinySections and RepeatedSections).
struct CHeaderEnds {
    std::size_t Close = std::string_view::npos;
    std::size_t NameEnd = std::string_view::npos;
};

CHeaderEnds ScanHeader(std::string_view trimmed) {
    const char* const bytes = trimmed.data();
    const std::size_t n = trimmed.size();
    CHeaderEnds ends;
    std::size_t nul = std::string_view::npos;
    // Looks at the bytes of `word` (from `at` on) that `valid` flags; true at the ']'.
    const auto look = [&](std::uint64_t word, std::size_t at, std::uint64_t valid) {
        if (const std::uint64_t zero = ZeroBytes(word) & valid;
            zero && nul == std::string_view::npos)
            nul = at + static_cast<std::size_t>(std::countr_zero(zero)) / 8;
        const std::uint64_t close = BytesEqual(word, ']') & valid;
        if (close == 0)
            return false;
        ends.Close = at + static_cast<std::size_t>(std::countr_zero(close)) / 8;
        ends.NameEnd = std::min(nul, ends.Close);
        return true;
    };
    std::size_t at = 1;
    for (; at + 8 <= n; at += 8)
        if (look(LoadWord(bytes + at), at, kEveryByteHigh))
            return ends;
    if (at < n) {
        const std::size_t rest = n - at;
        look(n >= 8 ? LoadTailWord(bytes + n, rest) : LoadShortWord(bytes + at, rest), at,
             kEveryByteHigh >> (8 * (8 - rest)));
    }
    return ends;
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

std::string CutToSize(std::string_view text, std::size_t size) {
    if (size == 0)
        return {};
    return std::string(text.substr(0, std::min(text.size(), size - 1)));
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Lines are measured in 32 bits; nothing near that size is a profile value.
constexpr std::size_t kLongestValue = std::size_t{1} << 30;

constexpr bool IsLineBreakOrNul(char c) {
    return c == '\r' || c == '\n' || c == '\0';
}

// Whether `text` holds a line break (CR or LF) or a NUL. Eight bytes at a time: every name
// and value of a write is checked (32,000 of them in an editor's save of 1000 events), and a
// byte at a time this was a fifth of such a save's edits. CR, LF and NUL all lie below 14,
// so a word without such a byte (nearly every word of a text) needs no closer look.
inline bool HoldsLineBreakOrNul(std::string_view text) {
    const char* const data = text.data();
    const std::size_t n = text.size();
    const auto flagged = [data](std::size_t at) {
        return HoldsByteBelow(LoadWord(data + at), '\r' + 1);
    };
    const auto closerLook = [data, n](std::size_t from) {
        return std::any_of(data + from, data + n, [](char c) { return IsLineBreakOrNul(c); });
    };
    if (n < sizeof(std::uint64_t)) {
        // Filled up with blanks, which are no line breaks.
        const std::uint64_t word = LoadShortWord(data, n) | (kEveryByteOne * ' ') << (8 * n);
        return HoldsByteBelow(word, '\r' + 1) && closerLook(0);
    }
    std::size_t i = 0;
    for (; i + sizeof(std::uint64_t) <= n; i += sizeof(std::uint64_t))
        if (flagged(i))
            return closerLook(i);
    // The last bytes, in a word that overlaps the one before.
    return i < n && flagged(n - sizeof(std::uint64_t)) && closerLook(n - sizeof(std::uint64_t));
}

// Whether `text` holds a line break, a NUL or the character `also`.
bool HoldsForbidden(std::string_view text, char also) {
    return HoldsLineBreakOrNul(text) || text.find(also) != std::string_view::npos;
}

// Copies `text` to `to` and tells whether it holds a line break (CR or LF), a NUL or `also`,
// in one pass: every value of an editor's save is checked and copied into its record (16,000
// of them for 1000 events in bench_schedule_file's BM_EditorSaveWrites), and a check, then a
// call of the C library's copy per piece, cost about 2,000 instructions an event with the
// keys. Eight bytes at a time; the last few, and a text shorter than eight bytes, in loads
// and stores of fixed size that overlap, so nothing outside the text is read or written.
// A word flagged for a byte below 14 that is no line break (a tab) gets a closer look.
// Without `also` (a value) only the bytes below 14 are looked for.
template <char also = '\0'>
inline __attribute__((always_inline)) bool CopyForbidden(char* to, std::string_view text) {
    const char* const from = text.data();
    const std::size_t n = text.size();
    // Bytes are judged one by one, whatever their order in the word.
    const auto flags = [](std::uint64_t word) {
        const std::uint64_t below = (word - kEveryByteOne * ('\r' + 1)) & ~word;
        if constexpr (also == '\0')
            return below;
        else
            return below | ZeroBytes(word ^ kEveryByteOne * static_cast<unsigned char>(also));
    };
    // Copies the first and the last `Part` of the text (they overlap when it is shorter than
    // two of them); both as one word.
    const auto copyEnds = [from, to, n]<typename Part>(Part) {
        Part head;
        Part tail;
        std::memcpy(&head, from, sizeof head);
        std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
        std::memcpy(to, &head, sizeof head);
        std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
        return std::uint64_t{head} | std::uint64_t{tail} << (8 * sizeof(Part));
    };
    std::uint64_t found = 0;
    if (n >= 8) {
        std::uint64_t word;
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&word, from + i, 8);
            std::memcpy(to + i, &word, 8);
            found |= flags(word);
        }
        std::memcpy(&word, from + n - 8, 8);
        std::memcpy(to + n - 8, &word, 8);
        found |= flags(word);
    } else if (n >= 4) {
        found = flags(copyEnds(std::uint32_t{}));
    } else if (n >= 2) {
        // The four bytes twice, so that no byte of the word is one the text lacks.
        found = flags(copyEnds(std::uint16_t{}) * 0x0000000100000001ull);
    } else if (n == 1) {
        *to = *from;
        found = flags(kEveryByteOne * static_cast<unsigned char>(*from));
    }
    if ((found & kEveryByteHigh) == 0)
        return false;
    return std::any_of(from, from + n, [](char c) { return IsLineBreakOrNul(c) || c == also; });
}

// Copies a text checked before as CopyForbidden copies, without a call of the C library's
// copy for a few bytes.
inline void CopyChecked(char* to, std::string_view text) {
    static_cast<void>(CopyForbidden(to, text));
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

// One line of the file, without its line end. Its text lies in the model's copy of the
// file it read or in the model's arena, neither of which moves while the model holds the
// line, so a line is a small value without storage of its own. A key line is "key=value"
// with a key that is not empty; the key and the value are what lies around the first '=',
// without the blanks around them (kept as offsets).
struct CProfileLine {
    std::string_view Text;
    LineEnd End = LineEnd::FileDefault;
    bool IsKey = false;
    bool Blank = false; // nothing but blanks
    std::uint32_t EqualsAt = 0;
    std::uint32_t KeyBegin = 0;
    std::uint32_t KeyLength = 0;
    std::uint32_t ValueBegin = 0;
    std::uint32_t ValueLength = 0;

    // A line as the file holds it.
    static CProfileLine Read(std::string_view text, LineEnd end) {
        CProfileLine line;
        line.Text = text;
        line.End = end;
        line.Classify();
        return line;
    }

    // A key line this object made: "key=value" with a checked key (no blanks around it, no
    // '=', no NUL) and a value without NUL, so its parts are known without a scan.
    static CProfileLine MadeKey(std::string_view text, std::size_t keyLength) {
        CProfileLine line;
        line.Text = text;
        const std::string_view value =
            Trim(std::string_view(text.data() + keyLength + 1, text.size() - keyLength - 1));
        line.IsKey = true;
        line.EqualsAt = static_cast<std::uint32_t>(keyLength);
        line.KeyLength = static_cast<std::uint32_t>(keyLength);
        line.ValueBegin =
            value.empty() ? 0 : static_cast<std::uint32_t>(value.data() - text.data());
        line.ValueLength = static_cast<std::uint32_t>(value.size());
        return line;
    }

    void Classify() {
        const std::string_view trimmed = Trim(Text);
        Blank = trimmed.empty();
        if (Blank || Text.size() > UINT32_MAX)
            return;
        const CKeyValue split = SplitKeyLine(Text);
        const std::string_view key = split.Key;
        const std::string_view value = split.Value;
        if (split.Equals == std::string_view::npos || key.empty())
            return;
        IsKey = true;
        EqualsAt = static_cast<std::uint32_t>(split.Equals);
        KeyBegin = static_cast<std::uint32_t>(key.data() - Text.data());
        KeyLength = static_cast<std::uint32_t>(key.size());
        ValueBegin = value.empty() ? 0 : static_cast<std::uint32_t>(value.data() - Text.data());
        ValueLength = static_cast<std::uint32_t>(value.size());
    }
    std::string_view Key() const { return Text.substr(KeyBegin, KeyLength); }
    std::string_view Value() const { return Text.substr(ValueBegin, ValueLength); }
    std::string_view RawValue() const { return Text.substr(EqualsAt + 1); }
};

constexpr std::uint32_t kNoBlock = UINT32_MAX;

// A section: its header line and the lines up to the next header. The lines before the
// first header form a block without a header.
struct CProfileBlock {
    bool HasHeader = false;
    bool Deleted = false;
    bool Duplicate = false; // an earlier section has the same name; reads never see this one
    LineEnd HeaderEnd = LineEnd::FileDefault;
    std::uint32_t NextSame = kNoBlock; // the next section of the same name, if any
    std::string_view Name;
    std::string_view Header;
    std::vector<CProfileLine> Lines;
};

using CValues = std::span<const std::pair<std::string_view, std::string_view>>;

// One write (of one or more keys of a section) or one removal of a section, as a record
// in the model's arena: "[section]", then a "key=value" line per key, each ended by a NUL
// (names and values are checked first and hold no NUL). The lines that a write adds to the
// model are these very texts, and the records since the last rewrite are kept so that they
// can be replayed onto a newer version of the file.
struct CProfileRecord {
    bool IsDelete = false;
    std::size_t Count = 0; // key lines
    std::string_view Text;

    // "[section]"; ForEachLine calls `use(line, keyLength)` per key line.
    std::string_view Header() const { return Text.substr(0, Text.find('\0')); }
    template <typename F> void ForEachLine(F&& use) const {
        std::size_t pos = Header().size() + 1;
        for (std::size_t i = 0; i < Count; ++i) {
            const std::size_t end = Text.find('\0', pos);
            const std::string_view line = Text.substr(pos, end - pos);
            use(line, line.find('='));
            pos = end + 1;
        }
    }
};

// Copies `text` to `to`; the end of the copy.
char* CopyText(char* to, std::string_view text) {
    if (!text.empty())
        std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

// A text built for writing.
struct CText {
    std::unique_ptr<char[]> Bytes;
    std::size_t Size = 0;
    std::string_view View() const { return {Bytes.get(), Size}; }
};

// Chosen afresh by every process, so that nobody can prepare a file of many names that
// fall on one slot of the section index.
std::uint64_t HashSeed() {
    static const std::uint64_t seed = [] {
        std::uint64_t value = 0;
        if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value)
            value = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                    reinterpret_cast<std::uintptr_t>(&value);
        return value;
    }();
    return seed;
}

// A hash of a name that is the same exactly for names equal without regard to case (of the
// letters A to Z, as SameNoCase compares them): names that differ in any other way must
// spread over the index, or a file of such names would cost the square of their number.
// Eight bytes at a time: every section name is hashed whole at the parse, and a byte at a
// time cost bench_file_shapes' Parse of LongSectionNames (2 MiB of 4000-byte names) about
// 13 million instructions more per parse (callgrind), near a quarter of a normal schedule's.
std::uint32_t HashNoCase(std::string_view text) {
    const std::size_t n = text.size();
    std::uint64_t hash = (14695981039346656037ull ^ HashSeed()) ^ n;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        hash = (hash ^ LowerAsciiWord(LoadWord(text.data() + i))) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    // The rest, fewer than eight bytes.
    const std::uint64_t last = i == n   ? 0
                               : n >= 8 ? LoadTailWord(text.data() + n, n - i)
                                        : LoadShortWord(text.data(), n);
    hash = (hash ^ LowerAsciiWord(last)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

} // namespace

struct CProfileModel {
    // Texts that writes add: one arena, so that writing thousands of keys does not cost an
    // allocation and a release per line (bench_schedule_file's BM_EditorSaveWrites writes
    // 16,000 of them per save), and so that a record's text stays where its lines point
    // while it waits to be replayed. Texts replaced by writes stay in it until the model is
    // built again; WrittenBytes counts them. Declared first, so that it outlives the lines
    // that point into it.
    std::unique_ptr<std::pmr::monotonic_buffer_resource> Arena = NewArena();
    std::size_t WrittenBytes = 0;
    // The file as read (or as last written): the lines read point into it.
    std::string Data;
    bool Loaded = false;
    bool Unreadable = false;   // the file exists but could not be read: never write over it
    bool BeingWritten = false; // ... because it changed while it was read
    CFileIdentity Identity;
    CDescriptor Held;
    LineEnd DefaultEnd = LineEnd::Lf;
    std::vector<CProfileBlock> Blocks;
    std::vector<CProfileRecord> Deferred;
    bool Dirty = false; // the model differs from the file on disk

    // Section name (any case) -> the first block of that name that is not deleted; further
    // blocks of the name follow by NextSame, up to the Last, where a repeated name is added
    // without a walk over the blocks before it. Open addressing over the names' hashes, so a
    // lookup costs no allocation and no copy of the name.
    struct CSlot {
        std::uint32_t Hash = 0;
        std::uint32_t Block = kEmptySlot;
        std::uint32_t Last = kEmptySlot;
    };
    static constexpr std::uint32_t kEmptySlot = UINT32_MAX;
    static constexpr std::uint32_t kErasedSlot = UINT32_MAX - 1;
    std::vector<CSlot> Slots;
    std::size_t SlotsUsed = 0; // live and erased
    std::size_t SectionCount = 0;
    std::vector<CProfileLine> Pending; // the lines of the block being parsed
    // The sections of a large file being parsed, to be indexed at the end (IndexGathered).
    std::vector<CSlot> Named;
    std::size_t SkipAtFirstLine = 0; // a byte-order mark before the first line's text
    // `lines`, in storage that holds `count` lines.
    static void SetLines(CProfileBlock& block, std::span<const CProfileLine> lines,
                         std::size_t count) {
        block.Lines.reserve(count);
        block.Lines.assign(lines.begin(), lines.end());
    }

    static std::unique_ptr<std::pmr::monotonic_buffer_resource> NewArena() {
        return std::make_unique<std::pmr::monotonic_buffer_resource>(64 * 1024);
    }

    // The key lines of the record being applied, and the first of them whose key may repeat
    // an earlier one of the record (one with the same bit of its length, first and last
    // letter among 128): the keys before it are all different.
    std::vector<CProfileLine> Made;
    std::size_t FirstRepeat = SIZE_MAX;
    std::uint64_t MadeKeys[2] = {0, 0};

    // Made emptied for `count` key lines, with room for one more (see ApplyMade).
    void ClearMade(std::size_t count) {
        Made.clear();
        Made.reserve(count + 1);
        FirstRepeat = SIZE_MAX;
        MadeKeys[0] = MadeKeys[1] = 0;
    }

    void AddMade(std::string_view line, std::size_t keyLength) {
        const std::size_t mix =
            (keyLength * 31 + LowerAscii(line.front())) * 31 + LowerAscii(line[keyLength - 1]);
        std::uint64_t& word = MadeKeys[(mix / 64) % 2];
        const std::uint64_t bit = std::uint64_t{1} << (mix % 64);
        if ((word & bit) != 0 && FirstRepeat == SIZE_MAX)
            FirstRepeat = Made.size();
        word |= bit;
        Made.push_back(CProfileLine::MadeKey(line, keyLength));
    }

    // Room in the arena for a record of `size` bytes, beginning with the header "[section]"
    // and its NUL; null when the section's name could not be written. The name is checked
    // as it is copied; the blanks around it, which are not copied, are looked at only where
    // there are any.
    char* RecordHeader(std::string_view section, std::size_t size, char*& put) {
        const std::string_view name = Trim(section);
        if (name.empty() || (name.size() != section.size() && HoldsForbidden(section, ']')))
            return nullptr;
        char* text = static_cast<char*>(Arena->allocate(size + name.size() + 3, 1));
        WrittenBytes += size + name.size() + 3;
        put = text;
        *put++ = '[';
        if (CopyForbidden<']'>(put, name))
            return nullptr;
        put += name.size();
        *put++ = ']';
        *put++ = '\0';
        return text;
    }

    // The record of a write or removal in the arena, its key lines in Made; false, and no
    // record, when one of its texts could not be written (see IsWritableProfile...). Each
    // text is checked as it is copied.
    bool Record(bool isDelete, std::string_view section, CValues values, CProfileRecord& out) {
        std::size_t size = 0;
        for (const auto& [key, value] : values) {
            if (key.size() >= kLongestValue || value.size() >= kLongestValue)
                return false; // refused before anything of that size is allocated
            size += key.size() + value.size() + 2;
        }
        char* put = nullptr;
        char* const text = RecordHeader(section, size, put);
        if (!text)
            return false;
        ClearMade(values.size());
        for (const auto& [key, value] : values) {
            const std::string_view trimmed = Trim(key);
            if (trimmed.empty() || trimmed.front() == '[' ||
                (trimmed.size() != key.size() && HoldsForbidden(key, '=')))
                return false;
            char* line = put;
            if (CopyForbidden<'='>(put, trimmed))
                return false;
            put += trimmed.size();
            *put++ = '=';
            if (CopyForbidden(put, value))
                return false;
            put += value.size();
            AddMade(std::string_view(line, static_cast<std::size_t>(put - line)), trimmed.size());
            *put++ = '\0';
        }
        out = {isDelete, values.size(), std::string_view(text, static_cast<std::size_t>(put - text))};
        return true;
    }

    // The same for a write of keys checked before: only the values are checked.
    bool Record(std::string_view section, const CProfileKeys& keys,
                std::span<const std::string_view> values, CProfileRecord& out) {
        std::size_t size = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i].size() >= kLongestValue)
                return false;
            size += keys.Name(i).size() + values[i].size() + 2;
        }
        char* put = nullptr;
        char* const text = RecordHeader(section, size, put);
        if (!text)
            return false;
        ClearMade(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::string_view key = keys.Name(i);
            char* line = put;
            CopyChecked(put, key);
            put += key.size();
            *put++ = '=';
            if (CopyForbidden(put, values[i]))
                return false;
            put += values[i].size();
            const std::string_view made(line, static_cast<std::size_t>(put - line));
            if (keys.IsDistinct())
                Made.push_back(CProfileLine::MadeKey(made, key.size()));
            else
                AddMade(made, key.size());
            *put++ = '\0';
        }
        out = {false, values.size(), std::string_view(text, static_cast<std::size_t>(put - text))};
        return true;
    }

    // The same record in this model's arena.
    CProfileRecord Copy(const CProfileRecord& record) {
        char* text = static_cast<char*>(Arena->allocate(record.Text.size(), 1));
        CopyText(text, record.Text);
        WrittenBytes += record.Text.size();
        return {record.IsDelete, record.Count, std::string_view(text, record.Text.size())};
    }

    std::string_view MakeText(std::string_view a, std::string_view b = {},
                              std::string_view c = {}) {
        const std::size_t size = a.size() + b.size() + c.size();
        if (size == 0)
            return {};
        char* text = static_cast<char*>(Arena->allocate(size, 1));
        char* put = CopyText(CopyText(CopyText(text, a), b), c);
        WrittenBytes += size;
        return {text, static_cast<std::size_t>(put - text)};
    }

    std::size_t FindSlot(std::string_view name, std::uint32_t hash) const {
        if (Slots.empty())
            return SIZE_MAX;
        const std::size_t mask = Slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const CSlot& slot = Slots[i];
            if (slot.Block == kEmptySlot)
                return SIZE_MAX;
            if (slot.Block != kErasedSlot && slot.Hash == hash &&
                SameNoCase(Blocks[slot.Block].Name, name))
                return i;
        }
    }

    void InsertSlot(std::uint32_t hash, std::uint32_t block) {
        if ((SlotsUsed + 1) * 4 > Slots.size() * 3) {
            std::size_t capacity = 16;
            while (capacity < (SectionCount + 1) * 2)
                capacity *= 2;
            std::vector<CSlot> old(capacity);
            old.swap(Slots);
            SlotsUsed = 0;
            for (const CSlot& slot : old)
                if (slot.Block != kEmptySlot && slot.Block != kErasedSlot)
                    Place(slot);
        }
        Place({hash, block, block});
        ++SectionCount;
    }

    void Place(CSlot entry) {
        const std::size_t mask = Slots.size() - 1;
        std::size_t i = entry.Hash & mask;
        while (Slots[i].Block != kEmptySlot)
            i = (i + 1) & mask;
        Slots[i] = entry;
        ++SlotsUsed;
    }

    void Clear() {
        Blocks.clear();
        Slots.clear();
        SlotsUsed = 0;
        SectionCount = 0;
        Arena->release();
        WrittenBytes = 0;
        DefaultEnd = LineEnd::Lf;
        Blocks.push_back(CProfileBlock{});
    }

    // Builds the model of `data`, which it keeps: the lines point into it.
    void Parse(std::string data) {
        Clear();
        Data = std::move(data);
        const std::string_view text(Data);
        // Room for every section at once: a file of many tiny sections would otherwise copy
        // its blocks over and over as they grow (a header needs at least 4 bytes, so a text
        // full of '[' does not make this ask for more than its lines could need).
        const std::size_t brackets = CountByte(text, '[');
        Blocks.reserve(std::min(brackets, text.size() / 4) + 1);
        Pending.clear();
        Named.clear();
        bool firstBreak = true;
        std::size_t pos = 0;
        // A UTF-8 byte-order mark, as some editors begin a file with, is not part of the
        // first line's text: a header behind it is a header. It stays in that line's text,
        // so a rewrite keeps it.
        SkipAtFirstLine = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
        while (pos < text.size()) {
            // A line ends at LF, CRLF or a lone CR.
            const std::size_t end = LineBreakFrom(text, pos);
            std::string_view line;
            LineEnd lineEnd = LineEnd::None;
            if (end == std::string_view::npos) {
                line = text.substr(pos);
                pos = text.size();
            } else {
                line = text.substr(pos, end - pos);
                const bool crlf =
                    text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
                lineEnd = crlf ? LineEnd::CrLf : text[end] == '\r' ? LineEnd::Cr : LineEnd::Lf;
                if (firstBreak) {
                    DefaultEnd = lineEnd;
                    firstBreak = false;
                }
                pos = end + (crlf ? 2 : 1);
            }
            AddParsedLine(line, lineEnd);
        }
        SetLines(Blocks.back(), Pending, Pending.size());
        Pending.clear();
        IndexGathered();
    }

    // Headers are indexed as they are parsed while the index is small enough to stay in
    // the processor's cache. Past that size they are gathered and indexed at the end of the
    // parse, group by group of the slots they hash to (each group's slots lying together),
    // instead of in the order of the file: bench_file_shapes' Parse of ManyTinySections
    // (2 MiB, 147,000 sections) spent most of its time waiting for the memory of one slot
    // after another in an index far bigger than the cache, and took 4.4 times a normal
    // schedule of that size. Headers of one name hash alike and keep their order in the
    // file, so the first of them stays the section that reads see.
    static constexpr std::size_t kCachedSlots = 16 * 1024;

    void IndexParsed(std::uint32_t hash, std::uint32_t block) {
        if (!Named.empty()) {
            Named.push_back({hash, block, block});
            return;
        }
        if (const std::size_t slot = FindSlot(Blocks[block].Name, hash); slot != SIZE_MAX) {
            Chain(Slots[slot], block);
            return;
        }
        // InsertSlot grows the index to twice the sections when it is three quarters full.
        if ((SlotsUsed + 1) * 4 <= Slots.size() * 3 || (SectionCount + 1) * 2 <= kCachedSlots) {
            InsertSlot(hash, block);
            return;
        }
        // From here on the index is built at the end, with the sections indexed so far.
        Named.reserve(Blocks.capacity());
        for (const CSlot& slot : Slots)
            if (slot.Block != kEmptySlot)
                Named.push_back(slot);
        Named.push_back({hash, block, block});
        Slots.clear();
        SlotsUsed = 0;
        SectionCount = 0;
    }

    // A further block of a name that an earlier block has: reads never see it.
    void Chain(CSlot& slot, std::uint32_t block) {
        Blocks[block].Duplicate = true;
        Blocks[slot.Last].NextSame = block;
        slot.Last = block;
    }

    void IndexGathered() {
        if (Named.empty())
            return;
        std::size_t capacity = 16;
        while (capacity * 3 < (Named.size() + 1) * 4)
            capacity *= 2;
        Slots.assign(capacity, CSlot{});
        const std::size_t mask = capacity - 1;
        int slotBits = 0;
        while ((std::size_t{1} << slotBits) < capacity)
            ++slotBits;
        const int groupShift = std::max(slotBits - 10, 0);
        const auto groupOf = [&](const CSlot& named) { return (named.Hash & mask) >> groupShift; };
        std::vector<std::uint32_t> groupStart((mask >> groupShift) + 2, 0);
        for (const CSlot& named : Named)
            ++groupStart[groupOf(named) + 1];
        for (std::size_t g = 1; g < groupStart.size(); ++g)
            groupStart[g] += groupStart[g - 1];
        std::vector<CSlot> grouped(Named.size());
        for (const CSlot& named : Named)
            grouped[groupStart[groupOf(named)]++] = named;
        // A block's name is looked at only when the hashes agree: the blocks lie in the
        // order of the file, far apart for the headers of one group.
        for (const CSlot& named : grouped) {
            std::size_t i = named.Hash & mask;
            for (; Slots[i].Block != kEmptySlot; i = (i + 1) & mask)
                if (Slots[i].Hash == named.Hash &&
                    SameNoCase(Blocks[Slots[i].Block].Name, Blocks[named.Block].Name))
                    break;
            if (Slots[i].Block == kEmptySlot) {
                Slots[i] = named;
                ++SlotsUsed;
                ++SectionCount;
            } else {
                Chain(Slots[i], named.Block);
            }
        }
        Named.clear();
    }

    // Everything it calls is compiled into it: it runs once per line of every file read, and
    // on a file of nothing but short headers (bench_file_shapes' RepeatedSections) the calls
    // to hash, look up and compare each name cost some 25 instructions a header, a sixteenth
    // of the parse.
    [[gnu::flatten]] void AddParsedLine(std::string_view line, LineEnd lineEnd) {
        const std::string_view trimmed = Trim(line.substr(std::exchange(SkipAtFirstLine, 0)));
        if (!trimmed.empty() && trimmed.front() == '[') {
            if (const CHeaderEnds ends = ScanHeader(trimmed);
                ends.Close != std::string_view::npos) {
                // The lines gathered so far belong to the block before, in storage of
                // their exact number (none when a header follows a header).
                if (!Pending.empty()) {
                    SetLines(Blocks.back(), Pending, Pending.size());
                    Pending.clear();
                }
                const auto index = static_cast<std::uint32_t>(Blocks.size());
                CProfileBlock& block = Blocks.emplace_back();
                block.HasHeader = true;
                block.Name = Trim(trimmed.substr(1, ends.NameEnd - 1));
                block.Header = line;
                block.HeaderEnd = lineEnd;
                IndexParsed(HashNoCase(block.Name), index);
                return;
            }
        }
        Pending.push_back(CProfileLine::Read(line, lineEnd));
    }

    CProfileBlock* Find(std::string_view section) {
        const std::string_view name = Trim(section);
        const std::size_t slot = FindSlot(name, HashNoCase(name));
        return slot == SIZE_MAX ? nullptr : &Blocks[Slots[slot].Block];
    }

    static CProfileLine* FindKey(CProfileBlock& block, std::string_view key) {
        const std::string_view wanted = Trim(key);
        if (wanted.empty())
            return nullptr;
        return FindTrimmedKey(block, wanted);
    }

    static CProfileLine* FindTrimmedKey(CProfileBlock& block, std::string_view wanted) {
        for (CProfileLine& line : block.Lines)
            if (line.IsKey && line.KeyLength == wanted.size() && SameNoCase(line.Key(), wanted))
                return &line;
        return nullptr;
    }

    bool WouldChange(bool isDelete, std::string_view section, CValues values) {
        CProfileBlock* block = Find(section);
        if (isDelete || !block)
            return block != nullptr || !isDelete;
        for (const auto& [key, value] : values) {
            const CProfileLine* line = FindKey(*block, key);
            if (!line || line->RawValue() != value)
                return true;
        }
        return false;
    }

    // Applies one record; true when it changed the file's text.
    bool Apply(const CProfileRecord& record) {
        ClearMade(record.Count);
        record.ForEachLine(
            [this](std::string_view line, std::size_t keyLength) { AddMade(line, keyLength); });
        return ApplyMade(record);
    }

    // The same for the record just made, whose key lines are in Made.
    bool ApplyMade(const CProfileRecord& record) {
        const std::string_view header = record.Header();
        const std::string_view name = header.substr(1, header.size() - 2);
        if (record.IsDelete)
            return ApplyDelete(name);
        // The record holds the name trimmed; its hash serves the look-up and the index.
        const std::uint32_t hash = HashNoCase(name);
        const std::size_t slot = FindSlot(name, hash);
        if (slot != SIZE_MAX) {
            CProfileBlock& block = Blocks[Slots[slot].Block];
            bool changed = false;
            for (const CProfileLine& made : Made)
                changed = SetValue(block, made) || changed;
            return changed;
        }
        SeparateNewSection();
        CProfileBlock added;
        added.HasHeader = true;
        added.Header = header;
        added.Name = name;
        const auto index = static_cast<std::uint32_t>(Blocks.size());
        InsertSlot(hash, index);
        // A new section holds the record's keys alone, set in order, with room for one more
        // line: the blank line that the next new section puts after it. When no key may
        // repeat an earlier one (an event's keys), Made is those lines, in storage of that
        // size: it becomes the section's. Otherwise the keys before the first that may repeat
        // go in at once, and only the others are looked for among the lines set so far
        // (looking for every one made a save of 1000 events of 16 keys cost 120 comparisons
        // an event).
        if (FirstRepeat == SIZE_MAX) {
            added.Lines.swap(Made);
        } else {
            SetLines(added, {}, record.Count + 1);
            added.Lines.assign(Made.begin(),
                               Made.begin() + static_cast<std::ptrdiff_t>(FirstRepeat));
            for (std::size_t i = FirstRepeat; i < Made.size(); ++i)
                SetValue(added, Made[i]);
        }
        Blocks.push_back(std::move(added));
        return true;
    }

    // Sets a key from a record's "key=value" line (a checked key without blanks around it).
    bool SetValue(CProfileBlock& block, const CProfileLine& made) {
        const std::string_view key = made.Text.substr(0, made.EqualsAt);
        const std::string_view value = made.RawValue();
        if (CProfileLine* line = FindTrimmedKey(block, key)) {
            if (line->RawValue() == value)
                return false;
            // Keep the key as the file spells it; replace what follows the '='.
            *line = CProfileLine::Read(MakeText(line->Text.substr(0, line->EqualsAt + 1), value),
                                       line->End);
            return true;
        }
        AppendKey(block, made);
        return true;
    }

    // Adds a key line that its section does not hold yet. It goes after the last line of
    // the section that is not blank, so the blank line that separates it from the next
    // section stays after it.
    static void AppendKey(CProfileBlock& block, const CProfileLine& line) {
        auto insertAt = block.Lines.end();
        while (insertAt != block.Lines.begin() && std::prev(insertAt)->Blank)
            --insertAt;
        if (insertAt == block.Lines.end())
            block.Lines.push_back(line);
        else
            block.Lines.insert(insertAt, line);
    }

    bool ApplyDelete(std::string_view section) {
        const std::string_view name = Trim(section);
        const std::size_t slot = FindSlot(name, HashNoCase(name));
        if (slot == SIZE_MAX)
            return false;
        // Every section of that name goes: with only the first removed, a duplicate further
        // down would take its place and the section would seem not deleted.
        for (std::uint32_t i = Slots[slot].Block; i != kNoBlock; i = Blocks[i].NextSame) {
            Blocks[i].Deleted = true;
            Blocks[i].Lines = {};
            WrittenBytes += 64; // a deleted block stays until the model is built again
        }
        Slots[slot].Block = kErasedSlot;
        --SectionCount;
        return true;
    }

    // A new section at the end of the file follows a blank line, unless the file is empty
    // or already ends with one.
    void SeparateNewSection() {
        for (auto block = Blocks.rbegin(); block != Blocks.rend(); ++block) {
            if (block->Deleted)
                continue;
            if (!block->Lines.empty()) {
                if (!block->Lines.back().Blank)
                    block->Lines.push_back(CProfileLine::Read({}, LineEnd::FileDefault));
                return;
            }
            if (block->HasHeader) {
                block->Lines.push_back(CProfileLine::Read({}, LineEnd::FileDefault));
                return;
            }
        }
    }

    // The file's text: every line as it was read, with its own line end, except those
    // this object changed or added. A last line without a line end keeps none, unless a
    // line now follows it.
    CText Serialize() const {
        std::size_t total = 0;
        for (const CProfileBlock& block : Blocks) {
            if (block.Deleted)
                continue;
            total += block.Header.size() + 2;
            for (const CProfileLine& line : block.Lines)
                total += line.Text.size() + 2;
        }
        // Not a string: its bytes would all be cleared first, only to be overwritten.
        CText out;
        out.Bytes.reset(new char[total]);
        char* put = out.Bytes.get();
        const std::string_view defaultEnd = LineEndText(DefaultEnd);
        bool endMissing = false;
        const auto append = [&](std::string_view text, LineEnd end) {
            if (endMissing)
                put = CopyText(put, defaultEnd);
            put = CopyText(put, text);
            endMissing = end == LineEnd::None;
            put = CopyText(put, end == LineEnd::FileDefault ? defaultEnd : LineEndText(end));
        };
        for (const CProfileBlock& block : Blocks) {
            if (block.Deleted)
                continue;
            if (block.HasHeader)
                append(block.Header, block.HeaderEnd);
            for (const CProfileLine& line : block.Lines)
                append(line.Text, line.End);
        }
        out.Size = static_cast<std::size_t>(put - out.Bytes.get());
        return out;
    }
};

// Where the file lies: its directory, opened and judged once (and again while it is not
// usable), and its lock companion, held open for the object's life.
struct CProfilePlace {
    explicit CProfilePlace(std::string path) : FilePath(std::move(path)) {}

    // The directory, opened anew while it is not usable (missing, or not yet safe).
    const CFileDirectory& Directory() {
        if (!Opened || !Opened->IsValid())
            Opened = std::make_unique<CFileDirectory>(FilePath);
        return *Opened;
    }

    std::string FilePath;
    std::unique_ptr<CFileDirectory> Opened;
    CCompanionLock Lock;
    std::string Error; // why the last operation failed
    // What the last look at the file found when it opened it.
    TrustedOpen FoundOpen = TrustedOpen::Missing;
};

namespace {

// The exclusive operation lock of the companion, for one rewrite.
class CExclusiveLock {
public:
    explicit CExclusiveLock(CProfilePlace& place,
                            unsigned waitMs = CCompanionLock::kLockWaitLimitMs)
        : Place(place) {
        Held = place.Lock.Lock(place.Directory(), place.Error, waitMs);
    }
    ~CExclusiveLock() {
        if (Held)
            Place.Lock.Unlock();
    }
    CExclusiveLock(const CExclusiveLock&) = delete;
    CExclusiveLock& operator=(const CExclusiveLock&) = delete;
    bool IsHeld() const { return Held; }

private:
    CProfilePlace& Place;
    bool Held = false;
};

// Makes `data` (read as `identity`, kept open by `held`) the model's file, and replays the
// deferred writes on it.
void Adopt(CProfileModel& model, std::string data, const CFileIdentity& identity, CDescriptor held,
           bool unreadable) {
    // The deferred records live in the arena that the new model replaces: it is kept
    // aside until they are copied into the new one.
    std::unique_ptr<std::pmr::monotonic_buffer_resource> previousArena;
    std::vector<CProfileRecord> previous;
    if (!model.Deferred.empty()) {
        previousArena = std::exchange(model.Arena, CProfileModel::NewArena());
        previous.swap(model.Deferred);
    }
    model.Parse(std::move(data));
    model.Identity = identity;
    model.Held = std::move(held);
    model.Unreadable = unreadable;
    model.Loaded = true;
    model.Dirty = false;
    model.Deferred.reserve(previous.size());
    for (const CProfileRecord& record : previous) {
        model.Deferred.push_back(model.Copy(record));
        model.Dirty = model.Apply(model.Deferred.back()) || model.Dirty;
    }
}

// Reads the file into the model again when it is not the version the model holds, then
// replays the deferred writes on it. While the file is the version the model holds, the
// model already includes them and nothing is read or replayed. Reading takes no lock: every
// rewrite is renamed into place, so a version is complete; a file that a writer without the
// lock changes in place while it is read counts as being written (see ReadOneVersion).
void Refresh(CProfileModel& model, CProfilePlace& place) {
    const CFileDirectory& directory = place.Directory();
    if (!directory.IsValid()) {
        place.Error = directory.Error;
        place.FoundOpen = DirectoryOpenOutcome(directory);
        if (!model.Loaded || !model.Unreadable)
            Adopt(model, {}, {}, {}, true);
        model.BeingWritten = false;
        return;
    }
    struct stat st {};
    CFileIdentity now;
    bool unreadable = false;
    if (::fstatat(directory.Descriptor(), directory.FileName().c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
        0)
        now = IdentityOf(st);
    else if (errno != ENOENT)
        unreadable = true; // it may exist; reading it as empty could let a write replace it
    if (model.Loaded && !model.Unreadable && !unreadable && now == model.Identity)
        return;

    std::string data;
    CFileIdentity read;
    CDescriptor held;
    bool changing = false;
    place.FoundOpen = now.Exists ? TrustedOpen::Opened : TrustedOpen::Missing;
    if (unreadable) {
        // Said as an open that the system refused is said (OpenTrustedFile).
        place.Error = directory.Path() + " cannot be read: " + std::strerror(errno);
        place.FoundOpen = TrustedOpen::Unreadable;
    } else if (now.Exists) {
        const ReadOutcome outcome =
            ReadTrustedVersion(directory, data, read, place.Error, &held, &place.FoundOpen);
        if (outcome != ReadOutcome::Read) {
            unreadable = true;
            changing = outcome == ReadOutcome::Changing;
        }
    }
    Adopt(model, std::move(data), read, std::move(held), unreadable);
    model.BeingWritten = changing;
}

// Replaces the file with `text` (see file_replace.h), keeping the new version open in
// `written`. Called with the exclusive lock held, which is what makes the fixed temporary
// name safe: a leftover can only be a dead writer's. With `expected`, the file is replaced
// only while it is still that version.
ReplaceOutcome RewriteText(CProfilePlace& place, std::string_view text, CDescriptor& written,
                           CFileIdentity& writtenIdentity,
                           const CFileIdentity* expected = nullptr) {
    // A new file gets NewScheduleFileMode less the umask, as the run log and the editor's
    // saved copies do: nobody but its owner may write it, whatever the umask, since a
    // profile file that others can write is refused; root's are private.
    CReplacement replacement;
    replacement.Text = text;
    replacement.NewMode = NewScheduleFileMode();
    replacement.Expected = expected;
    return ReplaceFile(place.Directory(), replacement, place.Error, &written, &writtenIdentity);
}

// Writes the model's text over the file (see RewriteText). With the exclusive lock held.
bool Rewrite(CProfileModel& model, CProfilePlace& place) {
    if (model.Unreadable)
        return false;
    const CText text = model.Serialize();
    CDescriptor fd;
    CFileIdentity written;
    if (RewriteText(place, text.View(), fd, written) != ReplaceOutcome::Done)
        return false;
    model.Identity = written;
    model.Held = std::move(fd);
    model.Dirty = false;
    model.Deferred.clear();
    // Many writes leave many replaced texts in the arena: past twice the file's size, the
    // model is built again from the text just written.
    if (model.WrittenBytes > 2 * text.Size + 64 * 1024)
        model.Parse(std::string(text.View()));
    return true;
}

// Whether every text of a write could be written and read back unchanged.
bool IsWritable(std::string_view section, CValues values) {
    if (!IsWritableProfileSection(section))
        return false;
    for (const auto& [key, value] : values)
        if (!IsWritableProfileKey(key) || !IsWritableProfileValue(value))
            return false;
    return true;
}

} // namespace

bool IsWritableProfileSection(std::string_view section) {
    return !Trim(section).empty() && !HoldsForbidden(section, ']');
}

bool IsWritableProfileKey(std::string_view key) {
    const std::string_view trimmed = Trim(key);
    return !trimmed.empty() && trimmed.front() != '[' && !HoldsForbidden(key, '=');
}

bool IsWritableProfileValue(std::string_view value) {
    return value.size() < kLongestValue && !HoldsLineBreakOrNul(value);
}

CProfileKeys::CProfileKeys(std::span<const std::string_view> keys) {
    Names.reserve(keys.size());
    for (const std::string_view key : keys) {
        Writable = Writable && IsWritableProfileKey(key) && key.size() < kLongestValue;
        const std::string_view name = Trim(key);
        for (const std::string& earlier : Names)
            Distinct = Distinct && !SameNoCase(earlier, name);
        Names.emplace_back(name);
    }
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

void CProfileFile::RefreshForRead() {
    if (SnapshotReads && Model->Loaded && !Model->Unreadable)
        return;
    Refresh(*Model, *Place);
}

CProfileVersion::CProfileVersion(std::string path, CDescriptor held, const CFileIdentity& identity)
    : Path(std::move(path)), Held(std::move(held)), Identity(identity) {}

bool CProfileVersion::IsCurrent() const {
    if (!Held.IsValid())
        return false;
    const CFileDirectory directory(Path);
    if (!directory.IsValid())
        return false;
    std::string error;
    const CDescriptor now(OpenTrustedFile(directory, error));
    struct stat st {};
    return now.IsValid() && ::fstat(now.Get(), &st) == 0 && IdentityOf(st) == Identity;
}

CProfileVersion CProfileFile::CurrentVersion() const {
    const CProfileModel& model = *Model;
    if (!model.Loaded || model.Unreadable || model.Dirty || !model.Deferred.empty() ||
        !model.Identity.Exists || !model.Held.IsValid())
        return {};
    CDescriptor held(::fcntl(model.Held.Get(), F_DUPFD_CLOEXEC, 0));
    if (!held.IsValid())
        return {};
    return CProfileVersion(FilePath, std::move(held), model.Identity);
}

CProfileFile::CProfileFile(std::string path)
    : FilePath(std::move(path)), Model(std::make_unique<CProfileModel>()),
      Place(std::make_unique<CProfilePlace>(FilePath)) {}

CProfileFile::~CProfileFile() {
    Flush();
}

const std::string& CProfileFile::LastError() const {
    return Place->Error;
}

std::string CProfileFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue, std::size_t size) {
    RefreshForRead();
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
    RefreshForRead();
    result.Clear();
    if (CProfileBlock* block = Model->Find(section)) {
        result.Exists = true;
        for (const CProfileLine& line : block->Lines)
            if (line.IsKey)
                result.Add(line.Key(), line.Value());
    }
    return result.Exists;
}

bool CProfileFile::VisitSection(std::string_view section, CKeyValueUse use) {
    RefreshForRead();
    CProfileBlock* block = Model->Find(section);
    if (!block)
        return false;
    // The texts are taken where the line points, without the checks of substr: a key line's
    // parts lie within its text.
    for (const CProfileLine& line : block->Lines)
        if (line.IsKey)
            use(std::string_view(line.Text.data() + line.KeyBegin, line.KeyLength),
                std::string_view(line.Text.data() + line.ValueBegin, line.ValueLength));
    return true;
}

std::vector<std::string> CProfileFile::ReadSectionNames() {
    std::vector<std::string> names;
    ReadSectionNames(names);
    return names;
}

void CProfileFile::ReadSectionNames(std::vector<std::string>& names) {
    RefreshForRead();
    names.reserve(Model->SectionCount);
    std::size_t count = 0;
    for (const CProfileBlock& block : Model->Blocks) {
        if (!block.HasHeader || block.Deleted || block.Duplicate)
            continue;
        if (count < names.size())
            names[count].assign(block.Name);
        else
            names.emplace_back(block.Name);
        ++count;
    }
    names.resize(count);
}

bool CProfileFile::HoldsTextButNoSection() {
    RefreshForRead();
    if (Model->SectionCount != 0)
        return false;
    const std::string_view data = Model->Data;
    for (std::size_t begin = 0; begin < data.size();) {
        const std::size_t end = std::min(data.find('\n', begin), data.size());
        const std::string_view line = Trim(data.substr(begin, end - begin));
        if (!line.empty() && line.front() != ';')
            return true;
        begin = end + 1;
    }
    return false;
}

namespace {

// A write or removal applied to the model and rewritten, with the exclusive lock held.
bool PerformLocked(CProfileModel& model, CProfilePlace& place, bool isDelete,
                   std::string_view section, CValues values) {
    Refresh(model, place);
    if (model.Unreadable)
        return false;
    // A write that changes nothing rewrites nothing, and leaves deferred writes deferred.
    CProfileRecord record;
    if (!model.Record(isDelete, section, values, record) || !model.ApplyMade(record))
        return true;
    // Kept until the rewrite succeeds: a failed one leaves it deferred with the others.
    model.Deferred.push_back(record);
    model.Dirty = true;
    return Rewrite(model, place);
}

// A write or removal kept back: recorded by `record` (false when a text could not be
// written) and applied to the model.
template <typename MakeRecord>
bool Defer(CProfileModel& model, CProfilePlace& place, MakeRecord&& record) {
    if (place.FilePath.empty())
        return false;
    if (!model.Loaded)
        Refresh(model, place);
    CProfileRecord made;
    if (!record(made))
        return false;
    model.Dirty = model.ApplyMade(made) || model.Dirty;
    model.Deferred.push_back(made);
    return true;
}

bool Perform(CProfileModel& model, CProfilePlace& place, bool isDelete, std::string_view section,
             CValues values, ProfileWrite when) {
    if (place.FilePath.empty())
        return false;
    if (when == ProfileWrite::Deferred)
        return Defer(model, place, [&](CProfileRecord& record) {
            return model.Record(isDelete, section, values, record);
        });
    if (!IsWritable(section, values))
        return false;
    // A write of what the file already holds is done without taking the lock: it is the
    // same as writing just before any change another process may be making now.
    Refresh(model, place);
    if (model.Unreadable)
        return false; // never written over: it may exist, or lie where it must not be used
    if (!model.WouldChange(isDelete, section, values))
        return true;
    CExclusiveLock lock(place);
    if (!lock.IsHeld())
        return false;
    return PerformLocked(model, place, isDelete, section, values);
}

} // namespace

bool CProfileFile::WriteString(std::string_view section, std::string_view key,
                               std::string_view value, ProfileWrite when) {
    // The common case of a status write that finds the value in place costs one look at
    // the file and no copy of the texts.
    if (when == ProfileWrite::Now && !FilePath.empty() && IsWritableProfileSection(section) &&
        IsWritableProfileKey(key) && IsWritableProfileValue(value)) {
        Refresh(*Model, *Place);
        if (CProfileBlock* block = Model->Find(section))
            if (const CProfileLine* line = CProfileModel::FindKey(*block, key))
                if (line->RawValue() == value)
                    return true;
    }
    const std::pair<std::string_view, std::string_view> one{key, value};
    return Perform(*Model, *Place, false, section, CValues(&one, 1), when);
}

bool CProfileFile::WriteStrings(
    std::string_view section, std::span<const std::pair<std::string_view, std::string_view>> values,
    ProfileWrite when) {
    return Perform(*Model, *Place, false, section, values, when);
}

bool CProfileFile::WriteStrings(std::string_view section, const CProfileKeys& keys,
                                std::span<const std::string_view> values, ProfileWrite when) {
    if (!keys.IsWritable() || values.size() != keys.Size())
        return false;
    if (when == ProfileWrite::Deferred)
        return Defer(*Model, *Place, [&](CProfileRecord& record) {
            return Model->Record(section, keys, values, record);
        });
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    pairs.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        pairs.emplace_back(keys.Name(i), values[i]);
    return WriteStrings(section, pairs, when);
}

bool CProfileFile::DeleteSection(std::string_view section, ProfileWrite when) {
    return Perform(*Model, *Place, true, section, {}, when);
}

bool CProfileFile::Flush() {
    if (Model->Deferred.empty())
        return true;
    if (FilePath.empty())
        return false;
    CExclusiveLock lock(*Place);
    if (!lock.IsHeld())
        return false;
    Refresh(*Model, *Place);
    if (!Model->Dirty) {
        Model->Deferred.clear();
        return true;
    }
    return Rewrite(*Model, *Place);
}

CProfileClaim CProfileFile::Claim(std::string_view section, std::string_view key,
                                  std::string_view value, std::size_t size) {
    CProfileClaim claim;
    if (FilePath.empty() || !IsWritable(section, CValues())) {
        claim.Error = "no file";
        return claim;
    }
    CExclusiveLock lock(*Place);
    if (!lock.IsHeld()) {
        claim.Error = Place->Error;
        return claim;
    }
    Refresh(*Model, *Place);
    if (Model->Unreadable) {
        claim.Error = Place->Error;
        return claim;
    }
    std::string_view found;
    if (CProfileBlock* block = Model->Find(section))
        if (const CProfileLine* line = CProfileModel::FindKey(*block, key))
            found = line->Value();
    claim.Found = CutToSize(found, size);
    if (Place->Lock.OtherHoldsMark()) {
        claim.Outcome = ProfileClaim::Busy;
        return claim;
    }
    claim.Stale = SameNoCase(Trim(found), Trim(value));
    if (!Place->Lock.TakeMark()) {
        claim.Outcome = ProfileClaim::Busy;
        return claim;
    }
    const std::pair<std::string_view, std::string_view> one{key, value};
    if (!found.empty() && !PerformLocked(*Model, *Place, false, section, CValues(&one, 1))) {
        Place->Lock.ReleaseMark();
        claim.Error = Place->Error;
        return claim;
    }
    claim.Outcome = ProfileClaim::Taken;
    return claim;
}

void CProfileFile::ReleaseClaim() {
    Place->Lock.ReleaseMark();
}

bool CProfileFile::ReplaceWithCopy(
    const std::string& source, std::string_view section,
    std::span<const std::pair<std::string_view, std::string_view>> values, std::string& error) {
    if (FilePath.empty() || !IsWritable(section, values)) {
        error = std::strerror(EINVAL);
        return false;
    }
    std::string data;
    {
        CDescriptor in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        if (!in.IsValid() || !ReadAll(in.Get(), data)) {
            error = std::strerror(errno);
            return false;
        }
    }
    CExclusiveLock lock(*Place);
    if (!lock.IsHeld()) {
        error = Place->Error;
        return false;
    }
    Refresh(*Model, *Place);
    if (Model->Unreadable) {
        error = Place->Error;
        return false;
    }
    // The whole text is replaced, so what this object kept back for the old text goes.
    Model->Deferred.clear();
    Adopt(*Model, std::move(data), Model->Identity, std::move(Model->Held), false);
    CProfileRecord record;
    if (!values.empty() && Model->Record(false, section, values, record) &&
        Model->ApplyMade(record))
        Model->Deferred.push_back(record);
    // Written out whether or not the values changed anything: the file becomes the copy.
    if (!Rewrite(*Model, *Place)) {
        error = Place->Error;
        Model->Loaded = false; // the model no longer shows the file: read it again
        Model->Deferred.clear();
        return false;
    }
    // A save killed before its rename left a hidden copy; nobody else can own one now.
    RemoveStaleTemporaries(Place->Directory());
    return true;
}

ProfileReplace CProfileFile::ReplaceReadVersion(
    std::string_view section, std::span<const std::pair<std::string_view, std::string_view>> values,
    unsigned lockWaitMs) {
    CProfileModel& model = *Model;
    if (FilePath.empty() || !IsWritable(section, values)) {
        Place->Error = std::strerror(EINVAL);
        return ProfileReplace::Failed;
    }
    if (!model.Loaded || model.Unreadable || !model.Deferred.empty()) {
        Place->Error = FilePath + " was not read whole";
        return ProfileReplace::Failed;
    }
    CExclusiveLock lock(*Place, lockWaitMs);
    if (!lock.IsHeld())
        return ProfileReplace::Failed;
    const CFileIdentity expected = model.Identity;
    CProfileRecord record;
    if (!model.Record(false, section, values, record))
        return ProfileReplace::Failed;
    const bool changed = model.ApplyMade(record);
    const auto readAgain = [&] {
        model.Loaded = false; // the model is not the file: the next read reads it afresh
        model.Dirty = false;
    };
    if (!changed) {
        // Nothing to write: the answer is whether the file is still the version read.
        struct stat st {};
        const CFileDirectory& directory = Place->Directory();
        const bool exists = ::fstatat(directory.Descriptor(), directory.FileName().c_str(), &st,
                                      AT_SYMLINK_NOFOLLOW) == 0;
        if (exists ? IdentityOf(st) == expected : !expected.Exists)
            return ProfileReplace::Written;
        readAgain();
        return ProfileReplace::Superseded;
    }
    const CText text = model.Serialize();
    CDescriptor fd;
    CFileIdentity written;
    const ReplaceOutcome outcome = RewriteText(*Place, text.View(), fd, written, &expected);
    if (outcome != ReplaceOutcome::Done) {
        readAgain();
        return outcome == ReplaceOutcome::Superseded ? ProfileReplace::Superseded
                                                     : ProfileReplace::Failed;
    }
    model.Identity = written;
    model.Held = std::move(fd);
    model.Dirty = false;
    return ProfileReplace::Written;
}

bool CProfileFile::ReadFailed() const {
    return Model->Unreadable;
}

TrustedOpen CProfileFile::LastOpen() const {
    return Place->FoundOpen;
}

bool CProfileFile::IsBeingWritten() const {
    return Model->BeingWritten;
}

const CFileIdentity& CProfileFile::ReadIdentity() const {
    return Model->Identity;
}

std::uint64_t CProfileFile::DigestWithout(std::string_view section, std::string_view key) {
    RefreshForRead();
    const std::string_view wantedSection = Trim(section);
    const std::string_view wantedKey = Trim(key);
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&hash](std::string_view text) {
        for (const char c : text)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        hash = (hash ^ 0x100) * 1099511628211ull; // ends the piece
    };
    for (const CProfileBlock& block : Model->Blocks) {
        if (block.Deleted)
            continue;
        add(block.Header);
        const bool inSection = block.HasHeader && SameNoCase(block.Name, wantedSection);
        for (const CProfileLine& line : block.Lines)
            if (!(inSection && line.IsKey && SameNoCase(line.Key(), wantedKey)))
                add(line.Text);
    }
    return hash;
}

bool CProfileFile::ClaimHeldByOther() {
    std::string error;
    return Place->Lock.OtherHoldsMark(Place->Directory(), error);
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
    ::unlink(CompanionName(file, Companion::Temporary).c_str());
    const bool gone = ::unlink(file.c_str()) == 0 || errno == ENOENT;
    ::unlink(CompanionName(file, Companion::Lock).c_str());
    return gone;
}

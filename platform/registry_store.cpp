/*
 * Keeps one registry hive in memory as a tree of CRegistryKeyNode, loaded from and saved to a
 * line-based text file. Reads go through Refresh, which reads the file's current text and reparses
 * it only when that text differs from the last text parsed; a missing file or directory counts as
 * an empty hive. Each change goes through Change: outside a batch this opens one (directory,
 * companion lock, then a fresh Refresh under the lock), the edit sets BatchChanged, and EndBatch
 * rewrites the whole file with FormatHive only when the edit succeeded and changed something.
 * ParseHive reads what FormatHive writes and refuses lines of any other shape; a failed parse
 * leaves the tree marked invalid, so later calls report StoreCorrupt until the file parses again.
 */
#include "registry_store.h"

#include "ascii_text.h"
#include "companion_files.h"
#include "file_replace.h"

#include "system_paths.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

// The hive file is text, one record per line:
//   QXREG 1                        first line, the format's mark
//   K "part" "part" ...            a key by its full path (no parts: the root); the values
//                                  that follow belong to it
//   S "name" "data"                a string value
//   N "name" 4294967295            a number value
// Quoted texts escape '"', '\', control bytes and DEL (\" \\ \n \r \t \xHH), so a line
// break in a name or in data stays inside its record. Keys come parents first.

namespace {

// ParseHive requires the first line to equal this text exactly, with no trailing blank or '\r'.
constexpr const char* kHeader = "QXREG 1";
// Only SetValue checks this bound; longer names get InvalidName there.
constexpr std::size_t kMaxValueName = 16383;

} // namespace

// Children are held through unique_ptr, so a node's address stays the same when its parent's Keys
// vector grows. ParseHive relies on this: it keeps raw node pointers in a map while it appends
// siblings.
struct CRegistryKeyNode {
    std::string Name;
    std::vector<std::unique_ptr<CRegistryKeyNode>> Keys;
    std::vector<std::pair<std::string, CRegistryValue>> Values;
};

namespace {

using CKey = CRegistryKeyNode;

// Linear search that returns the first child whose name SameNoCase accepts; nullptr when none
// does.
CKey* FindChild(CKey& key, std::string_view name) {
    for (auto& child : key.Keys)
        if (SameNoCase(child->Name, name))
            return child.get();
    return nullptr;
}

// Same search over the key's values; the returned pointer is valid only until Values is next
// changed.
std::pair<std::string, CRegistryValue>* FindValue(CKey& key, std::string_view name) {
    for (auto& value : key.Values)
        if (SameNoCase(value.first, name))
            return &value;
    return nullptr;
}

// Splits a key path at '\'. False for an empty part or an over-long part or path; the empty
// path gives no parts (the root).
bool SplitKeyPath(std::string_view path, std::vector<std::string_view>& parts) {
    parts.clear();
    if (path.empty())
        return true;
    if (path.size() > kRegistryMaxKeyPath)
        return false;
    // Example: "a\b" gives "a" and "b". "a\" and "\a" end with or begin with an empty part and
    // fail, and "a\\b" fails on its empty middle part. The whole-path bound is checked before
    // splitting.
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('\\', start);
        std::string_view part = path.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part.size() > kRegistryMaxKeyPart)
            return false;
        parts.push_back(part);
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

void AppendQuoted(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        // The range test below uses the unsigned byte, because char may be signed; bytes 0x80 and
        // up are copied unchanged.
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Any other control byte or DEL becomes \x and two lower-case digits, so byte 1 is
            // written as "\x01". This keeps each record on one line.
            if (byte < 0x20 || byte == 0x7f) {
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 0x0f];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Accepts upper-case digits as well, although AppendQuoted writes only lower-case ones; returns -1
// for anything that is not a hex digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads one quoted text at `pos` (after optional blanks); advances `pos` past it.
bool ReadQuoted(std::string_view line, std::size_t& pos, std::string& text) {
    text.clear();
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    // Fails when the next non-blank character is not an opening quote, and also at the end of the
    // line.
    if (pos >= line.size() || line[pos] != '"')
        return false;
    ++pos;
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"')
            return true;
        if (c != '\\') {
            text += c;
            continue;
        }
        // A backslash that ends the line is incomplete, so the record is refused.
        if (pos >= line.size())
            return false;
        char e = line[pos++];
        switch (e) {
        case '"':
            text += '"';
            break;
        case '\\':
            text += '\\';
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        case 'x': {
            // \x must be followed by two hex digits; "\x0a" gives byte 10. A single digit, or no
            // digit, fails.
            if (pos + 2 > line.size())
                return false;
            int high = HexDigit(line[pos]);
            int low = HexDigit(line[pos + 1]);
            if (high < 0 || low < 0)
                return false;
            text += static_cast<char>(high * 16 + low);
            pos += 2;
            break;
        }
        // Unknown escapes fail rather than being kept, so each text has only one accepted
        // spelling.
        default:
            return false;
        }
    }
    // The line ended before the closing quote. `text` keeps what was read so far, but callers
    // discard it when false is returned.
    return false;
}

// Trailing blanks are allowed after the last field of a record.
bool AtLineEnd(std::string_view line, std::size_t pos) {
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    return pos == line.size();
}

// Parses a hive file's text into `root`. False for anything this code would not write.
bool ParseHive(std::string_view text, CKey& root) {
    // Clears any earlier tree first, so a failed parse never mixes old keys with new ones.
    root = CKey{};
    CKey* current = &root;
    bool sawHeader = false;
    // Keys and values by their lower-cased names, so that a big hive parses in linear time;
    // a name met twice takes the later record.
    std::unordered_map<std::string, CKey*> keys;
    std::unordered_map<std::string, std::size_t> values;
    auto AddValue = [&](CKey& key, std::string name, CRegistryValue value) {
        // The id is the key node's address, a newline, then the lower-cased name. The separator
        // keeps ids apart: node 1 with value "23" gives "1\n23", and node 12 with value "3" gives
        // "12\n3". The map stores the index into Values, which stays valid because only appends
        // happen during the parse.
        std::string id = std::to_string(reinterpret_cast<std::uintptr_t>(&key)) + '\n';
        for (char c : name)
            id += LowerAscii(c);
        auto [known, added] = values.try_emplace(std::move(id), key.Values.size());
        if (added)
            key.Values.emplace_back(std::move(name), std::move(value));
        else
            key.Values[known->second].second = std::move(value);
    };
    std::size_t lineStart = 0;
    // A final '\n' moves lineStart to the end, so no empty last line is read; a last line without
    // '\n' is still read.
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!sawHeader) {
            if (line != kHeader)
                return false;
            sawHeader = true;
            continue;
        }
        // Blank lines and '#' lines are skipped, although FormatHive never writes them.
        if (line.empty() || line[0] == '#')
            continue;
        // The record letter must stand alone or be followed by a space. A bare "K" selects the
        // root.
        if (line.size() < 1 || (line.size() > 1 && line[1] != ' '))
            return false;
        std::size_t pos = 1;
        std::string name;
        if (line[0] == 'K') {
            // Each K line names a full path from the root. Parents missing from earlier lines are
            // created here, and a spelling that differs only in case finds the node already made,
            // which keeps its first spelling.
            current = &root;
            std::string path; // lower-cased, to find keys met before without a search
            while (!AtLineEnd(line, pos)) {
                if (!ReadQuoted(line, pos, name) || name.empty() ||
                    name.size() > kRegistryMaxKeyPart || name.find('\\') != std::string::npos)
                    return false;
                if (!path.empty())
                    path += '\\';
                for (char c : name)
                    path += LowerAscii(c);
                // The same bound as for paths given to the calls; it also bounds the depth.
                if (path.size() > kRegistryMaxKeyPath)
                    return false;
                // The map is keyed by the lower-cased full path, so reaching a known key is one
                // lookup instead of a walk.
                auto [known, added] = keys.try_emplace(path, nullptr);
                if (added) {
                    current->Keys.push_back(std::make_unique<CRegistryKeyNode>());
                    known->second = current->Keys.back().get();
                    known->second->Name = name;
                }
                current = known->second;
            }
        } else if (line[0] == 'S') {
            std::string data;
            if (!ReadQuoted(line, pos, name) || !ReadQuoted(line, pos, data) ||
                !AtLineEnd(line, pos))
                return false;
            AddValue(*current, std::move(name),
                     CRegistryValue{RegistryValueType::String, std::move(data), 0});
        } else if (line[0] == 'N') {
            // The number must follow after exactly one space, with nothing after it: from_chars
            // refuses a sign, and "4294967296" is out of range, so either fails the parse.
            if (!ReadQuoted(line, pos, name) || pos >= line.size() || line[pos] != ' ')
                return false;
            ++pos;
            std::uint32_t number = 0;
            const char* first = line.data() + pos;
            const char* last = line.data() + line.size();
            auto [end, error] = std::from_chars(first, last, number);
            if (error != std::errc() || end == first || end != last)
                return false;
            AddValue(*current, std::move(name),
                     CRegistryValue{RegistryValueType::Number, {}, number});
        } else {
            return false;
        }
    }
    // Text with no lines at all, such as an empty existing file, has no header and is corrupt.
    return sawHeader;
}

// Writes the tree depth-first: a key's K line, then its values, then its children. Parents
// therefore come before children, as ParseHive expects. `path` holds the ancestors below the root,
// so the root is written as a bare "K". A key with no values still gets its K line, so empty keys
// survive a rewrite.
void WriteKey(const CKey& key, std::vector<const CKey*>& path, std::string& out) {
    out += 'K';
    for (const CKey* part : path) {
        out += ' ';
        AppendQuoted(out, part->Name);
    }
    out += '\n';
    for (const auto& [name, value] : key.Values) {
        if (value.Type == RegistryValueType::String) {
            out += "S ";
            AppendQuoted(out, name);
            out += ' ';
            AppendQuoted(out, value.Text);
        } else {
            out += "N ";
            AppendQuoted(out, name);
            out += ' ';
            out += std::to_string(value.Number);
        }
        out += '\n';
    }
    for (const auto& child : key.Keys) {
        path.push_back(child.get());
        WriteKey(*child, path, out);
        path.pop_back();
    }
}

std::string FormatHive(const CKey& root) {
    std::string out = kHeader;
    out += '\n';
    std::vector<const CKey*> path;
    WriteKey(root, path, out);
    return out;
}

// Only permission and read-only errors are separated out; any other errno gives the caller's
// fallback.
RegistryError ErrorFromErrno(int error, RegistryError otherwise) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return RegistryError::AccessDenied;
    default:
        return otherwise;
    }
}

// "/x/y/h.reg" gives "/x/y", "/h.reg" gives "/", and "h.reg" gives "." (the current directory).
std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

// Missing is set when neither the file nor its directory exists; the root is then empty but Valid.
// NewFileMode applies to the file's permissions whenever WriteFile replaces it.
struct CRegistryStore::CTree {
    CKey Root;
    std::string Text;   // the file's text the Root was parsed from
    bool Valid = false; // Root matches Text
    bool Missing = false;
    mode_t NewFileMode = 0644;
};

const char* RegistryErrorText(RegistryError error) {
    switch (error) {
    case RegistryError::Success:
        return "success";
    case RegistryError::NotFound:
        return "key or value not found";
    case RegistryError::AccessDenied:
        return "access denied";
    case RegistryError::WriteFault:
        return "the registry file could not be written";
    case RegistryError::InvalidName:
        return "invalid key or value name";
    case RegistryError::StoreCorrupt:
        return "the registry file is corrupt";
    case RegistryError::HasSubKeys:
        return "the key has sub-keys";
    case RegistryError::WrongType:
        return "the value has another type";
    }
    return "unknown error";
}

// The path is built at each call, so a change of SystemRoot() or ConfigHome() between calls gives
// a different file.
std::string RegistryHivePath(RegistryHive hive) {
    switch (hive) {
    case RegistryHive::LocalMachine:
        return SystemRoot() + "/etc/quorvex/local_machine.reg";
    case RegistryHive::ClassesRoot:
        return SystemRoot() + "/etc/quorvex/classes_root.reg";
    case RegistryHive::CurrentUser:
        return ConfigHome() + "/quorvex/current_user.reg";
    }
    return {};
}

// Path is fixed here for the object's lifetime, even though RegistryHivePath depends on the
// environment.
CRegistryStore::CRegistryStore(RegistryHive hive)
    : Path(RegistryHivePath(hive)), Tree(std::make_unique<CTree>()) {
    // A user's own settings are nobody else's business.
    if (hive == RegistryHive::CurrentUser)
        Tree->NewFileMode = 0600;
}

CRegistryStore::CRegistryStore(std::string filePath)
    : Path(std::move(filePath)), Tree(std::make_unique<CTree>()) {}

CRegistryStore::~CRegistryStore() = default;

// BatchDepth is zeroed in the source, so the moved-from object is no longer inside a batch. Its
// Tree becomes null, which Refresh replaces with an empty tree if the object is used again.
CRegistryStore::CRegistryStore(CRegistryStore&& other) noexcept
    : Path(std::move(other.Path)), Tree(std::move(other.Tree)),
      Directory(std::move(other.Directory)), Lock(std::move(other.Lock)),
      BatchDepth(std::exchange(other.BatchDepth, 0)), BatchChanged(other.BatchChanged) {}

CRegistryStore& CRegistryStore::operator=(CRegistryStore&& other) noexcept {
    if (this != &other) {
        Path = std::move(other.Path);
        Tree = std::move(other.Tree);
        Directory = std::move(other.Directory);
        Lock = std::move(other.Lock);
        BatchDepth = std::exchange(other.BatchDepth, 0);
        BatchChanged = other.BatchChanged;
    }
    return *this;
}

// Brings Tree up to the file on disk. The whole file is read each time (it is small), as
// one version of it through its directory (see file_replace.h); it is parsed again only when
// its text differs from the last one parsed.
RegistryError CRegistryStore::Refresh() {
    // The tree is recreated for an object whose tree was moved away.
    if (!Tree)
        Tree = std::make_unique<CTree>();
    // Inside a batch, the directory opened under the lock is reused; otherwise one is opened for
    // this read only.
    std::unique_ptr<CFileDirectory> own;
    if (!Directory)
        own = std::make_unique<CFileDirectory>(Path);
    const CFileDirectory& directory = Directory ? *Directory : *own;
    // A hive whose directory does not exist reads as empty rather than failing, unless the
    // directory was refused as untrusted.
    if (!directory.IsValid() && !directory.Untrusted &&
        (directory.Errno == ENOENT || directory.Errno == ENOTDIR)) {
        Tree->Root = CKey{};
        Tree->Text.clear();
        Tree->Valid = true;
        Tree->Missing = true;
        return RegistryError::Success;
    }
    std::string text;
    CFileIdentity identity;
    std::string why;
    if (ReadTrustedVersion(directory, text, identity, why) != ReadOutcome::Read) {
        // errno is saved before fstatat or any other call can overwrite it.
        const int error = errno;
        Tree->Valid = false;
        if (!directory.IsValid())
            return directory.Untrusted
                       ? RegistryError::AccessDenied
                       : ErrorFromErrno(directory.Errno, RegistryError::StoreCorrupt);
        // A regular file that was refused is one that others could have written; anything
        // else in the hive's place (a pipe, a directory) is no hive at all.
        struct stat st {};
        if (error == EPERM &&
            ::fstatat(directory.Descriptor(), directory.FileName().c_str(), &st,
                      AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            return RegistryError::AccessDenied;
        return error == EPERM ? RegistryError::StoreCorrupt
                              : ErrorFromErrno(error, RegistryError::StoreCorrupt);
    }
    if (!identity.Exists) {
        Tree->Root = CKey{};
        Tree->Text.clear();
        Tree->Valid = true;
        Tree->Missing = true;
        return RegistryError::Success;
    }
    // Skips the parse when the text is unchanged. Valid is checked too, so after EndBatch clears
    // it the same text is parsed again and the in-memory edits are dropped.
    if (Tree->Valid && !Tree->Missing && text == Tree->Text)
        return RegistryError::Success;
    Tree->Missing = false;
    Tree->Text = std::move(text);
    // On failure Root may hold a partial tree, but Valid stays false, so Read and Find results are
    // not trusted.
    Tree->Valid = ParseHive(Tree->Text, Tree->Root);
    return Tree->Valid ? RegistryError::Success : RegistryError::StoreCorrupt;
}

// Must be paired with EndBatch whenever it returns Success; on failure nothing is held and
// BatchDepth stays 0.
RegistryError CRegistryStore::BeginBatch() {
    if (BatchDepth > 0) {
        ++BatchDepth; // nested: the outermost batch writes
        return RegistryError::Success;
    }
    // Creates the hive's directory so the lock companion and the hive file can be made in it.
    if (!MakeDirectories(DirectoryOf(Path)))
        return ErrorFromErrno(errno, RegistryError::WriteFault);
    // The lock companion is private and never reached through a link, and its wait is
    // bounded: nobody else can hold up a writer of the store (see companion_files.h).
    Directory = std::make_unique<CFileDirectory>(Path);
    Lock = std::make_unique<CCompanionLock>();
    std::string why;
    if (!Lock->Lock(*Directory, why)) {
        const bool unsafe = !Directory->IsValid();
        Lock.reset();
        Directory.reset();
        return unsafe ? RegistryError::AccessDenied : RegistryError::WriteFault;
    }
    // A writer killed between creating its temporary file and renaming it left one.
    RemoveStaleTemporaries(*Directory);
    // Reading only after the lock is taken means the edit starts from the latest file that any
    // writer left.
    RegistryError refreshed = Refresh();
    if (refreshed != RegistryError::Success) {
        // Both the lock and the directory are dropped on failure, so a later call starts from a
        // clean state.
        Lock.reset();
        Directory.reset();
        return refreshed;
    }
    BatchDepth = 1;
    BatchChanged = false;
    return RegistryError::Success;
}

RegistryError CRegistryStore::EndBatch(RegistryError result) {
    // Only the outermost EndBatch writes; an inner one just passes its result on.
    if (--BatchDepth > 0)
        return result;
    // An edit that changed nothing, such as CreateKey on a key that exists, leaves the file
    // untouched.
    if (result == RegistryError::Success && BatchChanged)
        result = WriteFile();
    if (result != RegistryError::Success && BatchChanged)
        Tree->Valid = false; // the contents in memory may differ from the file: reread
    BatchChanged = false;
    Lock.reset(); // closing the companion releases its lock
    Directory.reset();
    return result;
}

// Writes the hive by replacing the file (see file_replace.h), with the lock held: a reader
// sees the old hive or the new one, and a crash leaves one of them.
RegistryError CRegistryStore::WriteFile() {
    // The whole hive is formatted again from the tree; there is no partial update.
    std::string text = FormatHive(Tree->Root);
    CReplacement replacement;
    replacement.Text = text;
    replacement.NewMode = Tree->NewFileMode;
    replacement.NewModeExact = true; // machine-wide settings stay readable by every user
    std::string why;
    if (ReplaceFile(*Directory, replacement, why) != ReplaceOutcome::Done)
        return ErrorFromErrno(errno, RegistryError::WriteFault);
    // The written text becomes the last parsed text, so the next Refresh that finds it unchanged
    // skips the parse.
    Tree->Text = std::move(text);
    Tree->Missing = false;
    Tree->Valid = true;
    return RegistryError::Success;
}

// Runs `change` on the locked, current contents: directly inside a batch, else as a batch
// of its own.
template <typename F> RegistryError CRegistryStore::Change(F&& change) {
    // Inside a batch the lock and a fresh tree are already held, so the edit runs directly and
    // only marks BatchChanged.
    if (BatchDepth > 0) {
        RegistryError result = change();
        return result;
    }
    RegistryError begun = BeginBatch();
    if (begun != RegistryError::Success)
        return begun;
    // If BeginBatch fails, the edit never runs; otherwise EndBatch decides from the edit's result
    // whether to write.
    return EndBatch(change());
}

// Inside a batch the file is not reread, since that would discard the batch's unwritten edits; the
// held tree is current under the lock.
RegistryError CRegistryStore::Read() {
    if (BatchDepth > 0)
        return Tree->Valid ? RegistryError::Success : RegistryError::StoreCorrupt;
    return Refresh();
}

// The empty path returns the root. `error` is set on each return, and it is Success only when a
// node is returned.
CRegistryKeyNode* CRegistryStore::Find(std::string_view key, RegistryError& error) {
    std::vector<std::string_view> parts;
    if (!SplitKeyPath(key, parts)) {
        error = RegistryError::InvalidName;
        return nullptr;
    }
    CKey* current = &Tree->Root;
    for (std::string_view part : parts) {
        current = FindChild(*current, part);
        if (!current) {
            error = RegistryError::NotFound;
            return nullptr;
        }
    }
    error = RegistryError::Success;
    return current;
}

RegistryError CRegistryStore::CreateKey(std::string_view key) {
    std::vector<std::string_view> parts;
    if (!SplitKeyPath(key, parts))
        return RegistryError::InvalidName;
    // Nothing to write when it is there already: no lock, no rewrite.
    if (BatchDepth == 0 && OpenKey(key) == RegistryError::Success)
        return RegistryError::Success;
    // The path is walked again under the lock, because the file may have changed since the
    // unlocked check. The lambda runs synchronously, so the string_views into `key` held in
    // `parts` stay valid.
    return Change([&] {
        CKey* current = &Tree->Root;
        for (std::string_view part : parts) {
            CKey* child = FindChild(*current, part);
            if (!child) {
                current->Keys.push_back(std::make_unique<CRegistryKeyNode>());
                child = current->Keys.back().get();
                child->Name = std::string(part);
                BatchChanged = true;
            }
            current = child;
        }
        return RegistryError::Success;
    });
}

RegistryError CRegistryStore::OpenKey(std::string_view key) {
    RegistryError error = Read();
    if (error != RegistryError::Success)
        return error;
    Find(key, error);
    return error;
}

RegistryError CRegistryStore::SetValue(std::string_view key, std::string_view name,
                                       CRegistryValue value) {
    // Only the length is checked: any bytes are accepted, the empty name too, since AppendQuoted
    // escapes them all.
    if (name.size() > kMaxValueName)
        return RegistryError::InvalidName;
    return Change([&] {
        RegistryError error = RegistryError::Success;
        auto* found = Find(key, error);
        if (!found)
            return error;
        if (auto* existing = FindValue(*found, name)) {
            const CRegistryValue& old = existing->second;
            // Setting an equal value returns Success without marking a change, so nothing is
            // rewritten.
            if (old.Type == value.Type && old.Text == value.Text && old.Number == value.Number)
                return RegistryError::Success;
            // Replaces type and data, but keeps the name's first spelling and the value's
            // position.
            existing->second = std::move(value);
        } else {
            // New values go at the end, which gives EnumerateValues its first-set order.
            found->Values.emplace_back(std::string(name), std::move(value));
        }
        BatchChanged = true;
        return RegistryError::Success;
    });
}

RegistryError CRegistryStore::SetString(std::string_view key, std::string_view name,
                                        std::string_view data) {
    return SetValue(key, name, CRegistryValue{RegistryValueType::String, std::string(data), 0});
}

RegistryError CRegistryStore::SetNumber(std::string_view key, std::string_view name,
                                        std::uint32_t data) {
    return SetValue(key, name, CRegistryValue{RegistryValueType::Number, {}, data});
}

RegistryError CRegistryStore::QueryValue(std::string_view key, std::string_view name,
                                         CRegistryValue& value) {
    RegistryError error = Read();
    if (error != RegistryError::Success)
        return error;
    auto* found = Find(key, error);
    if (!found)
        return error;
    auto* existing = FindValue(*found, name);
    if (!existing)
        return RegistryError::NotFound;
    value = existing->second;
    return RegistryError::Success;
}

RegistryError CRegistryStore::QueryString(std::string_view key, std::string_view name,
                                          std::string& data) {
    CRegistryValue value;
    RegistryError error = QueryValue(key, name, value);
    if (error != RegistryError::Success)
        return error;
    if (value.Type != RegistryValueType::String)
        return RegistryError::WrongType;
    // The text is moved out of the local copy that QueryValue filled.
    data = std::move(value.Text);
    return RegistryError::Success;
}

RegistryError CRegistryStore::QueryNumber(std::string_view key, std::string_view name,
                                          std::uint32_t& data) {
    CRegistryValue value;
    RegistryError error = QueryValue(key, name, value);
    if (error != RegistryError::Success)
        return error;
    if (value.Type != RegistryValueType::Number)
        return RegistryError::WrongType;
    data = value.Number;
    return RegistryError::Success;
}

RegistryError CRegistryStore::DeleteValue(std::string_view key, std::string_view name) {
    return Change([&] {
        RegistryError error = RegistryError::Success;
        auto* found = Find(key, error);
        if (!found)
            return error;
        // Removes only the first value whose name SameNoCase accepts.
        for (auto it = found->Values.begin(); it != found->Values.end(); ++it) {
            if (SameNoCase(it->first, name)) {
                found->Values.erase(it);
                BatchChanged = true;
                return RegistryError::Success;
            }
        }
        return RegistryError::NotFound;
    });
}

RegistryError CRegistryStore::DeleteKey(std::string_view key) {
    std::vector<std::string_view> parts;
    // The empty path is the root, which cannot be deleted.
    if (!SplitKeyPath(key, parts) || parts.empty())
        return RegistryError::InvalidName;
    return Change([&] {
        CKey* parent = &Tree->Root;
        // Walks every part except the last to reach the parent; a missing ancestor gives NotFound.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            parent = FindChild(*parent, parts[i]);
            if (!parent)
                return RegistryError::NotFound;
        }
        for (auto it = parent->Keys.begin(); it != parent->Keys.end(); ++it) {
            if (SameNoCase((*it)->Name, parts.back())) {
                // Nothing is removed while sub-keys remain; a key with values only goes together
                // with its values.
                if (!(*it)->Keys.empty())
                    return RegistryError::HasSubKeys;
                parent->Keys.erase(it);
                BatchChanged = true;
                return RegistryError::Success;
            }
        }
        return RegistryError::NotFound;
    });
}

// `names` is cleared first, so it is empty when any error is returned.
RegistryError CRegistryStore::EnumerateKeys(std::string_view key, std::vector<std::string>& names) {
    names.clear();
    RegistryError error = Read();
    if (error != RegistryError::Success)
        return error;
    auto* found = Find(key, error);
    if (!found)
        return error;
    for (const auto& child : found->Keys)
        names.push_back(child->Name);
    return RegistryError::Success;
}

RegistryError
CRegistryStore::EnumerateValues(std::string_view key,
                                std::vector<std::pair<std::string, CRegistryValue>>& values) {
    values.clear();
    RegistryError error = Read();
    if (error != RegistryError::Success)
        return error;
    auto* found = Find(key, error);
    if (!found)
        return error;
    // A copy of the values in their stored order; later changes to the tree do not affect it.
    values = found->Values;
    return RegistryError::Success;
}

/*
 * Provides the extern "C" settings and file-check functions of the scheduler library. PlaceOf maps
 * INI-style section and key pairs onto the current user's registry store: the window-defaults
 * section onto its own key, and every other section onto value names "section\key" under one main
 * key. List boxes become numbered values under that main key. Each write opens the store and runs
 * inside one Batch; reads copy their results into caller buffers of QXSCH32_BUFFER_SIZE bytes. The
 * file checks read a whole regular file, then look for a version stamp or check its ELF layout
 * against the running program.
 */
#include "qx_sch32.h"

#include "ascii_text.h"
#include "registry_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

QXSCH32_VERSION_STAMP(QX_SUITE_VERSION_MAJOR, QX_SUITE_VERSION_MINOR);

namespace {

constexpr const char* kMainKey = "Software\\Velmont\\Quorvex Scheduler";
constexpr const char* kWindowSection = "WindowDefaults";
constexpr const char* kWindowKey = "Software\\Velmont\\Quorvex Scheduler\\WindowDefaults";
constexpr const char* kMessageList = "MessageList";
constexpr const char* kReceiverList = "ReceiverList";
constexpr const char* kProgramList = "ProgramList";
// Order matters here. Index 0, the description, is the value that marks a program entry as
// present, and WriteListEntry writes the fields in this order.
constexpr const char* kProgramFields[] = {"Description", "Command", "Directory"};

CRegistryStore UserStore() {
    return CRegistryStore(RegistryHive::CurrentUser);
}

bool IsWindowSection(std::string_view section) {
    return SameNoCase(section, kWindowSection);
}

// Where a section's key lives: the registry key and the value name. Empty key when the
// names cannot address a setting.
struct CSettingPlace {
    std::string Key;
    std::string Name;
};

// A backslash in the section is refused because the section becomes the first part of a value
// name. Example: ("SchedulerDefaults", "SaveOption") maps to the value
// "SchedulerDefaults\SaveOption" under the main key, while a window section, matched in any case,
// uses the key name alone under the window key.
std::optional<CSettingPlace> PlaceOf(const char* section, const char* key) {
    if (!section || !key || !*section || !*key)
        return std::nullopt;
    std::string_view sectionText(section);
    if (sectionText.find('\\') != std::string_view::npos)
        return std::nullopt;
    if (IsWindowSection(sectionText))
        return CSettingPlace{kWindowKey, key};
    return CSettingPlace{kMainKey, std::string(sectionText) + "\\" + key};
}

void CopyOut(std::string_view text, char* buffer) {
    // The buffer must hold QXSCH32_BUFFER_SIZE bytes; longer text is cut to one byte less and is
    // always terminated.
    std::size_t length = std::min(text.size(), static_cast<std::size_t>(QXSCH32_BUFFER_SIZE - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

std::string ValueText(const CRegistryValue& value) {
    if (value.Type == RegistryValueType::String)
        return value.Text;
    // Numbers are shown as signed 32-bit values: a stored 0xFFFFFFFF reads as "-1".
    return std::to_string(static_cast<std::int32_t>(value.Number));
}

// A stored text as the editor's number: "true"/"false" in any case, else the leading decimal
// number (as atoi reads it), else 0; the low 16 bits.
unsigned short TextAsNumber(std::string_view text) {
    // Example: " -7 " trims to "-7", reads 7, negates to 0xFFFFFFF9 and returns 65529; "12abc"
    // gives 12 and "TRUE" gives 1.
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    std::string_view rest = text.substr(pos);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.remove_suffix(1);
    if (SameNoCase(rest, "true"))
        return 1;
    if (SameNoCase(rest, "false"))
        return 0;
    bool negative = false;
    std::size_t i = 0;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
        negative = rest[i] == '-';
        ++i;
    }
    std::uint32_t number = 0; // wraps like the 16-bit result it feeds
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i)
        number = number * 10u + static_cast<std::uint32_t>(rest[i] - '0');
    if (negative)
        number = 0u - number;
    return static_cast<unsigned short>(number & 0xFFFFu);
}

std::string ListValueName(const char* list, int index) {
    return std::string(list) + "\\" + std::to_string(index);
}

// Example: index 2 with field 1 names "ProgramList\2\Command".
std::string ProgramValueName(int index, int field) {
    return ListValueName(kProgramList, index) + "\\" + kProgramFields[field];
}

// The name by which entry `index` of `list` is known to be present.
std::string PresenceName(const char* list, int index) {
    // A program entry has no value under its bare list name, so its description stands for it.
    return std::strcmp(list, kProgramList) == 0 ? ProgramValueName(index, 0)
                                                : ListValueName(list, index);
}

// The number of entries 1..n present without a gap.
int ListLength(CRegistryStore& store, const char* list) {
    // Counting stops at the first missing index: with entries 1, 2 and 4 present, the length is 2,
    // and the next append fills index 3.
    int count = 0;
    CRegistryValue value;
    while (store.QueryValue(kMainKey, PresenceName(list, count + 1), value) ==
           RegistryError::Success)
        ++count;
    return count;
}

// Writes entry `index` of `list` (its fields, one value each), appending when `index` lies
// past the end, all in one rewrite.
int WriteListEntry(const char* list, int index, const std::vector<const char*>& fields) {
    if (index < 1)
        return 0;
    // A null field refuses the whole entry before the store is opened, so no partial entry is
    // written.
    for (const char* field : fields)
        if (!field)
            return 0;
    CRegistryStore store = UserStore();
    RegistryError result = store.Batch([&](CRegistryStore& s) {
        // The main key is created first, so that the first entry can be written into an empty
        // store.
        if (RegistryError e = s.CreateKey(kMainKey); e != RegistryError::Success)
            return e;
        // An index beyond the end, say 9 with two entries present, becomes 3, which keeps the list
        // free of gaps that ListLength would stop at.
        int at = std::min(index, ListLength(s, list) + 1);
        // Single-field lists store the text under "List\n" itself; program entries get one value
        // per field.
        if (fields.size() == 1)
            return s.SetString(kMainKey, ListValueName(list, at), fields[0]);
        for (std::size_t f = 0; f < fields.size(); ++f)
            if (RegistryError e =
                    s.SetString(kMainKey, ProgramValueName(at, static_cast<int>(f)), fields[f]);
                e != RegistryError::Success)
                return e;
        return RegistryError::Success;
    });
    return result == RegistryError::Success ? 1 : 0;
}

int ReadListEntry(const char* list, int index, char* buffer) {
    if (!buffer)
        return 0;
    // The buffer is emptied first, so that every failure leaves an empty string.
    buffer[0] = '\0';
    if (index < 1)
        return 0;
    std::string text;
    CRegistryStore store = UserStore();
    if (store.QueryString(kMainKey, ListValueName(list, index), text) != RegistryError::Success)
        return 0;
    CopyOut(text, buffer);
    return 1;
}

// Removes every value of `list`, in one rewrite.
int WipeList(const char* list) {
    CRegistryStore store = UserStore();
    RegistryError result = store.Batch([&](CRegistryStore& s) {
        // Values are gathered first and deleted afterwards, so nothing is removed while the list
        // is being walked.
        std::vector<std::pair<std::string, CRegistryValue>> values;
        RegistryError e = s.EnumerateValues(kMainKey, values);
        // A missing main key means there is nothing to wipe, which counts as success.
        if (e == RegistryError::NotFound)
            return RegistryError::Success;
        if (e != RegistryError::Success)
            return e;
        // The trailing backslash keeps a list from matching another list whose name merely begins
        // with it; the match ignores case.
        std::string prefix = std::string(list) + "\\";
        for (const auto& [name, value] : values)
            if (StartsWithNoCase(name, prefix))
                if (e = s.DeleteValue(kMainKey, name); e != RegistryError::Success)
                    return e;
        return RegistryError::Success;
    });
    return result == RegistryError::Success ? 1 : 0;
}

// Reads a whole file; nullopt when it cannot be opened or read to its end.
std::optional<std::string> ReadWholeFile(const char* path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before fstat rejects it as not
    // regular.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    char chunk[65536];
    // Interrupted reads are retried, and the file is read in 64 KiB chunks until read returns 0.
    while (true) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

bool IsRegularFile(const char* path) {
    struct stat info {};
    // stat follows links, so a link to a regular file counts; a null path counts as not regular.
    return path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// The ELF header of the program running this code, the model a suite file must match.
std::optional<ElfW(Ehdr)> OwnElfHeader() {
    int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    ElfW(Ehdr) header{};
    // A short read, as from a file smaller than the header, gives nullopt.
    bool ok = ::read(fd, &header, sizeof header) == static_cast<ssize_t>(sizeof header);
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return header;
}

bool WithinFile(std::uint64_t offset, std::uint64_t length, std::uint64_t fileSize) {
    // The check is written as a subtraction so that offset plus length cannot wrap; the offset is
    // checked first, so the subtraction cannot wrap either.
    return offset <= fileSize && length <= fileSize - offset;
}

bool IsWholeElfObject(const std::string& file) {
    const std::uint64_t size = file.size();
    if (size < sizeof(ElfW(Ehdr)))
        return false;
    ElfW(Ehdr) header{};
    std::memcpy(&header, file.data(), sizeof header);
    std::optional<ElfW(Ehdr)> own = OwnElfHeader();
    if (!own)
        return false;
    // The class, byte order and machine must equal those of the running program, so a file built
    // for another fails. Only executables and shared objects are accepted.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != own->e_ident[EI_CLASS] ||
        header.e_ident[EI_DATA] != own->e_ident[EI_DATA] ||
        header.e_ident[EI_VERSION] != EV_CURRENT || header.e_machine != own->e_machine ||
        (header.e_type != ET_EXEC && header.e_type != ET_DYN) ||
        header.e_ehsize != sizeof(ElfW(Ehdr)))
        return false;

    // The program header table must lie wholly in the file before its entries are copied out;
    // memcpy into a local struct avoids unaligned reads.
    if (header.e_phnum == 0 || header.e_phentsize != sizeof(ElfW(Phdr)) ||
        !WithinFile(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)), size))
        return false;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        std::memcpy(&segment, file.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        // Only loadable segments are checked, and only for the bytes they take from the file.
        if (segment.p_type == PT_LOAD && !WithinFile(segment.p_offset, segment.p_filesz, size))
            return false;
    }

    // A file without section headers passes once its segments are whole.
    if (header.e_shnum == 0)
        return true;
    if (header.e_shentsize != sizeof(ElfW(Shdr)) ||
        !WithinFile(header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(ElfW(Shdr)), size))
        return false;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        ElfW(Shdr) section{};
        std::memcpy(&section, file.data() + header.e_shoff + i * sizeof section, sizeof section);
        // NOBITS and NULL sections take no bytes of the file, so their offsets are not checked.
        if (section.sh_type != SHT_NOBITS && section.sh_type != SHT_NULL &&
            !WithinFile(section.sh_offset, section.sh_size, size))
            return false;
    }
    return true;
}

// The first "QXVERSION=<major>.<minor>" stamp in `file`, if any.
bool FindVersionStamp(const std::string& file, unsigned short& major, unsigned short& minor) {
    // Each occurrence of the mark is tried in turn, searching again from one byte further on.
    static const std::string kMark = "QXVERSION=";
    for (std::size_t at = file.find(kMark); at != std::string::npos;
         at = file.find(kMark, at + 1)) {
        std::size_t pos = at + kMark.size();
        auto number = [&](unsigned long& out) {
            std::size_t start = pos;
            out = 0;
            // At most six digits are read, and a value above 0xFFFF makes the number fail.
            while (pos < file.size() && file[pos] >= '0' && file[pos] <= '9' && pos - start < 6)
                out = out * 10 + static_cast<unsigned long>(file[pos++] - '0');
            return pos > start && out <= 0xFFFF;
        };
        unsigned long high = 0;
        unsigned long low = 0;
        if (number(high) && pos < file.size() && file[pos++] == '.' && number(low) &&
            (pos == file.size() || file[pos] == '\0')) {
            major = static_cast<unsigned short>(high);
            minor = static_cast<unsigned short>(low);
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" {

int Scheduler_SectionPresent(const char* section) {
    // A backslash is refused, so a section name cannot reach into a list's numbered values.
    if (!section || !*section || std::strchr(section, '\\'))
        return 0;
    CRegistryStore store = UserStore();
    // The window section is present when its key exists. Any other section is present when some
    // value under the main key starts with "section\", in any case.
    if (IsWindowSection(section))
        return store.OpenKey(kWindowKey) == RegistryError::Success ? 1 : 0;
    std::vector<std::pair<std::string, CRegistryValue>> values;
    if (store.EnumerateValues(kMainKey, values) != RegistryError::Success)
        return 0;
    std::string prefix = std::string(section) + "\\";
    for (const auto& value : values)
        if (StartsWithNoCase(value.first, prefix))
            return 1;
    return 0;
}

int Scheduler_ReadINIString(const char* section, const char* key, char* buffer) {
    if (!buffer)
        return 0;
    buffer[0] = '\0';
    std::optional<CSettingPlace> place = PlaceOf(section, key);
    if (!place)
        return 0;
    CRegistryValue value;
    if (UserStore().QueryValue(place->Key, place->Name, value) != RegistryError::Success)
        return 0;
    // Number values come back as decimal text through ValueText.
    CopyOut(ValueText(value), buffer);
    return 1;
}

unsigned short Scheduler_ReadINIVal(const char* section, const char* key) {
    std::optional<CSettingPlace> place = PlaceOf(section, key);
    // QXSCH32_VALUE_MISSING is returned both for names that cannot address a setting and for a
    // value that is absent.
    if (!place)
        return QXSCH32_VALUE_MISSING;
    CRegistryValue value;
    if (UserStore().QueryValue(place->Key, place->Name, value) != RegistryError::Success)
        return QXSCH32_VALUE_MISSING;
    if (value.Type == RegistryValueType::Number)
        return static_cast<unsigned short>(value.Number & 0xFFFFu);
    return TextAsNumber(value.Text);
}

int Scheduler_WriteINIString(const char* section, const char* key, const char* text) {
    std::optional<CSettingPlace> place = PlaceOf(section, key);
    // A null text writes nothing. The key is created in the same batch, so the first write to the
    // window section also creates its key.
    if (!place || !text)
        return 0;
    CRegistryStore store = UserStore();
    RegistryError result = store.Batch([&](CRegistryStore& s) {
        if (RegistryError e = s.CreateKey(place->Key); e != RegistryError::Success)
            return e;
        return s.SetString(place->Key, place->Name, text);
    });
    return result == RegistryError::Success ? 1 : 0;
}

int Scheduler_WriteINIVal(const char* section, const char* key, int value) {
    std::optional<CSettingPlace> place = PlaceOf(section, key);
    if (!place)
        return 0;
    CRegistryStore store = UserStore();
    RegistryError result = store.Batch([&](CRegistryStore& s) {
        if (RegistryError e = s.CreateKey(place->Key); e != RegistryError::Success)
            return e;
        // The int is stored as its 32-bit pattern: -1 becomes 0xFFFFFFFF, which ReadINIString
        // shows as "-1" and ReadINIVal as 65535.
        return s.SetNumber(place->Key, place->Name, static_cast<std::uint32_t>(value));
    });
    return result == RegistryError::Success ? 1 : 0;
}

int Scheduler_INIPresent(void) {
    return UserStore().OpenKey(kMainKey) == RegistryError::Success ? 1 : 0;
}

int Scheduler_ReadSaveOption(void) {
    unsigned short option = Scheduler_ReadINIVal("SchedulerDefaults", "SaveOption");
    // Values above 2 read as 2.
    return option > 2 ? 2 : option;
}

int Scheduler_WriteSaveOption(int option) {
    return Scheduler_WriteINIVal("SchedulerDefaults", "SaveOption", option);
}

int Scheduler_ReadINIMessageListBox(int index, char* buffer) {
    return ReadListEntry(kMessageList, index, buffer);
}

int Scheduler_ReadINIReceiverListBox(int index, char* buffer) {
    return ReadListEntry(kReceiverList, index, buffer);
}

int Scheduler_ReadINIProgramListBox(int index, const char* separator, char* buffer) {
    if (!buffer)
        return 0;
    buffer[0] = '\0';
    if (index < 1 || !separator)
        return 0;
    CRegistryStore store = UserStore();
    std::string entry;
    for (int field = 0; field < 3; ++field) {
        std::string text;
        RegistryError e = store.QueryString(kMainKey, ProgramValueName(index, field), text);
        // Only the description is required, and a missing command or directory reads as empty.
        // Example: "Backup", "tar" and no directory, with separator "|", give "Backup|tar|".
        if (e == RegistryError::NotFound && field > 0)
            text.clear(); // the entry is known by its description; a lone one reads as such
        else if (e != RegistryError::Success)
            return 0;
        if (field > 0)
            entry += separator;
        entry += text;
    }
    CopyOut(entry, buffer);
    return 1;
}

int Scheduler_WriteINIMessageListBox(int index, const char* text) {
    return WriteListEntry(kMessageList, index, {text});
}

int Scheduler_WriteINIReceiverListBox(int index, const char* text) {
    return WriteListEntry(kReceiverList, index, {text});
}

int Scheduler_WriteINIProgramListBox(int index, const char* description, const char* command,
                                     const char* directory) {
    return WriteListEntry(kProgramList, index, {description, command, directory});
}

int Scheduler_WipeINIMessageListBox(void) {
    return WipeList(kMessageList);
}

int Scheduler_WipeINIProgramListBox(void) {
    return WipeList(kProgramList);
}

int Scheduler_DoesFileExist(const char* path) {
    struct stat info {};
    // Anything that is not a directory counts as a file, FIFOs and devices included. A dangling
    // link does not count, since stat follows it.
    return path && *path && ::stat(path, &info) == 0 && !S_ISDIR(info.st_mode) ? 1 : 0;
}

int Scheduler_DoesDirExist(const char* path) {
    struct stat info {};
    return path && *path && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

int GetWindowsPlatform(void) {
    const char* forced = std::getenv("QX_WINDOWS_PLATFORM");
    // Only a single digit from 0 to 4 overrides; "10" or an empty value falls back to the server
    // platform.
    if (forced && forced[0] >= '0' && forced[0] <= '4' && forced[1] == '\0')
        return forced[0] - '0';
    return QXSCH32_PLATFORM_SERVER;
}

int GetVersionMagic(const char* path, unsigned short* major, unsigned short* minor) {
    unsigned short high = 0;
    unsigned short low = 0;
    // Found means the file was read. An unstamped file reports the suite's own version, a failure
    // reports 0.0, and null output pointers are skipped.
    int found = 0;
    if (IsRegularFile(path)) {
        if (std::optional<std::string> file = ReadWholeFile(path)) {
            found = 1;
            if (!FindVersionStamp(*file, high, low)) {
                high = QX_SUITE_VERSION_MAJOR;
                low = QX_SUITE_VERSION_MINOR;
            }
        }
    }
    if (major)
        *major = high;
    if (minor)
        *minor = low;
    return found;
}

int Scheduler_CheckFileIntegrity(const char* path) {
    if (!IsRegularFile(path))
        return 0;
    std::optional<std::string> file = ReadWholeFile(path);
    // Returns 1 only for a readable regular file whose ELF layout passes IsWholeElfObject.
    return file && IsWholeElfObject(*file) ? 1 : 0;
}

} // extern "C"

#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Our small file-backed registry. Each hive is one text file:
//   HKEY_LOCAL_MACHINE  <system root>/etc/quorvex/local_machine.reg
//   HKEY_CLASSES_ROOT   <system root>/etc/quorvex/classes_root.reg
//   HKEY_CURRENT_USER   <config home>/quorvex/current_user.reg
// A hive holds keys, addressed by paths whose parts are separated by '\' and matched without
// regard to (ASCII) case, as the original registry matches them; a key keeps the spelling it
// was created with. A key holds sub-keys and named values, each a string or a 32-bit number;
// the empty name is the key's default value. Value names and string data may hold any bytes,
// line breaks included: they are escaped in the file, so no input can forge a key or value.
//
// Every change is one locked read-modify-write of the whole hive file: the exclusive lock of
// the private companion "<file>.lock" (waited for a few seconds at most, see
// companion_files.h) serialises writers of all processes, and the new text replaces the file
// by the rules of file_replace.h (a temporary file "<file>.tmp" beside it, flushed and renamed
// over the old one, never through a link), so a reader (which takes no lock) sees either the
// old or the new hive, never a torn one, and a crash loses at most the change in flight. The
// hive is read through its directory, as one version, and only when others cannot write it
// (RegistryError::AccessDenied otherwise). A hive file that cannot be parsed is reported as
// RegistryError::StoreCorrupt by every call and is never overwritten.

enum class RegistryHive { LocalMachine, CurrentUser, ClassesRoot };

struct CRegistryKeyNode; // a key in memory; defined where the store is
class CFileDirectory;
class CCompanionLock;

// Results of the store's calls. The numbers are the error codes the original registry
// calls return for the same conditions, so "... failed, error %d" messages read familiar.
enum class RegistryError : int {
    Success = 0,
    NotFound = 2,        // the key or value does not exist (or the hive file does not)
    AccessDenied = 5,    // the hive file, its directory or its lock may not be written
    WriteFault = 29,     // writing, flushing or renaming the new hive file failed
    InvalidName = 87,    // an empty key path part, a leading/trailing/doubled '\', too long
    StoreCorrupt = 1009, // the hive file exists but is not a store this code wrote
    HasSubKeys = 1020,   // delete-key refused: the key still has sub-keys
    WrongType = 1629,    // the value exists but holds the other type
};

// Short English text for a result, for messages and logs.
const char* RegistryErrorText(RegistryError error);

enum class RegistryValueType { String, Number };

struct CRegistryValue {
    RegistryValueType Type = RegistryValueType::String;
    std::string Text;         // when Type is String
    std::uint32_t Number = 0; // when Type is Number
};

// Longest key path part and longest key path accepted (in bytes).
constexpr std::size_t kRegistryMaxKeyPart = 255;
constexpr std::size_t kRegistryMaxKeyPath = 2048;

// The file that holds a hive, from the environment at the time of the call.
std::string RegistryHivePath(RegistryHive hive);

// One hive. The object is cheap; it keeps the last parsed contents and rereads the file only
// when it changed on disk (device, inode, size, modification time). Not to be shared between
// threads without a lock of the caller's; separate objects (and processes) may work on the
// same hive at once.
class CRegistryStore {
public:
    // The hive's file as RegistryHivePath names it.
    explicit CRegistryStore(RegistryHive hive);
    // A hive kept in `filePath` (tests, tools).
    explicit CRegistryStore(std::string filePath);
    ~CRegistryStore();
    CRegistryStore(CRegistryStore&&) noexcept;
    CRegistryStore& operator=(CRegistryStore&&) noexcept;
    CRegistryStore(const CRegistryStore&) = delete;
    CRegistryStore& operator=(const CRegistryStore&) = delete;

    const std::string& FilePath() const { return Path; }

    // Creates `key` and any missing parents; Success also when it already existed
    // (then nothing is written). The hive file and its directory are created as needed.
    RegistryError CreateKey(std::string_view key);

    // Success when `key` exists, NotFound otherwise. The empty path is the hive's root,
    // which always exists.
    RegistryError OpenKey(std::string_view key);

    // Sets value `name` of the existing `key` (NotFound when the key is absent), replacing
    // any earlier value of that name whatever its type.
    RegistryError SetString(std::string_view key, std::string_view name, std::string_view data);
    RegistryError SetNumber(std::string_view key, std::string_view name, std::uint32_t data);

    // Reads value `name` of `key`. NotFound when the key or value is absent.
    RegistryError QueryValue(std::string_view key, std::string_view name, CRegistryValue& value);
    // As QueryValue, for a value that must hold the given type (WrongType otherwise).
    RegistryError QueryString(std::string_view key, std::string_view name, std::string& data);
    RegistryError QueryNumber(std::string_view key, std::string_view name, std::uint32_t& data);

    // Removes value `name` of `key`. NotFound when either is absent.
    RegistryError DeleteValue(std::string_view key, std::string_view name);

    // Removes `key` with its values. HasSubKeys while it has sub-keys (they and the key
    // stay), NotFound when absent, InvalidName for the root.
    RegistryError DeleteKey(std::string_view key);

    // The names of the direct sub-keys of `key`, in the order they were created.
    RegistryError EnumerateKeys(std::string_view key, std::vector<std::string>& names);
    // The values of `key` with their names, in the order they were first set.
    RegistryError EnumerateValues(std::string_view key,
                                  std::vector<std::pair<std::string, CRegistryValue>>& values);

    // Several changes as one rewrite under one lock: `change` gets this store in a mode in
    // which the calls above work on the locked contents and only mark them changed; the file
    // is rewritten once afterwards if `change` returned Success and something changed.
    // Otherwise nothing is written and `change`'s result (or the store's) is returned.
    template <typename F> RegistryError Batch(F&& change);

private:
    struct CTree;
    RegistryError BeginBatch();
    RegistryError EndBatch(RegistryError result);
    RegistryError Refresh();
    RegistryError Read();
    RegistryError WriteFile();
    template <typename F> RegistryError Change(F&& change);
    CRegistryKeyNode* Find(std::string_view key, RegistryError& error);
    RegistryError SetValue(std::string_view key, std::string_view name, CRegistryValue value);

    std::string Path;
    std::unique_ptr<CTree> Tree;
    // Held during a change or a batch.
    std::unique_ptr<CFileDirectory> Directory;
    std::unique_ptr<CCompanionLock> Lock;
    int BatchDepth = 0;
    bool BatchChanged = false;
};

template <typename F> RegistryError CRegistryStore::Batch(F&& change) {
    RegistryError begun = BeginBatch();
    if (begun != RegistryError::Success)
        return begun;
    return EndBatch(change(*this));
}

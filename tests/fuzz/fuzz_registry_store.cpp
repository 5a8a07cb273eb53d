// Feeds arbitrary bytes to the registry store as a hive file: it must never crash or hang,
// a file it rejects must stay as it was, and a file it accepts must come back unchanged in
// content after a change and its undoing have rewritten it.
#include "fuzz_directory.h"
#include "registry_store.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Every key below `key` with its values, as one text; the error when a call fails.
std::string Dump(CRegistryStore& store, const std::string& key) {
    std::string out = "[" + key + "]\n";
    std::vector<std::pair<std::string, CRegistryValue>> values;
    RegistryError error = store.EnumerateValues(key, values);
    if (error != RegistryError::Success)
        return out + "error " + std::to_string(static_cast<int>(error)) + "\n";
    for (const auto& [name, value] : values)
        out += name + "=" +
               (value.Type == RegistryValueType::String ? "s:" + value.Text
                                                        : "n:" + std::to_string(value.Number)) +
               "\n";
    std::vector<std::string> keys;
    store.EnumerateKeys(key, keys);
    for (const auto& child : keys)
        out += Dump(store, key.empty() ? child : key + "\\" + child);
    return out;
}

std::string ReadFile(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = FuzzDirectory() + "/hive.reg";
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(input.data(), 1, input.size(), file);
        std::fclose(file);
    } else {
        std::abort();
    }

    CRegistryStore store(path);
    if (store.OpenKey("") != RegistryError::Success) {
        if (store.CreateKey("Fuzz") == RegistryError::Success || ReadFile(path) != input)
            std::abort(); // a rejected hive was written over
        return 0;
    }
    const std::string before = Dump(store, "");
    const std::string key = "Fuzz\nK \"Forged\"";
    if (store.OpenKey(key) != RegistryError::NotFound)
        return 0; // the input has it already: a round trip through it would not be neutral
    if (store.CreateKey(key) != RegistryError::Success ||
        store.SetString(key, "v\n", "d\r\n") != RegistryError::Success ||
        store.DeleteKey(key) != RegistryError::Success)
        std::abort();
    CRegistryStore fresh(path);
    if (Dump(fresh, "") != before)
        std::abort();
    return 0;
}

#pragma once

// Environment variables set or removed for the life of the object: each gets back the value
// it had (or its absence) when the object goes, the last changed first.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx_test {

class CEnvironmentGuard {
public:
    CEnvironmentGuard() = default;
    CEnvironmentGuard(const std::string& name, const std::string& value) { Set(name, value); }
    ~CEnvironmentGuard() { Restore(); }
    CEnvironmentGuard(const CEnvironmentGuard&) = delete;
    CEnvironmentGuard& operator=(const CEnvironmentGuard&) = delete;

    void Set(const std::string& name, const std::string& value) {
        Remember(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name) {
        Remember(name);
        unsetenv(name.c_str());
    }
    // Gives `name` its present value back when the object goes, whatever is done to it
    // meanwhile.
    void Keep(const std::string& name) { Remember(name); }
    // Gives every variable changed so far its value back now.
    void Restore() {
        for (auto it = Saved.rbegin(); it != Saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
        Saved.clear();
    }

private:
    // The value before the first change only, which is the one to give back.
    void Remember(const std::string& name) {
        for (const auto& saved : Saved)
            if (saved.first == name)
                return;
        const char* value = std::getenv(name.c_str());
        Saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

} // namespace qx_test

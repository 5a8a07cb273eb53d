#include "resource_library.h"

#include "suite_files.h"

#include <dlfcn.h>
#include <unistd.h>

#include <utility>
#include <vector>

std::string ProgramPath() {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string ProgramDirectory() {
    const std::string path = ProgramPath();
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

CResourceLibrary::~CResourceLibrary() {
    Unload();
}

CResourceLibrary::CResourceLibrary(CResourceLibrary&& other) noexcept
    : Handle(std::exchange(other.Handle, nullptr)),
      LoadStringEntry(std::exchange(other.LoadStringEntry, nullptr)) {}

CResourceLibrary& CResourceLibrary::operator=(CResourceLibrary&& other) noexcept {
    if (this != &other) {
        Unload();
        Handle = std::exchange(other.Handle, nullptr);
        LoadStringEntry = std::exchange(other.LoadStringEntry, nullptr);
    }
    return *this;
}

bool CResourceLibrary::Load(const std::string& fileName) {
    Unload();
    void* handle = nullptr;
    if (fileName.find('/') == std::string::npos)
        handle = dlopen(SuiteLibraryPath(fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return false;
    auto entry = reinterpret_cast<LoadStringFunction>(dlsym(handle, "QxSchui_LoadString"));
    if (entry == nullptr) {
        dlclose(handle);
        return false;
    }
    Handle = handle;
    LoadStringEntry = entry;
    return true;
}

void CResourceLibrary::Unload() {
    if (Handle != nullptr)
        dlclose(Handle);
    Handle = nullptr;
    LoadStringEntry = nullptr;
}

std::string CResourceLibrary::LoadString(unsigned id, int maxLength) const {
    if (LoadStringEntry == nullptr || maxLength <= 0)
        return {};
    std::vector<char> buffer(static_cast<std::size_t>(maxLength));
    const int length = LoadStringEntry(id, buffer.data(), maxLength);
    return std::string(buffer.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
}

/*
 * Loads the suite's resource library with dlopen and keeps its handle together with the looked-up
 * QxSchui_LoadString entry. For a bare name, the places from suite_files.h are tried before the
 * bare name itself. Load, Unload and the move operations set or clear both pointers together, so
 * IsLoaded and LoadString always agree.
 */
#include "resource_library.h"

#include "suite_files.h"

#include <dlfcn.h>
#include <unistd.h>

#include <utility>
#include <vector>

CResourceLibrary::~CResourceLibrary() {
    Unload();
}

// Taking both pointers and nulling them in other leaves other unloaded, so its destructor closes
// nothing a second time.
CResourceLibrary::CResourceLibrary(CResourceLibrary&& other) noexcept
    : Handle(std::exchange(other.Handle, nullptr)),
      LoadStringEntry(std::exchange(other.LoadStringEntry, nullptr)) {}

CResourceLibrary& CResourceLibrary::operator=(CResourceLibrary&& other) noexcept {
    // Without this check a self-move would unload the handle and then take the closed handle back.
    if (this != &other) {
        Unload();
        Handle = std::exchange(other.Handle, nullptr);
        LoadStringEntry = std::exchange(other.LoadStringEntry, nullptr);
    }
    return *this;
}

bool CResourceLibrary::Load(const std::string& fileName) {
    Unload();
    FailureText.clear();
    // A bare name is the suite's own library: its two places first, then where the dynamic
    // loader looks.
    std::vector<std::string> places;
    if (fileName.find('/') == std::string::npos)
        places = SuiteLibraryPlaces(fileName);
    // The bare name comes last, and a name with a slash is tried only as given. With the default
    // library directory and the program in /opt/q/bin, the places are /opt/q/bin/libqx_schui.so,
    // /opt/q/bin/../lib/quorvex/libqx_schui.so, then libqx_schui.so.
    places.push_back(fileName);
    void* handle = nullptr;
    std::string loaderError;
    for (const std::string& place : places) {
        handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr)
            break;
        // The loader's reason for a file that is there (damaged, wrong architecture) says
        // more than the last "not found".
        if (const char* error = dlerror();
            error != nullptr && loaderError.empty() && access(place.c_str(), F_OK) == 0)
            loaderError = error;
    }
    if (handle == nullptr && !loaderError.empty()) {
        FailureText = "the dynamic loader refused it: " + loaderError;
        return false;
    }
    if (handle == nullptr) {
        FailureText = "it was not found: looked for";
        // Lists every place but the last, which is the bare name handed to the loader's own
        // search.
        for (std::size_t i = 0; i + 1 < places.size(); ++i)
            FailureText += (i == 0 ? " " : ", ") + places[i];
        FailureText += places.size() > 1 ? " and where the dynamic loader looks"
                                         : " where the dynamic loader looks";
        return false;
    }
    auto entry = reinterpret_cast<LoadStringFunction>(dlsym(handle, "QxSchui_LoadString"));
    if (entry == nullptr) {
        FailureText = "the file found is not the suite's resource library (it has no "
                      "QxSchui_LoadString)";
        dlclose(handle);
        return false;
    }
    Handle = handle;
    LoadStringEntry = entry;
    return true;
}

// Clearing both pointers makes a second Unload, or the destructor after it, do nothing.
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
    // A length of zero or below, as for a missing string, gives an empty result.
    return std::string(buffer.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
}

#pragma once

#include <string>

// The suite's resource library, loaded by name at run time. It is looked for among the suite's
// libraries (beside the running program, or installed in the suite's private library
// directory: suite_files.h) first, then where the dynamic loader looks. Moving the object moves the
// handle; the library is unloaded when the object goes.
class CResourceLibrary {
public:
    CResourceLibrary() = default;
    ~CResourceLibrary();
    CResourceLibrary(CResourceLibrary&& other) noexcept;
    CResourceLibrary& operator=(CResourceLibrary&& other) noexcept;
    CResourceLibrary(const CResourceLibrary&) = delete;
    CResourceLibrary& operator=(const CResourceLibrary&) = delete;

    // Loads the library file named `fileName` ("libqx_schui.so"). False when it cannot be
    // found or lacks the resource interface; Failure() then says which and where it was
    // looked for.
    bool Load(const std::string& fileName = "libqx_schui.so");
    // Why the last Load failed, for an administrator, for example "it was not found: looked
    // for /opt/q/bin/libqx_schui.so, ... and where the dynamic loader looks"; empty after a
    // load that worked.
    const std::string& Failure() const { return FailureText; }
    void Unload();
    bool IsLoaded() const { return Handle != nullptr; }

    // String resource `id`, cut to maxLength - 1 characters as a buffer of maxLength holds
    // it; empty when the library is not loaded or has no such string.
    std::string LoadString(unsigned id, int maxLength = 256) const;

    // The raw handle, for looking up further exported functions.
    void* NativeHandle() const { return Handle; }

private:
    using LoadStringFunction = int (*)(unsigned, char*, int);
    void* Handle = nullptr;
    LoadStringFunction LoadStringEntry = nullptr;
    std::string FailureText;
};

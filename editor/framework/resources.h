#pragma once

#include "resource_library.h"
#include "resource_source.h"

#include <string>

// A resource source read from a resource library loaded by name (the QxSchui_ interface):
// the editor's strings, menus, accelerators, dialog layouts and images. One object for the
// program; loading it gives it to the framework as its source.
class CResources final : public CResourceSource {
public:
    // The program's one library source.
    static CResources& Instance();

    // Loads the library by file name (beside the program first). False when it cannot be
    // loaded or lacks the resource interface.
    bool Load(const std::string& fileName = "libqx_schui.so");
    void Unload();
    bool IsLoaded() const { return Library.IsLoaded(); }

    std::string String(unsigned id) const override;
    const QxSchuiMenuItem* Menu(unsigned id, int& count) const override;
    const QxSchuiAccelerator* Accelerators(unsigned id, int& count) const override;
    const QxSchuiDialog* Dialog(unsigned id) const override;
    QPixmap Image(unsigned kind, unsigned id, int* hotX, int* hotY) const override;

private:
    CResourceLibrary Library;
    using MenuFunction = const QxSchuiMenuItem* (*)(unsigned, int*);
    using AcceleratorFunction = const QxSchuiAccelerator* (*)(unsigned, int*);
    using DialogFunction = const QxSchuiDialog* (*)(unsigned);
    using ImageFunction = const char* const* (*)(unsigned, unsigned, int*, int*);
    MenuFunction MenuEntry = nullptr;
    AcceleratorFunction AcceleratorEntry = nullptr;
    DialogFunction DialogEntry = nullptr;
    ImageFunction ImageEntry = nullptr;
};

/*
 * Binds the resource source to a shared library. Load opens the library, looks up its four
 * QxSchui_ entry points and, only if all four are present, registers this object as the
 * framework's source; Unload undoes both. Every lookup goes through those function pointers and
 * returns empty while they are null.
 */
#include "resources.h"

#include "qx_schui.h"

#include <dlfcn.h>

CResources& CResources::Instance() {
    // Created on first use and kept until the program exits.
    static CResources resources;
    return resources;
}

bool CResources::Load(const std::string& fileName) {
    // Dropping the previous library first means a failed load leaves nothing loaded.
    Unload();
    if (!Library.Load(fileName))
        return false;
    void* handle = Library.NativeHandle();
    MenuEntry = reinterpret_cast<MenuFunction>(dlsym(handle, "QxSchui_LoadMenu"));
    AcceleratorEntry =
        reinterpret_cast<AcceleratorFunction>(dlsym(handle, "QxSchui_LoadAccelerators"));
    DialogEntry = reinterpret_cast<DialogFunction>(dlsym(handle, "QxSchui_LoadDialog"));
    ImageEntry = reinterpret_cast<ImageFunction>(dlsym(handle, "QxSchui_LoadImage"));
    if (MenuEntry == nullptr || AcceleratorEntry == nullptr || DialogEntry == nullptr ||
        ImageEntry == nullptr) {
        Unload();
        return false;
    }
    SetFrameworkResources(this);
    return true;
}

void CResources::Unload() {
    // Deregisters only when this object is the source in use, so a different source set in the
    // meantime stays registered.
    if (&FrameworkResources() == this)
        SetFrameworkResources(nullptr);
    Library.Unload();
    // The pointers lead into the library just unloaded, so they are cleared along with it.
    MenuEntry = nullptr;
    AcceleratorEntry = nullptr;
    DialogEntry = nullptr;
    ImageEntry = nullptr;
}

std::string CResources::String(unsigned id) const {
    return Library.LoadString(id, 4096);
}

const QxSchuiMenuItem* CResources::Menu(unsigned id, int& count) const {
    count = 0;
    return MenuEntry != nullptr ? MenuEntry(id, &count) : nullptr;
}

const QxSchuiAccelerator* CResources::Accelerators(unsigned id, int& count) const {
    count = 0;
    return AcceleratorEntry != nullptr ? AcceleratorEntry(id, &count) : nullptr;
}

const QxSchuiDialog* CResources::Dialog(unsigned id) const {
    return DialogEntry != nullptr ? DialogEntry(id) : nullptr;
}

QPixmap CResources::Image(unsigned kind, unsigned id, int* hotX, int* hotY) const {
    if (ImageEntry == nullptr)
        return {};
    const char* const* xpm = ImageEntry(kind, id, hotX, hotY);
    // The entry point returns the image as XPM text lines, which QPixmap parses.
    return xpm != nullptr ? QPixmap(xpm) : QPixmap();
}

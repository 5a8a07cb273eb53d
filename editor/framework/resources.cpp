#include "resources.h"

#include "qx_schui.h"

#include <dlfcn.h>

CResources& CResources::Instance() {
    static CResources resources;
    return resources;
}

bool CResources::Load(const std::string& fileName) {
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
    return true;
}

void CResources::Unload() {
    Library.Unload();
    MenuEntry = nullptr;
    AcceleratorEntry = nullptr;
    DialogEntry = nullptr;
    ImageEntry = nullptr;
}

std::string CResources::String(unsigned id) const {
    return Library.LoadString(id, 4096);
}

std::vector<std::string> CResources::Lines(unsigned id) const {
    std::string text = String(id);
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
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
    return xpm != nullptr ? QPixmap(xpm) : QPixmap();
}

QPixmap CResources::Bitmap(unsigned id) const {
    return Image(QXSCHUI_BITMAP, id, nullptr, nullptr);
}

QIcon CResources::Icon(unsigned id) const {
    const QPixmap pixmap = Image(QXSCHUI_ICON_IMAGE, id, nullptr, nullptr);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

QCursor CResources::Cursor(unsigned id) const {
    int hotX = 0;
    int hotY = 0;
    const QPixmap pixmap = Image(QXSCHUI_CURSOR, id, &hotX, &hotY);
    return pixmap.isNull() ? QCursor() : QCursor(pixmap, hotX, hotY);
}

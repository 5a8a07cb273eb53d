/*
 * Implements the exported loaders, each a thin wrapper over a table lookup that turns a missing
 * entry into null or zero.
 */
#include "qx_schui.h"

#include "string_table.h"

#include <cstring>

extern "C" int QxSchui_LoadString(unsigned id, char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    // Cleared first, so an unknown id leaves an empty text as well as returning 0.
    buffer[0] = '\0';
    for (const auto& entry : StringTable()) {
        if (entry.Id != id)
            continue;
        const std::size_t length = std::strlen(entry.Text);
        // Keeps room for the NUL: with size 5 and a text of 9 characters, 4 are copied and 4 is
        // returned.
        const std::size_t copied = length < static_cast<std::size_t>(size - 1)
                                       ? length
                                       : static_cast<std::size_t>(size - 1);
        std::memcpy(buffer, entry.Text, copied);
        buffer[copied] = '\0';
        return static_cast<int>(copied);
    }
    return 0;
}

#include "resource_tables.h"

extern "C" const QxSchuiMenuItem* QxSchui_LoadMenu(unsigned id, int* count) {
    const auto menu = FindMenu(id);
    if (count != nullptr)
        *count = static_cast<int>(menu.size());
    return menu.empty() ? nullptr : menu.data();
}

extern "C" const QxSchuiAccelerator* QxSchui_LoadAccelerators(unsigned id, int* count) {
    const auto keys = FindAccelerators(id);
    if (count != nullptr)
        *count = static_cast<int>(keys.size());
    return keys.empty() ? nullptr : keys.data();
}

extern "C" const QxSchuiDialog* QxSchui_LoadDialog(unsigned id) {
    return FindDialog(id);
}

extern "C" const char* const* QxSchui_LoadImage(unsigned kind, unsigned id, int* hotX, int* hotY) {
    const CImageResource* image = FindImage(kind, id);
    if (hotX != nullptr)
        *hotX = image != nullptr ? image->HotX : 0;
    if (hotY != nullptr)
        *hotY = image != nullptr ? image->HotY : 0;
    return image != nullptr ? image->Xpm : nullptr;
}

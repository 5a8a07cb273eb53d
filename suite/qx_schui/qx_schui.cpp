#include "qx_schui.h"

#include "string_table.h"

#include <cstring>

extern "C" int QxSchui_LoadString(unsigned id, char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = '\0';
    for (const auto& entry : StringTable()) {
        if (entry.Id != id)
            continue;
        const std::size_t length = std::strlen(entry.Text);
        const std::size_t copied = length < static_cast<std::size_t>(size - 1)
                                       ? length
                                       : static_cast<std::size_t>(size - 1);
        std::memcpy(buffer, entry.Text, copied);
        buffer[copied] = '\0';
        return static_cast<int>(copied);
    }
    return 0;
}

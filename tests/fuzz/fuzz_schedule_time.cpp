// Feeds arbitrary text to the stored-time parser: it must never crash, and whatever it
// accepts must format back to a text that parses to the same time.
#include "schedule_time.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool zoneSet = [] {
        setenv("TZ", "Europe/Berlin", 1);
        return true;
    }();
    (void)zoneSet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto time = ParseScheduleTime(text)) {
        const auto again = ParseScheduleTime(FormatScheduleTime(*time));
        // A time in the repeated hour of a daylight-saving change may read back as its twin
        // an hour away; any other difference is a fault.
        if (!again || (*again != *time && std::abs(static_cast<long>(*again - *time)) != 3600))
            std::abort();
    }
    return 0;
}

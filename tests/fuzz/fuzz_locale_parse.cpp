// Feeds arbitrary text to the readers of typed dates and times. The first bytes choose the
// separator, the clock and the half of day; the rest is split into a pattern and a text. They
// must never crash; a date they accept is a local midnight in 1970 to 2038, and a time is on
// 29 December 1988.
#include "local_time.h"
#include "locale_parse.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool zoneSet = [] {
        setenv("TZ", "Europe/London", 1);
        return true;
    }();
    (void)zoneSet;
    if (size < 2)
        return 0;
    const char separator = static_cast<char>(data[0]);
    const bool am = (data[1] & 1) != 0;
    const bool twentyFour = (data[1] & 2) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const auto cut = rest.find('\n');
    const std::string_view pattern = rest.substr(0, cut);
    const std::string_view text = cut == std::string_view::npos ? rest : rest.substr(cut + 1);

    if (const auto date = ParseLocaleDate(text, pattern, separator)) {
        const auto fields = BreakLocalTime(*date);
        if (!fields || fields->Year < 1970 || fields->Year > 2038)
            std::abort();
    }
    if (const auto time = ParseLocaleTime(text, separator, am, twentyFour)) {
        const auto fields = BreakLocalTime(*time);
        if (!fields || fields->Year != 1988 || fields->Month != 12 || fields->Day != 29)
            std::abort();
    }
    return 0;
}

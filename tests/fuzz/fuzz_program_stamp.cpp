// Arbitrary program files for the stamp region search and the digest of their loaded image,
// and arbitrary texts for the system log record and the service unit, which must stay one
// line per record and refuse what could forge a unit line.

#include "program_digest.h"
#include "service_units.h"
#include "syslog_client.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (const auto offset = FindStampRegion(input, "fuzz!stamp.mark!")) {
        if (*offset + kStampRegionLength > input.size())
            std::abort();
        (void)StampDigest(input, *offset);
    }
    // The loaded image of arbitrary ELF headers, with the region anywhere, even past the end.
    if (size >= 2)
        (void)StampDigest(input, static_cast<std::size_t>(data[0]) << data[1] % 24);

    const std::string record =
        FormatSyslogRecord(kSyslogFacilityDaemon, SyslogSeverity::Warning, "Quorvex", 1, 0, input);
    for (const char c : record)
        if (c == '\n' || c == '\r' || c == '\0')
            std::abort();

    CServiceUnitDescription description{
        "Quorvex Scheduler", std::string(input),          {"QX_WINDIR=" + std::string(input)},
        "multi-user.target", "man:" + std::string(input), {std::string(input)}};
    const std::string unit = ServiceUnitText(description);
    if (!unit.empty()) {
        // Exactly the lines the unit is made of: a path can add none.
        std::size_t lines = 0;
        for (const char c : unit)
            lines += c == '\n';
        if (lines != 18)
            std::abort();
    }
    return 0;
}

// A scan event's scanner switches come from the schedule file, where anyone who can write it
// may have put any bytes. Checks: reading any line and building it again gives a line that
// reads back to itself, and every quoted value the page writes reaches the scanner as one
// word holding exactly that value.

#include "process_start.h"
#include "scan_command_line.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void CheckValueArrives(const std::string& value) {
    if (value.empty())
        return;
    CScanOptions only;
    only.Beep = false;
    only.Messages = true;
    only.Reporting = true;
    only.ReportLocation = value;
    const auto words = SplitCommandLine(FormatScanCommandLine(only, true));
    if (!words || words->size() != 1 || (*words)[0] != "/REPORT=" + value)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    CScanOptions options;
    ParseScanCommandLine(input, options);
    const std::string line = FormatScanCommandLine(options, true);
    CScanOptions again;
    ParseScanCommandLine(line, again);
    if (FormatScanCommandLine(again, true) != line)
        std::abort();

    CheckValueArrives(options.ReportLocation);
    CheckValueArrives(options.Destination);
    CheckValueArrives(options.MessageText);
    return 0;
}

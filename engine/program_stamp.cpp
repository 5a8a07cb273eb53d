#include "program_stamp.h"

#include <cstdio>

// The region itself, in writable data so that the compiler cannot fold its contents into the
// code: the build patches the file after linking, and reads must see the patched bytes.
extern "C" {
__attribute__((used, aligned(16))) volatile char QxProgramStampRegion[kStampRegionLength] =
    QX_PROGRAM_STAMP_MARKER;
}

std::string ProgramStampMarker() {
    std::string marker(kStampMarkerLength, '\0');
    for (std::size_t i = 0; i < kStampMarkerLength; ++i)
        marker[i] = QxProgramStampRegion[i];
    return marker;
}

std::string ToolkitVersionText(std::uint8_t major, std::uint8_t minor) {
    char text[16];
    std::snprintf(text, sizeof text, "%1d.%02d", major, minor);
    return text;
}

CSelfTestResult SelfTestProgramFile(const std::string& path) {
    return CheckProgramFile(path, ProgramStampMarker());
}

// The build's step after linking a program that carries a stamp region: writes the toolkit
// version and the digest of the file into the region, so the program's self-test can check
// its own file at start.
//
//   stamp_program <program file> <major> <minor>

#include "program_digest.h"
#include "program_stamp.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <program file> <major> <minor>\n", argv[0]);
        return 2;
    }
    const long major = std::strtol(argv[2], nullptr, 10);
    const long minor = std::strtol(argv[3], nullptr, 10);
    if (major < 0 || major > 255 || minor < 0 || minor > 255) {
        std::fprintf(stderr, "%s: version numbers must be 0 to 255\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!StampProgramFile(argv[1], QX_PROGRAM_STAMP_MARKER, static_cast<std::uint8_t>(major),
                          static_cast<std::uint8_t>(minor), error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    return 0;
}

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The program file's own check. The build stamps every program that carries a stamp region:
// a block of fixed layout, found in the file by the marker at its start, into which the
// build writes the toolkit version and the SHA-256 digest of what the loader maps of the file
// (its loaded image, below) as it is with the digest bytes zero. At start the program hashes
// its own file the same way and compares: any change of what runs (a flipped byte of code or
// data, a patch, a truncation) fails, while stripping symbols and debugging information, which
// leaves the loaded image as it is, passes.

using CSha256Digest = std::array<std::uint8_t, 32>;

// SHA-256, fed in pieces.
class CSha256 {
public:
    CSha256();
    void Update(const void* data, std::size_t length);
    CSha256Digest Finish();

private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> State;
    std::array<std::uint8_t, 64> Buffer{};
    std::size_t Buffered = 0;
    std::uint64_t TotalLength = 0;
};

CSha256Digest Sha256(std::string_view data);
std::string DigestHex(const CSha256Digest& digest);

// Layout of a stamp region: the 16-byte marker, the version (major, minor), reserved bytes
// (zero), then the digest.
inline constexpr std::size_t kStampMarkerLength = 16;
inline constexpr std::size_t kStampMajorOffset = 16;
inline constexpr std::size_t kStampMinorOffset = 17;
inline constexpr std::size_t kStampDigestOffset = 32;
inline constexpr std::size_t kStampRegionLength = 64;

// What a stamped file carries.
struct CProgramStamp {
    std::uint8_t Major = 0;
    std::uint8_t Minor = 0;
    CSha256Digest Digest{};
};

// The offset of the one stamp region marked by `marker` in `file`; empty when there is none,
// when the marker occurs more than once (the build must not guess which is the region), or
// when the region would run past the end.
std::optional<std::size_t> FindStampRegion(std::string_view file, std::string_view marker);

// The digest of the loaded image of `file`, an ELF program of this machine: its ELF header
// without the section-header fields (stripping moves and shortens the section table), its
// program headers and the file bytes of every loadable segment, in the order the program
// headers list them, taken with the digest bytes of the region at `offset` as zero. Empty when
// `file` is no such program, a segment runs past its end, or the region does not lie whole in
// a loadable segment (it would not be protected).
std::optional<CSha256Digest> StampDigest(std::string_view file, std::size_t offset);

// Writes version and digest into the region of the program file at `path` (the build's
// step). False, with `error` saying why, when the file cannot be read or written or holds no
// single region.
bool StampProgramFile(const std::string& path, std::string_view marker, std::uint8_t major,
                      std::uint8_t minor, std::string& error);

// Result of the self-test of a program file.
struct CSelfTestResult {
    bool Passed = false;
    CProgramStamp Stamp; // as read from the file, also when the check failed
};

// Reads the program file at `path` and checks its stamp: a region, a digest that is not all
// zero (an unstamped program fails) and equal to the digest of the file's loaded image.
CSelfTestResult CheckProgramFile(const std::string& path, std::string_view marker);

// The whole content of a file; empty when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

/*
 * Stamps a program file with a version and a SHA-256 digest of its own loaded image, and checks
 * such a stamp later. The stamp region is found by a marker that must appear exactly once.
 * StampProgramFile writes the major and minor numbers into it and clears the gap before the
 * digest. It then hashes the file with StampDigest and writes the region back in place.
 * StampDigest hashes only the ELF header, the program headers and the PT_LOAD segments, with the
 * digest bytes and the header's section fields taken as zero, so the digest does not change when
 * the file is stripped or when the digest is written into it.
 */
#include "program_digest.h"

#include "file_replace.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be between 1 and 31, because an n of 0 would shift by 32; every call here passes a
// constant in that range.
constexpr std::uint32_t RotateRight(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

} // namespace

CSha256::CSha256()
    : State{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Runs one 64-byte block into State: the first sixteen words are read big-endian, the other words
// are expanded from them, and 64 rounds mix them before the results are added back to State.
void CSha256::Block(const std::uint8_t* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 |
               static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
               static_cast<std::uint32_t>(block[4 * i + 2]) << 8 |
               static_cast<std::uint32_t>(block[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 =
            RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 =
            RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
    std::uint32_t e = State[4], f = State[5], g = State[6], h = State[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + kRoundConstants[i] + w[i];
        const std::uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    State[0] += a;
    State[1] += b;
    State[2] += c;
    State[3] += d;
    State[4] += e;
    State[5] += f;
    State[6] += g;
    State[7] += h;
}

// Whole blocks are hashed straight from the input while nothing is buffered; otherwise Buffer is
// filled up to 64 bytes. Example: with Buffered 10 and length 100, 54 bytes complete the buffer,
// which is hashed, and the 46 bytes left stay buffered.
void CSha256::Update(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    TotalLength += length;
    while (length > 0) {
        if (Buffered == 0 && length >= 64) {
            Block(bytes);
            bytes += 64;
            length -= 64;
            continue;
        }
        const std::size_t take = std::min(length, 64 - Buffered);
        std::memcpy(Buffer.data() + Buffered, bytes, take);
        Buffered += take;
        bytes += take;
        length -= take;
        if (Buffered == 64) {
            Block(Buffer.data());
            Buffered = 0;
        }
    }
}

CSha256Digest CSha256::Finish() {
    // TotalLength is read before the padding is fed, because each Update below also adds to it.
    const std::uint64_t bits = TotalLength * 8;
    const std::uint8_t pad = 0x80;
    Update(&pad, 1);
    const std::uint8_t zero = 0;
    // Adds zero bytes until 56 are buffered, which leaves room for the eight length bytes. With 60
    // buffered after the pad byte, this crosses a block: at 64 the block is hashed, the buffer
    // drops to 0, and the zeros go on to 56.
    while (Buffered != 56)
        Update(&zero, 1);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Update(length, 8);
    CSha256Digest digest{};
    // Each State word is written big-endian, which gives the 32 digest bytes.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[static_cast<std::size_t>(4 * i + j)] =
                static_cast<std::uint8_t>(State[static_cast<std::size_t>(i)] >> (24 - 8 * j));
    return digest;
}

CSha256Digest Sha256(std::string_view data) {
    CSha256 hash;
    hash.Update(data.data(), data.size());
    return hash.Finish();
}

// Gives two lowercase hex characters per byte, high nibble first, so a digest becomes 64
// characters.
std::string DigestHex(const CSha256Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 15]);
    }
    return text;
}

// Returns the marker's offset only when the marker has the fixed length, occurs exactly once and
// leaves room for a whole region after it. The second search starts one byte later, so an
// overlapping occurrence also counts as a second one.
std::optional<std::size_t> FindStampRegion(std::string_view file, std::string_view marker) {
    if (marker.size() != kStampMarkerLength)
        return std::nullopt;
    const std::size_t first = file.find(marker);
    if (first == std::string_view::npos || file.size() - first < kStampRegionLength)
        return std::nullopt;
    if (file.find(marker, first + 1) != std::string_view::npos)
        return std::nullopt;
    return first;
}

namespace {

// Checks the offset first and then compares the length with fileSize - offset, so that offset +
// length is never computed and cannot overflow.
bool WithinFile(std::uint64_t offset, std::uint64_t length, std::uint64_t fileSize) {
    return offset <= fileSize && length <= fileSize - offset;
}

// The parts of an ELF program that the loader maps, as file ranges.
struct CLoadedImage {
    ElfW(Ehdr) Header{};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Segments; // offset, length
};

// Accepts only an ELF file of this process's word size and byte order whose program header table
// lies inside the file. It must also have at least one PT_LOAD segment, and the file bytes of each
// such segment must lie inside the file.
std::optional<CLoadedImage> ReadLoadedImage(std::string_view file) {
    CLoadedImage image;
    if (file.size() < sizeof image.Header)
        return std::nullopt;
    std::memcpy(&image.Header, file.data(), sizeof image.Header);
    const ElfW(Ehdr)& header = image.Header;
    const bool native =
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
        header.e_ident[EI_DATA] ==
            (std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB);
    if (!native || header.e_phnum == 0 || header.e_phentsize != sizeof(ElfW(Phdr)) ||
        !WithinFile(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)),
                    file.size()))
        return std::nullopt;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        std::memcpy(&segment, file.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type != PT_LOAD)
            continue;
        if (!WithinFile(segment.p_offset, segment.p_filesz, file.size()))
            return std::nullopt;
        image.Segments.emplace_back(segment.p_offset, segment.p_filesz);
    }
    if (image.Segments.empty())
        return std::nullopt;
    return image;
}

} // namespace

// The whole region must lie in the file bytes of one loaded segment, so that the stamp is among
// the bytes hashed. digestAt is the file offset of the 32 digest bytes.
std::optional<CSha256Digest> StampDigest(std::string_view file, std::size_t offset) {
    const std::optional<CLoadedImage> image = ReadLoadedImage(file);
    if (!image)
        return std::nullopt;
    const std::uint64_t digestAt = offset + kStampDigestOffset;
    const auto holdsRegion = [&](const std::pair<std::uint64_t, std::uint64_t>& segment) {
        return offset >= segment.first &&
               WithinFile(offset - segment.first, kStampRegionLength, segment.second);
    };
    if (std::none_of(image->Segments.begin(), image->Segments.end(), holdsRegion))
        return std::nullopt;

    // Hashes file bytes [begin, end) as the digest sees them: the digest bytes as zero, and
    // the section-header fields of the ELF header as zero, since stripping rewrites them.
    ElfW(Ehdr) header = image->Header;
    header.e_shoff = 0;
    header.e_shentsize = 0;
    header.e_shnum = 0;
    header.e_shstrndx = 0;
    const auto* headerBytes = reinterpret_cast<const char*>(&header);
    CSha256 hash;
    // Feeds [begin, end) with the part that overlaps the digest replaced by zeros. Clamping makes
    // that part empty when the digest lies outside the range. Example: for 0..100 with digestAt
    // 200, zeroBegin and zeroEnd are both 100, so all 100 bytes are fed and no zeros.
    const auto hashRange = [&](std::uint64_t begin, std::uint64_t end) {
        const std::uint64_t zeroBegin = std::clamp<std::uint64_t>(digestAt, begin, end);
        const std::uint64_t zeroEnd = std::clamp<std::uint64_t>(digestAt + 32, begin, end);
        const auto feed = [&](std::uint64_t from, std::uint64_t to) {
            // Bytes of the ELF header come from the copy with its section fields cleared.
            if (from < sizeof header && from < to) {
                const std::uint64_t headerEnd = std::min<std::uint64_t>(to, sizeof header);
                hash.Update(headerBytes + from, headerEnd - from);
                from = headerEnd;
            }
            if (from < to)
                hash.Update(file.data() + from, to - from);
        };
        feed(begin, zeroBegin);
        static constexpr std::uint8_t kZeros[32] = {};
        hash.Update(kZeros, zeroEnd - zeroBegin);
        feed(zeroEnd, end);
    };
    // Each range is hashed in full, so bytes that belong to several ranges are fed once per range;
    // a first segment that starts at offset 0 is an example.
    hashRange(0, sizeof header);
    hashRange(header.e_phoff, header.e_phoff + std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)));
    for (const auto& [segmentOffset, length] : image->Segments)
        hashRange(segmentOffset, segmentOffset + length);
    return hash.Finish();
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    const bool read = ReadAll(fd, content);
    // errno is saved before close, since close may change it.
    const int readError = errno;
    close(fd);
    if (!read) {
        errno = readError; // the caller says why
        return std::nullopt;
    }
    return content;
}

bool StampProgramFile(const std::string& path, std::string_view marker, std::uint8_t major,
                      std::uint8_t minor, std::string& error) {
    std::optional<std::string> file = ReadWholeFile(path);
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::optional<std::size_t> offset = FindStampRegion(*file, marker);
    if (!offset) {
        error = path + " holds no single stamp region";
        return false;
    }
    // The edits go into the copy in memory; the file itself changes only through the pwrite below.
    char* region = file->data() + *offset;
    region[kStampMajorOffset] = static_cast<char>(major);
    region[kStampMinorOffset] = static_cast<char>(minor);
    // Clears only the bytes between the minor byte and the digest. An old digest can stay in
    // place, because StampDigest hashes those bytes as zero anyway.
    std::memset(region + kStampMinorOffset + 1, 0, kStampDigestOffset - kStampMinorOffset - 1);
    const std::optional<CSha256Digest> digest = StampDigest(*file, *offset);
    if (!digest) {
        error = path + " is no program of this machine whose loaded image holds the stamp region";
        return false;
    }
    std::memcpy(region + kStampDigestOffset, digest->data(), digest->size());
    // Rewrite in place: the region keeps its place and the file its size, mode and owner.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    // Writes back only the region, at its own offset. A short write counts as a failure, and fsync
    // must succeed before true is returned.
    if (fd < 0 ||
        pwrite(fd, region, kStampRegionLength, static_cast<off_t>(*offset)) !=
            static_cast<ssize_t>(kStampRegionLength) ||
        fsync(fd) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    close(fd);
    return true;
}

// Returns the default result when the file cannot be read or holds no single region. Otherwise it
// reports the stamp it read. The check passes only when the stored digest is not all zero and
// equals the digest recomputed over the file as it is now.
CSelfTestResult CheckProgramFile(const std::string& path, std::string_view marker) {
    CSelfTestResult result;
    const std::optional<std::string> file = ReadWholeFile(path);
    if (!file)
        return result;
    const std::optional<std::size_t> offset = FindStampRegion(*file, marker);
    if (!offset)
        return result;
    const char* region = file->data() + *offset;
    result.Stamp.Major = static_cast<std::uint8_t>(region[kStampMajorOffset]);
    result.Stamp.Minor = static_cast<std::uint8_t>(region[kStampMinorOffset]);
    std::memcpy(result.Stamp.Digest.data(), region + kStampDigestOffset, 32);
    const bool stamped = result.Stamp.Digest != CSha256Digest{};
    result.Passed = stamped && StampDigest(*file, *offset) == result.Stamp.Digest;
    return result;
}

/*
 * Tests the SHA-256 helpers, the search for a single marked stamp region, and stamping and
 * checking a synthetic ELF program file. The program test builds an image with qx_test::ElfImage,
 * stamps it with StampProgramFile, then writes one altered copy at a time over the same path.
 * CheckProgramFile must fail when loaded bytes, the stamp or the program header change, and pass
 * when only unloaded bytes, trailing bytes or the section table's place change.
 */
#include "program_digest.h"

#include "elf_image.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The marker is 16 characters long, which is why the region test pads it with kStampRegionLength -
// 16 zero bytes to make one full region.
constexpr const char* kMarker = "test!stamp.mark!";

void WriteFile(const std::string& path, const std::string& content) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next call reads it; a failed open goes unreported.
    std::ofstream(path, std::ios::binary) << content;
}

// A stand-in program file: a loaded segment of some bytes, an unstamped region and more
// bytes, then bytes the loader does not map.
constexpr std::size_t kCodeLength = 1000;
// The unloaded tail is the last kUnloadedLength bytes of the file, so the program test finds where
// unmapped bytes start as file size minus 500.
constexpr std::size_t kUnloadedLength = 500;

// The loaded contents are 1000 'a' bytes, then the marker zero-padded to kStampRegionLength, then
// 3000 'z' bytes, so the region lies inside the loaded segment and away from its edges.
std::string ProgramImage() {
    std::string region(kMarker);
    region.resize(kStampRegionLength, '\0');
    return qx_test::ElfImage(std::string(kCodeLength, 'a') + region + std::string(3000, 'z'),
                             std::string(kUnloadedLength, 's'));
}

} // namespace

TEST(Sha256, KnownVectors) {
    const struct {
        std::string Input;
        const char* Hex;
    } kCases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The message prints only the input's size because one input is a million bytes long.
    for (const auto& c : kCases)
        EXPECT_EQ(DigestHex(Sha256(c.Input)), c.Hex) << c.Input.size() << " bytes";
}

TEST(Sha256, PiecesGiveTheSameDigestAsTheWhole) {
    const std::string text(777, 'q');
    // The cuts give an empty first piece (0) and splits just before, on and just after the 64-byte
    // block edge, so buffered bytes must carry across Update calls.
    for (const std::size_t cut : {0, 1, 55, 56, 63, 64, 65, 500}) {
        CSha256 hash;
        hash.Update(text.data(), cut);
        hash.Update(text.data() + cut, text.size() - cut);
        EXPECT_EQ(hash.Finish(), Sha256(text)) << "cut at " << cut;
    }
}

TEST(FindStampRegion, OnlyOneCompleteRegionIsAccepted) {
    const std::string region = std::string(kMarker) + std::string(kStampRegionLength - 16, '\0');
    const struct {
        std::string File;
        std::optional<std::size_t> Expected;
    } kCases[] = {
        {"xx" + region + "yy", 2},
        {"no marker at all", std::nullopt},
        {"xx" + region + region, std::nullopt},                // twice: no guessing
        {"xx" + std::string(kMarker) + "short", std::nullopt}, // runs past the end
    };
    for (const auto& c : kCases)
        EXPECT_EQ(FindStampRegion(c.File, kMarker), c.Expected) << c.File.size();
    // A marker that does not occur in the text yields no region even when a full region is
    // present.
    EXPECT_EQ(FindStampRegion("xx" + region, "short"), std::nullopt);
}

TEST(ProgramStamp, StampedFilePassesAndAnyChangeOfTheLoadedImageFails) {
    const qx_test::CTempDirectory work;
    const std::string dir = work.Path.string();
    const std::string path = dir + "/program";
    WriteFile(path, ProgramImage());

    // Before stamping, the region holds only the marker and zeros, and the check must reject it.
    EXPECT_FALSE(CheckProgramFile(path, kMarker).Passed) << "an unstamped file fails";

    std::string error;
    // The stamp carries version 1.7, which the check reads back as Major 1 and Minor 7.
    ASSERT_TRUE(StampProgramFile(path, kMarker, 1, 7, error)) << error;
    const CSelfTestResult stamped = CheckProgramFile(path, kMarker);
    EXPECT_TRUE(stamped.Passed);
    EXPECT_EQ(stamped.Stamp.Major, 1);
    EXPECT_EQ(stamped.Stamp.Minor, 7);
    EXPECT_EQ(ReadWholeFile(path)->size(), ProgramImage().size()) << "stamping keeps the size";

    const std::string good = *ReadWholeFile(path);
    // Offsets are taken from the stamped file so each altered copy below changes exactly one
    // chosen byte.
    const std::size_t region = *FindStampRegion(good, kMarker);
    const std::size_t unloaded = good.size() - kUnloadedLength;
    std::string sectionsMoved = good;
    // These two edits change only where the ELF header says the section table is, which the check
    // is expected to ignore.
    sectionsMoved[offsetof(ElfW(Ehdr), e_shoff)] ^= 0x10;
    sectionsMoved[offsetof(ElfW(Ehdr), e_shnum)] = 7;
    std::string segmentShortened = good;
    // This flips a bit of p_filesz in the program header stored right after the ELF header, which
    // shortens or lengthens a loaded segment.
    segmentShortened[sizeof(ElfW(Ehdr)) + offsetof(ElfW(Phdr), p_filesz)] ^= 1;
    const struct {
        const char* What;
        std::string File;
        bool Passes;
    } kCases[] = {
        {"a byte before the region", std::string(good).replace(region - 10, 1, "b"), false},
        {"a byte after the region", std::string(good).replace(unloaded - 1, 1, "y"), false},
        {"the version", std::string(good).replace(region + kStampMinorOffset, 1, "\x08"), false},
        {"the program header", segmentShortened, false},
        {"truncated into the loaded segment", good.substr(0, unloaded - 1), false},
        {"no ELF file",
         "\x7f"
         "ELG" +
             good.substr(4),
         false},
        // What stripping changes: the unloaded bytes and the section table's place.
        {"unloaded bytes changed", std::string(good).replace(unloaded, 3, "dbg"), true},
        {"unloaded bytes removed", good.substr(0, unloaded), true},
        {"bytes appended", good + "!", true},
        {"section table moved", sectionsMoved, true},
    };
    // Each variant overwrites the same path, so every check reads exactly one altered copy.
    for (const auto& c : kCases) {
        WriteFile(path, c.File);
        EXPECT_EQ(CheckProgramFile(path, kMarker).Passed, c.Passes) << c.What;
    }
    EXPECT_FALSE(CheckProgramFile(dir + "/missing", kMarker).Passed);
    EXPECT_FALSE(StampProgramFile(dir + "/missing", kMarker, 1, 7, error));

    // A region outside every loaded segment would not be protected: no stamp.
    std::string outside(kMarker);
    outside.resize(kStampRegionLength, '\0');
    // Here the loaded segment holds only 100 bytes and the marked region sits in the unloaded
    // tail, so stamping must refuse with an error naming the loaded image.
    WriteFile(path, qx_test::ElfImage(std::string(100, 'a'), outside));
    EXPECT_FALSE(StampProgramFile(path, kMarker, 1, 7, error));
    EXPECT_NE(error.find("loaded image"), std::string::npos) << error;
    unlink(path.c_str());
    rmdir(dir.c_str());
}

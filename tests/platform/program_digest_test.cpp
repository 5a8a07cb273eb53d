#include "program_digest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kMarker = "test!stamp.mark!";

std::string TempDir() {
    char pattern[] = "/tmp/qx_digest_XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A stand-in program file: some bytes, an unstamped region, more bytes.
std::string ProgramImage() {
    std::string region(kMarker);
    region.resize(kStampRegionLength, '\0');
    return std::string(1000, 'a') + region + std::string(3000, 'z');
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
    for (const auto& c : kCases)
        EXPECT_EQ(DigestHex(Sha256(c.Input)), c.Hex) << c.Input.size() << " bytes";
}

TEST(Sha256, PiecesGiveTheSameDigestAsTheWhole) {
    const std::string text(777, 'q');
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
    EXPECT_EQ(FindStampRegion("xx" + region, "short"), std::nullopt);
}

TEST(ProgramStamp, StampedFilePassesAndAnyChangeOutsideTheDigestFails) {
    const std::string dir = TempDir();
    const std::string path = dir + "/program";
    WriteFile(path, ProgramImage());

    EXPECT_FALSE(CheckProgramFile(path, kMarker).Passed) << "an unstamped file fails";

    std::string error;
    ASSERT_TRUE(StampProgramFile(path, kMarker, 1, 7, error)) << error;
    const CSelfTestResult stamped = CheckProgramFile(path, kMarker);
    EXPECT_TRUE(stamped.Passed);
    EXPECT_EQ(stamped.Stamp.Major, 1);
    EXPECT_EQ(stamped.Stamp.Minor, 7);
    EXPECT_EQ(ReadWholeFile(path)->size(), ProgramImage().size()) << "stamping keeps the size";

    const std::string good = *ReadWholeFile(path);
    const struct {
        const char* What;
        std::string File;
    } kAltered[] = {
        {"a byte before the region", std::string(good).replace(10, 1, "b")},
        {"a byte after the region", std::string(good).replace(good.size() - 1, 1, "y")},
        {"the version", std::string(good).replace(1000 + kStampMinorOffset, 1, "\x08")},
        {"truncated", good.substr(0, good.size() - 1)},
        {"appended", good + "!"},
    };
    for (const auto& c : kAltered) {
        WriteFile(path, c.File);
        EXPECT_FALSE(CheckProgramFile(path, kMarker).Passed) << c.What;
    }
    EXPECT_FALSE(CheckProgramFile(dir + "/missing", kMarker).Passed);
    EXPECT_FALSE(StampProgramFile(dir + "/missing", kMarker, 1, 7, error));
    unlink(path.c_str());
    rmdir(dir.c_str());
}

/*
 * Loads a whole WAV file, accepts only a plain 44-byte header, and builds the samples from
 * little-endian byte pairs.
 */
#include "support/wav_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/run_airbrawl.h"

namespace test {

namespace {

// The top byte is cast first because shifting 0x80 by 24 would overflow a signed int.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

Wav ReadWav(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    Wav wav;
    // The size is tested first, keeping the header reads in bounds; a file with another chunk
    // before "data" is refused.
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVEfmt ", 8) != 0 ||
        std::memcmp(&bytes[36], "data", 4) != 0 || Get16(&bytes[20]) != 1 || Get16(&bytes[34]) != 16) {
        ADD_FAILURE() << "no 16-bit PCM WAV at " << path;
        return wav;
    }
    wav.channels = Get16(&bytes[22]);
    wav.rate = static_cast<int>(Get32(&bytes[24]));
    uint32_t dataBytes = Get32(&bytes[40]);
    EXPECT_EQ(dataBytes, bytes.size() - 44) << "the header counts the samples written";
    EXPECT_EQ(Get32(&bytes[4]), 36 + dataBytes);
    wav.samples.resize(dataBytes / 2);
    for (size_t i = 0; i < wav.samples.size(); i++) wav.samples[i] = static_cast<int16_t>(Get16(&bytes[44 + 2 * i]));
    return wav;
}

}  // namespace test

#pragma once
// WAV files as the program writes them, read back for the tests.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace test {

struct Wav {
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples;
};

// A 16-bit PCM WAV whose header counts what it holds; fails the test when it is not one.
Wav ReadWav(const std::filesystem::path& path);

}  // namespace test

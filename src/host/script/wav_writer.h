#pragma once
// A 16-bit PCM WAV file, its sizes filled in when it is closed.
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace host {

class WavWriter {
public:
    bool Open(const std::filesystem::path& path, int rate, int channels);
    void Write(const int16_t* samples, size_t frames);
    ~WavWriter();

private:
    void WriteHeader();
    FILE* file_ = nullptr;
    int rate_ = 0;
    int channels_ = 1;
    uint64_t frames_ = 0;
};

}  // namespace host

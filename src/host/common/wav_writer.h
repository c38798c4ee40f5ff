#pragma once
// A 16-bit PCM WAV file: made when the program starts, so that a name that
// cannot be written is known before the first frame; its format given when
// the music first plays; its sizes filled in when it is finished. A WAV's
// sizes are 32-bit: at 4 GiB the file is finished there and says so.
#include <cstdint>
#include <filesystem>
#include <string>

#include "host/common/output_file.h"

namespace host {

// The most sample bytes a WAV's 32-bit sizes can count, beside its 36 bytes of header.
constexpr uint64_t kWavLargestDataBytes = 0xFFFFFFFFull - 36;

class WavWriter {
public:
    explicit WavWriter(uint64_t largestDataBytes = kWavLargestDataBytes) : largestDataBytes_(largestDataBytes) {}
    bool Open(const std::filesystem::path& path, std::string& error);
    // The format of every sample to come; only the first call counts.
    void Start(int rate, int channels);
    bool started() const { return rate_ != 0; }
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    void Write(const int16_t* samples, size_t frames);
    // Why the file holds less than the music, once it does: a failed write, or the 4 GiB limit.
    const std::string& trouble() const { return trouble_; }
    // The header completed and the file given its name; a file never started holds no samples.
    bool Finish(std::string& error);

private:
    bool WriteHeader();

    OutputFile file_;
    uint64_t largestDataBytes_;
    int rate_ = 0;
    int channels_ = 1;
    uint64_t dataBytes_ = 0;
    bool full_ = false;
    bool finished_ = true;  // until opened: nothing to finish
    std::string trouble_;
};

}  // namespace host

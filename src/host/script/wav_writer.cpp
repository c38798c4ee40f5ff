/*
 * Writes 16-bit samples to a stdio file behind a 44-byte header. Open writes the header with zero
 * sizes to hold its place, Write appends samples and counts frames, and the destructor rewrites
 * the header with the final sizes before closing. When Open fails, file_ is null, and both Write
 * and the destructor do nothing.
 */
#include "host/script/wav_writer.h"

#include <cstring>

namespace host {

namespace {

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) { p[0] = v & 0xFF, p[1] = v >> 8; }

}  // namespace

bool WavWriter::Open(const std::filesystem::path& path, int rate, int channels) {
    file_ = std::fopen(path.c_str(), "wb");
    rate_ = rate, channels_ = channels, frames_ = 0;
    if (file_) WriteHeader();
    return file_ != nullptr;
}

void WavWriter::WriteHeader() {
    uint8_t header[44];
    // Two bytes a sample: 1000 stereo frames make 4000 here, and 4036 in the RIFF size below.
    uint32_t dataBytes = static_cast<uint32_t>(frames_ * channels_ * 2);
    std::memcpy(header, "RIFF", 4);
    Put32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    Put16(header + 20, 1);  // PCM
    Put16(header + 22, static_cast<uint16_t>(channels_));
    Put32(header + 24, static_cast<uint32_t>(rate_));
    Put32(header + 28, static_cast<uint32_t>(rate_ * channels_ * 2));
    Put16(header + 32, static_cast<uint16_t>(channels_ * 2));
    Put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, dataBytes);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, file_);
    // Back to the end, so that the samples written after Open's header follow it at byte 44.
    std::fseek(file_, 0, SEEK_END);
}

void WavWriter::Write(const int16_t* samples, size_t frames) {
    if (!file_) return;
    for (size_t i = 0; i < frames * channels_; i++) {
        uint8_t bytes[2];
        Put16(bytes, static_cast<uint16_t>(samples[i]));
        std::fwrite(bytes, 1, 2, file_);
    }
    frames_ += frames;
}

WavWriter::~WavWriter() {
    if (!file_) return;
    WriteHeader();
    std::fclose(file_);
}

}  // namespace host

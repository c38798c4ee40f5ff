/*
 * Writes 16-bit samples behind a header whose sizes are known only at the end. Open reserves the
 * header's room with zeros, Start fixes the format, Write appends and counts bytes, and Finish
 * puts the real header over the reserved room before committing the file. Samples given before
 * Start are dropped, and once trouble_ is set Write adds nothing more.
 */
#include "host/common/wav_writer.h"

#include <cstring>
#include <vector>

namespace host {

namespace {

constexpr int kHeaderBytes = 44;
constexpr int kEmptyWavRate = 22000;  // a file with no samples still names a rate in its header
constexpr int kSampleBytes = 2;

// Written a byte at a time, so the low byte comes first on every machine: 44100, 0xAC44, becomes
// 44 AC 00 00.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}

}  // namespace

bool WavWriter::Open(const std::filesystem::path& path, std::string& error) {
    finished_ = false;
    if (!file_.Open(path, OutputFile::Replace::RegularFile, error)) return false;
    uint8_t room[kHeaderBytes] = {};
    if (file_.Write(room, sizeof room)) return true;
    error = file_.error();
    return false;
}

void WavWriter::Start(int rate, int channels) {
    if (started()) return;
    rate_ = rate;
    channels_ = channels;
}

bool WavWriter::WriteHeader() {
    uint8_t header[kHeaderBytes];
    uint32_t dataBytes = static_cast<uint32_t>(dataBytes_);
    std::memcpy(header, "RIFF", 4);
    // This size leaves out the 8 bytes up to its own end, so it counts the other 36 of the header
    // and the samples.
    Put32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    Put16(header + 20, 1);  // PCM
    Put16(header + 22, static_cast<uint16_t>(channels_));
    Put32(header + 24, static_cast<uint32_t>(rate_));
    Put32(header + 28, static_cast<uint32_t>(rate_ * channels_ * kSampleBytes));
    Put16(header + 32, static_cast<uint16_t>(channels_ * kSampleBytes));
    Put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, dataBytes);
    return file_.WriteAt(0, header, sizeof header);
}

void WavWriter::Write(const int16_t* samples, size_t frames) {
    if (!started() || full_ || !trouble_.empty()) return;
    uint64_t frameBytes = static_cast<uint64_t>(channels_) * kSampleBytes;
    // Counted in whole frames, so that the cut never splits one: with 10 bytes left and 4-byte
    // stereo frames, 2 more fit. Those are still written below, although trouble_ is set first.
    uint64_t room = (largestDataBytes_ - dataBytes_) / frameBytes;
    if (frames > room) {
        frames = static_cast<size_t>(room);
        full_ = true;
        trouble_ =
            file_.path().string() + ": a WAV file holds at most 4 GiB of samples; the music after that is not in it";
    }
    std::vector<uint8_t> bytes(frames * frameBytes);
    for (size_t i = 0; i < frames * channels_; i++) Put16(&bytes[i * kSampleBytes], static_cast<uint16_t>(samples[i]));
    if (file_.Write(bytes.data(), bytes.size())) {
        dataBytes_ += bytes.size();
    } else {
        trouble_ = file_.error();
    }
}

bool WavWriter::Finish(std::string& error) {
    if (finished_) return true;
    finished_ = true;
    // The header takes its rate and channels from the fields, so they must be set before it is
    // written.
    if (!started()) Start(kEmptyWavRate, 1);
    WriteHeader();
    return file_.Commit(error);
}

}  // namespace host

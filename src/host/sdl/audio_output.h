#pragma once
// The music on the audio device: opened at the module player's rate and format,
// converted when the device plays another, at the window's volume; and what the
// device was fed, copied into the --wav file.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "host/common/wav_writer.h"
#include "host/sdl/frame_stats.h"
#include "pc/host.h"

namespace host {

constexpr int kFullVolume = 100;  // percent: the music as the module player renders it

class AudioOutput {
public:
    // `deviceFrames`: the frames the device asks for at a time; `volume` in percent.
    AudioOutput(WavWriter* wav, int deviceFrames, int volume);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // The pc::Host sound calls: false from Open when no device can play.
    bool Open(const pc::SoundFormat& format, pc::SoundSource* source);
    void Close();
    void Lock();
    void Unlock();

    // Held, the device plays silence and the music stands still (paused, fast forward).
    void Hold(bool held) { held_ = held; }
    void SetVolume(int percent) { volume_ = percent; }
    int volume() const { return volume_; }
    // What the device was fed since the last call, into the WAV; on the main line, never the audio thread.
    void WritePending();
    // The display went away: the device stops where it is, and what it had is written.
    void Stop();
    // The device closed, the WAV written up to its last block; nothing plays after.
    void Shut();
    FrameStats::AudioCounts counts() const { return {blocks_, blocksWithMusic_, underruns_}; }

private:
    void CloseDevice();
    bool NoDevice();
    static void Callback(void* self, Uint8* stream, int length);
    void Fill(Uint8* stream, int length);
    void FillAsPlayed(Uint8* stream, int length);

    WavWriter* wav_;
    int deviceFrames_;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioStream* stream_ = nullptr;  // the conversion, when the device plays another format
    pc::SoundFormat format_;
    pc::SoundSource* source_ = nullptr;
    std::vector<int16_t> scratch_;
    std::vector<int16_t> pending_;  // for the WAV, filled on the audio thread under the device lock
    uint64_t blocks_ = 0;
    uint64_t blocksWithMusic_ = 0;
    uint64_t underruns_ = 0;
    bool toldNoDevice_ = false;
    std::atomic<bool> held_ = false;
    std::atomic<int> volume_;  // percent, read on the audio thread
};

}  // namespace host

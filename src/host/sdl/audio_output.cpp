/*
 * Plays a sound source on an SDL audio device. SDL calls Fill on its audio thread, which renders
 * the source straight into the device's buffer or through a conversion stream, then applies the
 * volume. With a WAV writer, the rendered samples are also gathered in pending_ before the volume
 * touches them, and WritePending later hands them over outside that thread. The device lock guards
 * source_ and pending_ while the callback can run.
 */
#include "host/sdl/audio_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

constexpr int kChunkFrames = 256;  // frames rendered at a time into the conversion

// Only what the device plays: the machine's own samples, and the --wav file, stay as they are.
void ApplyVolume(int16_t* samples, int count, int percent) {
    if (percent == kFullVolume) return;
    // The product is worked out as an int, and the division drops the fraction: at 50 percent,
    // 1001 becomes 500 and -1001 becomes -500.
    for (int i = 0; i < count; i++) samples[i] = static_cast<int16_t>(samples[i] * percent / kFullVolume);
}

}  // namespace

AudioOutput::AudioOutput(WavWriter* wav, int deviceFrames, int volume)
    : wav_(wav), deviceFrames_(deviceFrames), volume_(volume) {}

AudioOutput::~AudioOutput() { Shut(); }

bool AudioOutput::Open(const pc::SoundFormat& format, pc::SoundSource* source) {
    // A device already open at this rate and channel count is kept, and only the source changes.
    // Otherwise the samples still pending are written first, while format_ describes them.
    if (!device_ || format.rate != format_.rate || format.channels != format_.channels) {
        WritePending();
        Close();
        CloseDevice();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return NoDevice();
        SDL_AudioSpec wanted{}, got{};
        wanted.freq = format.rate;  // taken as it is, no resampler runs
        wanted.format = AUDIO_S16SYS;
        wanted.channels = static_cast<Uint8>(format.channels);
        wanted.samples = static_cast<Uint16>(deviceFrames_);
        wanted.callback = Callback;
        wanted.userdata = this;
        // Only the rate may come back different. SDL bridges any other difference in sample format
        // or channels itself, so the callback's buffer holds 16-bit samples, as Fill treats it.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (!device_) return NoDevice();
        bool asPlayed = got.freq == format.rate && got.format == AUDIO_S16SYS && got.channels == format.channels;
        if (!asPlayed) {
            stream_ = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(format.channels), format.rate, got.format,
                                         got.channels, got.freq);
        }
        if (!asPlayed && !stream_) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
            return NoDevice();
        }
        format_ = format;
        if (wav_) wav_->Start(format.rate, format.channels);
        // SDL opens a device paused, so the callback does not run before stream_ and format_ are
        // set.
        SDL_PauseAudioDevice(device_, 0);
    }
    Lock();
    source_ = source;
    Unlock();
    return true;
}

void AudioOutput::Close() {
    if (!device_) return;
    Lock();
    source_ = nullptr;
    Unlock();
}

void AudioOutput::Lock() {
    if (device_) SDL_LockAudioDevice(device_);
}

void AudioOutput::Unlock() {
    if (device_) SDL_UnlockAudioDevice(device_);
}

void AudioOutput::WritePending() {
    if (!wav_) return;
    std::vector<int16_t> samples;
    Lock();
    // Swapped out under the lock but written after it, so that the audio thread does not wait for
    // the file.
    samples.swap(pending_);
    // The WAV keeps the first format it was started with; samples gathered at another rate or
    // channel count are discarded here.
    bool sameFormat = format_.rate == wav_->rate() && format_.channels == wav_->channels();
    Unlock();
    if (sameFormat && !samples.empty()) wav_->Write(samples.data(), samples.size() / format_.channels);
}

void AudioOutput::Stop() {
    if (device_) SDL_PauseAudioDevice(device_, 1);
    WritePending();
}

void AudioOutput::Shut() {
    // Closing the device ends the callbacks, so nothing is added to pending_ after the last write.
    // With device_ at 0, the locking inside WritePending does nothing.
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    WritePending();
    CloseDevice();
}

void AudioOutput::CloseDevice() {
    // The device goes before the stream, because a running callback would still be using it.
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (stream_) SDL_FreeAudioStream(stream_);
    stream_ = nullptr;
}

// Said once: the game then finds no sound device and plays on silently.
bool AudioOutput::NoDevice() {
    if (!toldNoDevice_)
        std::fprintf(stderr, "airbrawl: no audio device (%s); the game plays silently\n", SDL_GetError());
    toldNoDevice_ = true;
    return false;
}

void AudioOutput::Callback(void* self, Uint8* stream, int length) {
    static_cast<AudioOutput*>(self)->Fill(stream, length);
}

// On the audio thread, with the device locked against the main line.
void AudioOutput::Fill(Uint8* stream, int length) {
    blocks_++;
    // Returning before any rendering also leaves pending_ alone, so held time adds no silence to
    // the WAV.
    if (held_) return (void)std::memset(stream, 0, static_cast<size_t>(length));  // the music stands still
    if (source_) blocksWithMusic_++;
    if (!stream_) return FillAsPlayed(stream, length);
    scratch_.resize(static_cast<size_t>(kChunkFrames) * format_.channels);
    // Whole chunks go in until the stream can give the full block; what is left over stays in it
    // for the next callback.
    while (SDL_AudioStreamAvailable(stream_) < length) {
        std::fill(scratch_.begin(), scratch_.end(), 0);
        if (source_) source_->Render(scratch_.data(), kChunkFrames);
        if (wav_) pending_.insert(pending_.end(), scratch_.begin(), scratch_.end());
        if (SDL_AudioStreamPut(stream_, scratch_.data(), static_cast<int>(scratch_.size() * 2)) != 0) break;
    }
    int got = SDL_AudioStreamGet(stream_, stream, length);
    if (got < length) {
        underruns_++;
        // A failed read gives -1, which counts as 0 bytes, so the whole block is silenced. If 1000
        // of 1024 bytes arrive, only the last 24 are.
        std::memset(stream + std::max(got, 0), 0, static_cast<size_t>(length - std::max(got, 0)));
    }
    ApplyVolume(reinterpret_cast<int16_t*>(stream), length / 2, volume_);
}

// The device plays the music's own rate and format: the player renders straight into its buffer.
void AudioOutput::FillAsPlayed(Uint8* stream, int length) {
    std::memset(stream, 0, static_cast<size_t>(length));
    auto* samples = reinterpret_cast<int16_t*>(stream);
    // The length is in bytes: 2048 bytes of stereo are 512 frames, or 1024 samples.
    if (source_) source_->Render(samples, length / (2 * format_.channels));
    if (wav_) pending_.insert(pending_.end(), samples, samples + length / 2);
    ApplyVolume(samples, length / 2, volume_);
}

}  // namespace host

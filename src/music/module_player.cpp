#include "music/module_player.h"

#include <xmp.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "music/devices.h"
#include "music/sound_setup.h"
#include "music/state.h"
#include "pc/dos.h"
#include "pc/sound.h"

namespace {

constexpr int kXmpFullVolume = 100;  // libxmp's channel and master volumes run 0..100
constexpr int kHardPan = 100;        // stereo devices: each channel wholly on its own side
constexpr int kLoopForever = 0;      // xmp_play_buffer's loop count that never ends
constexpr int kPlayOnce = 1;

// The module that plays. The host's audio side reads it, so it changes only under the host's lock.
struct PlayingModule {
    xmp_context Context = nullptr;  // null: nothing plays
    bool Heard = false;             // a found device plays it
    int Loops = kLoopForever;
    OutputShaper Shaper;  // also keeps the channel count of the stream the host was given
};
PlayingModule Playing;
std::vector<std::string> ModulesWarned;  // the files already named on the terminal

// Called by the host for every block it needs, with its lock held.
void RenderModule(int16_t* out, int frames) {
    std::fill(out, out + frames * Playing.Shaper.Channels, 0);
    if (!Playing.Context) return;
    xmp_play_buffer(Playing.Context, out, frames * Playing.Shaper.Channels * static_cast<int>(sizeof(int16_t)),
                    Playing.Loops);
    ShapeOutput(Playing.Shaper, out, frames);
}

class ModuleSource : public pc::SoundSource {
public:
    void Render(int16_t* out, int frames) override { RenderModule(out, frames); }
};
ModuleSource Source;

// 0..255 as a note's volume scaled by value/256, on libxmp's 0..100.
int XmpVolume(uint8_t value) { return (value * kXmpFullVolume + 128) / 256; }

int PlayerRate(const DeviceOutput* device, uint16_t playbackRate) {
    return std::clamp(device ? DeviceRate(*device, playbackRate) : int{playbackRate}, XMP_MIN_SRATE, XMP_MAX_SRATE);
}

pc::SoundFormat DeviceFormat(const DeviceOutput& device, uint16_t playbackRate) {
    return {PlayerRate(&device, playbackRate), device.Channels};
}

// The device asked for when it was found, else the next found one in code order; nullptr: no sound.
const DeviceOutput* ChooseDevice(uint16_t deviceCode) {
    for (int i = 0; i < kSoundDevices; i++) {
        uint8_t code = Music.SoundDeviceTable[i].DeviceCode;
        if (code != kNoSound && code >= deviceCode && Music.ModulePlayer.DeviceFound[i]) return FindDeviceOutput(code);
    }
    return nullptr;
}

void ApplyChannelVolumes(xmp_context context) {
    for (int i = 0; i < kModuleChannels; i++) {
        xmp_channel_vol(context, i, XmpVolume(Music.ModulePlayer.ChannelVolumes[i]));
    }
}

void FreeContext(xmp_context context) {
    if (xmp_get_player(context, XMP_PLAYER_STATE) == XMP_STATE_PLAYING) xmp_end_player(context);
    if (xmp_get_player(context, XMP_PLAYER_STATE) == XMP_STATE_LOADED) xmp_release_module(context);
    xmp_free_context(context);
}

// Memory for the whole file, as DOS would give it; null when there is not enough.
std::unique_ptr<uint8_t[]> AllocateModuleMemory(long size) {
    if (size > Music.ModulePlayer.DosMemoryFree) return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

// Reads the whole file through DOS and hands it to libxmp; on success `context` holds the module,
// else `why` says what went wrong.
uint16_t LoadModule(std::string_view fileName, xmp_context& context, std::string& why) {
    int handle = pc::dos::OpenFile(fileName);
    if (handle < 0) {
        why = pc::dos::LastFailure();
        return kModuleNotRead;
    }
    long size = pc::dos::FileSize(handle);
    if (size < 0) {
        pc::dos::CloseFile(handle);
        why = std::string(fileName) + ": its size cannot be read";
        return kModuleNotRead;
    }
    std::unique_ptr<uint8_t[]> bytes = AllocateModuleMemory(size);
    if (!bytes) {
        pc::dos::CloseFile(handle);
        why = std::string(fileName) + ": too large for the memory a module may take";
        return kModuleNoMemory;
    }
    long got = pc::dos::ReadFile(handle, bytes.get(), size);
    pc::dos::CloseFile(handle);
    if (got != size) {
        why = got < 0 ? std::string(pc::dos::LastFailure()) : std::string(fileName) + ": shorter than its size";
        return kModuleNotRead;
    }
    context = xmp_create_context();
    if (!context) return kModuleNoMemory;
    int result = xmp_load_module_from_memory(context, bytes.get(), size);
    if (result == 0) return kModulePlaying;
    FreeContext(context);
    context = nullptr;
    why = std::string(fileName) + (size == 0 ? ": empty" : ": not a module the player can play");
    return result == -XMP_ERROR_SYSTEM ? kModuleNoMemory : kModuleNotRead;
}

// A module that cannot be played leaves the music silent, as the game expects; the player's
// terminal is told why, once for each file.
void WarnModuleNotPlayed(std::string_view fileName, const std::string& why) {
    for (const std::string& warned : ModulesWarned) {
        if (warned == fileName) return;
    }
    ModulesWarned.emplace_back(fileName);
    pc::dos::WriteStandardError("airbrawl: warning: " + (why.empty() ? std::string(fileName) : why) +
                                "; its music is silent\n");
}

// Sets libxmp going at the device's rate, channels and volumes.
uint16_t StartPlayer(xmp_context context, const DeviceOutput* device, int rate) {
    int format = device && device->Channels == 2 ? 0 : XMP_FORMAT_MONO;
    if (xmp_start_player(context, rate, format) != 0) return kModuleNoMemory;
    xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);  // a DOS-era mixer does not interpolate
    xmp_set_player(context, XMP_PLAYER_MIX, kHardPan);
    xmp_set_player(context, XMP_PLAYER_VOLUME, XmpVolume(Music.ModulePlayer.StartLevel));
    ApplyChannelVolumes(context);
    return kModulePlaying;
}

}  // namespace

void FillSoundDeviceTable() {
    for (int i = 0; i < kSoundDevices; i++) {
        Music.SoundDeviceTable[i] = {kDeviceOutputs[i].DeviceCode, kDeviceOutputs[i].Name};
    }
}

// Every device is emulated on the host's one output: all are found when it opens for the chosen one.
void PrepareModulePlayer() {
    Music.ModulePlayer = ModulePlayerState{};
    Music.ModulePlayer.DosMemoryFree = kDosMemoryForModules;
    const DeviceOutput* chosen = FindDeviceOutput(Music.SoundSetup.DeviceCode);
    if (!chosen) return;
    if (pc::sound::Audible()) {
        pc::sound::Lock lock;
        PrepareShaper(Playing.Shaper, *chosen, PlayerRate(chosen, Music.SoundSetup.PlaybackRate));
    }
    bool opened = pc::sound::Open(DeviceFormat(*chosen, Music.SoundSetup.PlaybackRate), &Source);
    pc::sound::Close();
    for (int i = 0; i < kSoundDevices; i++) {
        Music.ModulePlayer.DeviceFound[i] = opened && Music.SoundDeviceTable[i].DeviceCode != kNoSound;
    }
}

namespace {

void StopPlaying();

// A started module set playing on the host's stream, the one module heard: one still playing goes
// first (a machine made afresh forgets the module it started; the player does not).
void PlayStarted(xmp_context context, const DeviceOutput* device, int rate, uint16_t playbackRate, int loops) {
    StopPlaying();
    PlayingModule next;
    next.Context = context;
    next.Heard = device != nullptr;
    next.Loops = loops;
    next.Shaper = Playing.Shaper;
    if (device) PrepareShaper(next.Shaper, *device, rate);
    {
        pc::sound::Lock lock;  // nothing plays, so the host pulls no source; locked all the same
        Playing = next;
    }
    if (device) pc::sound::Open(DeviceFormat(*device, playbackRate), &Source);
}

void StopPlaying() {
    if (!Playing.Context) return;
    if (Playing.Heard) pc::sound::Close();
    xmp_context context = Playing.Context;
    {
        pc::sound::Lock lock;
        Playing.Context = nullptr;
    }
    FreeContext(context);
}

// A module started in a frame that may yet be simulated again: loaded and its player set going
// then, heard once that frame stands.
class LaterStart : public pc::sound::LaterCall {
public:
    LaterStart(xmp_context context, const DeviceOutput* device, int rate, uint16_t playbackRate, int loops)
        : context_(context), device_(device), rate_(rate), playbackRate_(playbackRate), loops_(loops) {}
    ~LaterStart() override {
        if (context_) FreeContext(context_);
    }
    void CarryOut() override { PlayStarted(std::exchange(context_, nullptr), device_, rate_, playbackRate_, loops_); }

private:
    xmp_context context_;
    const DeviceOutput* device_;
    int rate_;
    uint16_t playbackRate_;
    int loops_;
};

class LaterStop : public pc::sound::LaterCall {
public:
    void CarryOut() override { StopPlaying(); }
};

class LaterVolumes : public pc::sound::LaterCall {
public:
    explicit LaterVolumes(const uint8_t* volumes) { std::copy(volumes, volumes + kModuleChannels, volumes_); }
    void CarryOut() override {
        pc::sound::Lock lock;
        if (!Playing.Context) return;
        for (int i = 0; i < kModuleChannels; i++) xmp_channel_vol(Playing.Context, i, XmpVolume(volumes_[i]));
    }

private:
    uint8_t volumes_[kModuleChannels];
};

}  // namespace

void SetModuleVolumes(uint8_t channel1, uint8_t channel2, uint8_t channel3, uint8_t channel4) {
    const uint8_t volumes[kModuleChannels] = {channel1, channel2, channel3, channel4};
    pc::sound::Lock lock;
    std::copy(volumes, volumes + kModuleChannels, Music.ModulePlayer.ChannelVolumes);
    Music.ModulePlayer.StartLevel = kFullVolume;
    if (pc::sound::WhenHeard() == pc::sound::Hearing::Later)
        pc::sound::KeepForLater(std::make_unique<LaterVolumes>(volumes));
    if (Playing.Context && pc::sound::Audible()) ApplyChannelVolumes(Playing.Context);
}

// libxmp always slides volumes within a row, so the skip flag (the game passes 0) changes nothing.
void StartModule(uint16_t& status, uint16_t deviceCode, uint16_t playbackRate, uint16_t, uint16_t playMode,
                 std::string_view fileName) {
    if (Music.ModulePlayer.ModuleLoaded) {
        status = kModuleAlreadyPlaying;
        return;
    }
    const DeviceOutput* device = ChooseDevice(deviceCode);
    int rate = PlayerRate(device, playbackRate);
    xmp_context context = nullptr;
    std::string why;
    status = LoadModule(fileName, context, why);
    if (pc::sound::WhenHeard() == pc::sound::Hearing::Never) {
        // A frame simulated again: the same verdict and the same traces in DOS, and nothing plays.
        if (context) FreeContext(context);
        Music.ModulePlayer.ModuleLoaded = status == kModulePlaying;
        return;
    }
    if (status == kModulePlaying) status = StartPlayer(context, device, rate);
    if (status != kModulePlaying) {
        if (context) FreeContext(context);
        WarnModuleNotPlayed(fileName, why);
        return;
    }
    Music.ModulePlayer.ModuleLoaded = true;
    int loops = playMode == kPlayModeLoop ? kLoopForever : kPlayOnce;
    if (pc::sound::WhenHeard() == pc::sound::Hearing::Later) {
        pc::sound::KeepForLater(std::make_unique<LaterStart>(context, device, rate, playbackRate, loops));
        return;
    }
    PlayStarted(context, device, rate, playbackRate, loops);
}

void StopModule() {
    Music.ModulePlayer.ModuleLoaded = false;
    if (pc::sound::WhenHeard() == pc::sound::Hearing::Later)
        return pc::sound::KeepForLater(std::make_unique<LaterStop>());
    if (pc::sound::Audible()) StopPlaying();
}

#pragma once
// The sound devices of the setup dialog, in one table: their codes and names, and
// what each sounds like: its channels, its resolution, its rate and, for the PC
// speaker, the muffled top of a small cone.
#include <cstdint>

constexpr int kSoundDevices = 12;
constexpr uint8_t kNoSound = 255;

struct DeviceOutput {
    uint8_t DeviceCode;
    const char* Name;    // as the setup dialog lists it
    int Channels;        // 1 mono, 2 stereo
    int Bits;            // resolution of the device's converter
    uint16_t FixedRate;  // Hz the device always plays at; 0: the chosen playback rate
    bool SpeakerCone;    // the small speaker's low-pass
};

// Every device of the setup dialog, in its order; the last, 255, is no sound.
extern const DeviceOutput kDeviceOutputs[kSoundDevices];

// The device of that code, or nullptr for a code no device has (255: no sound).
const DeviceOutput* FindDeviceOutput(uint16_t deviceCode);
// The rate the device is fed at when `playbackRate` was chosen.
int DeviceRate(const DeviceOutput& device, uint16_t playbackRate);

// The running state of one device's output between blocks.
struct OutputShaper {
    int Channels = 1;
    int32_t StepMask = -1;      // clears the bits below the converter's resolution
    int32_t HalfStep = 0;       // added first, so each sample goes to its nearest step
    int32_t ConeWeight = 0;     // of each new sample in the cone's level, in 1/32768; 0: no cone
    int32_t ConeLevel[2] = {};  // where the cone stands, per channel
};

void PrepareShaper(OutputShaper& shaper, const DeviceOutput& device, int rate);
// Turns a block of the 16-bit mix, `frames` frames, into what the device gives out.
void ShapeOutput(OutputShaper& shaper, int16_t* samples, int frames);

#pragma once
// What each sound device of the setup dialog sounds like: its channels, its
// resolution, its rate and, for the PC speaker, the muffled top of a small cone.
#include <cstdint>

struct DeviceOutput {
    uint16_t DeviceCode;
    int Channels;        // 1 mono, 2 stereo
    int Bits;            // resolution of the device's converter
    uint16_t FixedRate;  // Hz the device always plays at; 0: the chosen playback rate
    bool SpeakerCone;    // the small speaker's low-pass
};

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

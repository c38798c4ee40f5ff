#include "music/devices.h"

#include <algorithm>

namespace {

constexpr uint16_t kDisneyRate = 7000;     // the Disney sound source plays at its own 7 kHz, whatever was chosen
constexpr double kSpeakerCutoffHz = 2500;  // above this the small speaker's cone barely follows
constexpr double kTwoPi = 6.283185307179586;
constexpr int kConeShift = 15;  // ConeWeight is in 1/32768
constexpr int32_t kLoudest = 32767;

}  // namespace

// Mono devices take the mix of all four channels; stereo ones hear channels 1 and 4 left, 2 and 3 right.
const DeviceOutput kDeviceOutputs[kSoundDevices] = {
    {0, "PC Speaker", 1, 6, 0, true},  // pulse widths give about 6 bits
    {1, "D/A on LPT1", 1, 8, 0, false},
    {2, "D/A on LPT2", 1, 8, 0, false},
    {3, "D/A on LPT3", 1, 8, 0, false},
    {4, "D/A:s on LPT1 and LPT2 (stereo)", 2, 8, 0, false},  // one converter a side
    {5, "D/A:s on LPT1 and LPT2 (mono)", 1, 8, 0, false},    // both the same
    {7, "Soundblaster", 1, 8, 0, false},
    {10, "Stereo-on-1", 2, 8, 0, false},
    {11, "Disney sound source on LPT1", 1, 8, kDisneyRate, false},
    {12, "Disney sound source on LPT2", 1, 8, kDisneyRate, false},
    {13, "Disney sound source on LPT3", 1, 8, kDisneyRate, false},
    {kNoSound, "No sound", 0, 0, 0, false},
};

const DeviceOutput* FindDeviceOutput(uint16_t deviceCode) {
    for (const DeviceOutput& device : kDeviceOutputs) {
        if (device.DeviceCode == deviceCode && deviceCode != kNoSound) return &device;
    }
    return nullptr;
}

int DeviceRate(const DeviceOutput& device, uint16_t playbackRate) {
    return device.FixedRate ? device.FixedRate : playbackRate;
}

void PrepareShaper(OutputShaper& shaper, const DeviceOutput& device, int rate) {
    shaper = OutputShaper{};
    shaper.Channels = device.Channels;
    shaper.StepMask = ~((1 << (16 - device.Bits)) - 1);
    shaper.HalfStep = 1 << (15 - device.Bits);
    // A one-pole low-pass: each sample moves the cone this share of the way to the new level.
    if (device.SpeakerCone) {
        double w = kTwoPi * kSpeakerCutoffHz;
        shaper.ConeWeight = static_cast<int32_t>(w / (rate + w) * (1 << kConeShift) + 0.5);
    }
}

void ShapeOutput(OutputShaper& shaper, int16_t* samples, int frames) {
    for (int i = 0; i < frames * shaper.Channels; i++) {
        int32_t value = samples[i];
        if (shaper.ConeWeight) {
            int32_t& cone = shaper.ConeLevel[i % shaper.Channels];
            cone += ((value - cone) * shaper.ConeWeight) >> kConeShift;
            value = cone;
        }
        samples[i] = static_cast<int16_t>(std::min(value + shaper.HalfStep, kLoudest) & shaper.StepMask);
    }
}

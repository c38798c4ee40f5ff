#include "music/devices.h"

#include <algorithm>

namespace {

constexpr int kDeviceCount = 11;
constexpr uint16_t kDisneyRate = 7000;     // the Disney sound source plays at its own 7 kHz, whatever was chosen
constexpr double kSpeakerCutoffHz = 2500;  // above this the small speaker's cone barely follows
constexpr double kTwoPi = 6.283185307179586;
constexpr int kConeShift = 15;  // ConeWeight is in 1/32768
constexpr int32_t kLoudest = 32767;

// Mono devices take the mix of all four channels; stereo ones hear channels 1 and 4 left, 2 and 3 right.
const DeviceOutput kDeviceOutputs[kDeviceCount] = {
    {0, 1, 6, 0, true},              // PC Speaker: pulse widths give about 6 bits
    {1, 1, 8, 0, false},             // D/A on LPT1
    {2, 1, 8, 0, false},             // D/A on LPT2
    {3, 1, 8, 0, false},             // D/A on LPT3
    {4, 2, 8, 0, false},             // D/A:s on LPT1 and LPT2, one a side
    {5, 1, 8, 0, false},             // D/A:s on LPT1 and LPT2, both the same
    {7, 1, 8, 0, false},             // Soundblaster
    {10, 2, 8, 0, false},            // Stereo-on-1
    {11, 1, 8, kDisneyRate, false},  // Disney sound source on LPT1
    {12, 1, 8, kDisneyRate, false},  // Disney sound source on LPT2
    {13, 1, 8, kDisneyRate, false},  // Disney sound source on LPT3
};

}  // namespace

const DeviceOutput* FindDeviceOutput(uint16_t deviceCode) {
    for (const DeviceOutput& device : kDeviceOutputs)
        if (device.DeviceCode == deviceCode) return &device;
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

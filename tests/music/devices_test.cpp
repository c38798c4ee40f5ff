// Each sound device of the setup dialog: its stream's rate and channels, its
// converter's steps, the speaker's muffled top, stereo sides, and stand-ins
// for devices that were not found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "music/devices.h"
#include "music/sound_capture.h"
#include "music/state.h"

namespace {

using test::kTitleModule;
using test::Loudness;

// Plays the title module on each device code and checks what reaches the host: the stream's
// format, the step its samples lie on, and the loudness of each side. The fixture's Play prepares
// the player, sets volumes and starts the module; the test has to stop it before the next start.
// ToneGain goes round the player and sends a sine straight through a device's output shaper. The
// last test overwrites the found flags after the start-up to see which device is used instead.
constexpr uint16_t kChosenRate = 16000;

// The coarsest step that every sample lies on.
int StepOf(const std::vector<int16_t>& samples) {
    // Halves from 32768 until every sample divides evenly: 512 brings it to 512, then 768 to 256.
    // Silence leaves it at 32768, so a silent recording cannot pass for a converter's step.
    int step = 1 << 15;
    for (int16_t s : samples) {
        while (step > 1 && s % step != 0) step /= 2;
    }
    return step;
}

// How much of a full-scale tone of `hertz` the device gives out at `rate`.
double ToneGain(uint16_t deviceCode, double hertz, int rate) {
    OutputShaper shaper;
    // The lookup's result is used unchecked, so deviceCode must be one that FindDeviceOutput
    // knows.
    PrepareShaper(shaper, *FindDeviceOutput(deviceCode), rate);
    std::vector<int16_t> tone(rate);
    for (size_t i = 0; i < tone.size(); i++) {
        tone[i] = static_cast<int16_t>(16000 * std::sin(6.283185307 * hertz * i / rate));
    }
    // ShapeOutput works in place, so the tone is copied to keep the input for the ratio.
    std::vector<int16_t> heard = tone;
    ShapeOutput(shaper, heard.data(), rate);
    return Loudness(heard) / Loudness(tone);
}

class Devices : public test::PlayerTest {
protected:
    // Two seconds of the title on `deviceCode`, with the player's start-up done for it.
    std::vector<int16_t> Play(uint8_t deviceCode, uint8_t left = kFullVolume, uint8_t right = kFullVolume) {
        Prepare(deviceCode, kChosenRate);
        // Volumes are set before the start so that the first notes already have them. The order is
        // channels 1 to 4, which puts `left` on 1 and 4 and `right` on 2 and 3.
        SetModuleVolumes(left, right, right, left);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(Start(kTitleModule), kModulePlaying);
        return Pull(2);
    }
};

struct DeviceCase {
    uint8_t code;
    int channels;
    int rate;
    int step;  // 256: 8 bits; 1024: 6 bits
};

TEST_F(Devices, EachDeviceHasItsRateChannelsAndSteps) {
    // Devices 11 to 13 run at 7000 whatever rate was chosen; the others take the chosen one.
    const DeviceCase cases[] = {
        {0, 1, kChosenRate, 1024}, {1, 1, kChosenRate, 256}, {2, 1, kChosenRate, 256}, {3, 1, kChosenRate, 256},
        {4, 2, kChosenRate, 256},  {5, 1, kChosenRate, 256}, {7, 1, kChosenRate, 256}, {10, 2, kChosenRate, 256},
        {11, 1, 7000, 256},        {12, 1, 7000, 256},       {13, 1, 7000, 256},
    };
    for (const DeviceCase& c : cases) {
        std::vector<int16_t> samples = Play(c.code);
        EXPECT_EQ(host.soundFormat.channels, c.channels) << "device " << int{c.code};
        EXPECT_EQ(host.soundFormat.rate, c.rate) << "device " << int{c.code};
        EXPECT_EQ(StepOf(samples), c.step) << "device " << int{c.code};
        EXPECT_GT(Loudness(samples), 500) << "device " << int{c.code};
        StopModule();
    }
}

TEST(DeviceOutput, TheSpeakerMufflesTheTopAndTheConvertersDoNot) {
    // 4500 Hz stays below half of even the lowest rate, 5000, so the tone can be represented in
    // all three.
    for (int rate : {10000, 16000, 22000}) {
        EXPECT_GT(ToneGain(0, 400, rate), 0.9) << rate;
        EXPECT_LT(ToneGain(0, 4500, rate), 0.5) << rate;
        for (uint16_t code : {1, 7, 11}) EXPECT_NEAR(ToneGain(code, 4500, rate), 1, 0.02) << code << " at " << rate;
    }
}

TEST_F(Devices, StereoPutsChannelsOneAndFourLeftTwoAndThreeRight) {
    for (uint8_t code : {4, 10}) {
        std::vector<int16_t> leftOnly = Play(code, kFullVolume, 0);
        StopModule();
        std::vector<int16_t> rightOnly = Play(code, 0, kFullVolume);
        StopModule();
        EXPECT_GT(Loudness(leftOnly, 0, 2), 300) << "device " << int{code};
        // The silent side must be exactly 0, not merely quiet: nothing may leak across.
        EXPECT_EQ(Loudness(leftOnly, 1, 2), 0) << "device " << int{code};
        EXPECT_EQ(Loudness(rightOnly, 0, 2), 0) << "device " << int{code};
        EXPECT_GT(Loudness(rightOnly, 1, 2), 300) << "device " << int{code};
    }
}

TEST_F(Devices, AMonoDeviceMixesAllFourChannels) {
    double all = Loudness(Play(1));
    StopModule();
    double outer = Loudness(Play(1, kFullVolume, 0));
    StopModule();
    double inner = Loudness(Play(1, 0, kFullVolume));
    EXPECT_GT(outer, 300);
    EXPECT_GT(inner, 300);
    EXPECT_GT(all, std::max(outer, inner));
}

struct StandInCase {
    uint8_t asked;
    std::vector<uint8_t> found;  // device codes
    int channels;                // 0: no sound
    int rate;
    int step;
};

TEST_F(Devices, ADeviceNotFoundGivesWayToTheNextFoundOne) {
    // The search only goes onward from the device asked for: 4 passes over the found 0 and ends at
    // 7000, and 13 with only 0, 1 and 2 found gets no sound, though the module still counts as
    // playing.
    const StandInCase cases[] = {
        {0, {1, 2, 3, 4, 5, 7, 10, 11, 12, 13}, 1, kChosenRate, 256},
        {4, {0, 11, 12, 13}, 1, 7000, 256},
        {3, {4, 10}, 2, kChosenRate, 256},
        {13, {0, 1, 2}, 0, 0, 0},
    };
    for (const StandInCase& c : cases) {
        Prepare(c.asked, kChosenRate);
        // Done after Prepare, whose own probe would otherwise decide the flags. DeviceFound and
        // SoundDeviceTable share their index.
        for (int i = 0; i < kSoundDevices; i++) {
            Music.ModulePlayer.DeviceFound[i] =
                std::find(c.found.begin(), c.found.end(), Music.SoundDeviceTable[i].DeviceCode) != c.found.end();
        }
        // The call log only grows, so the part after this point is the case's own. The format is
        // cleared too, or an earlier stream's would hide that nothing was opened.
        std::string callsBefore = host.soundCalls.opensAndCloses;
        host.soundFormat = {0, 0};
        FullVolume();
        EXPECT_EQ(Start(kTitleModule), kModulePlaying) << "asked " << int{c.asked};
        EXPECT_EQ(host.soundCalls.opensAndCloses.substr(callsBefore.size()), c.channels ? "open " : "")
            << "asked " << int{c.asked};
        EXPECT_EQ(host.soundFormat.channels, c.channels) << "asked " << int{c.asked};
        EXPECT_EQ(host.soundFormat.rate, c.rate) << "asked " << int{c.asked};
        if (c.channels) {
            EXPECT_EQ(StepOf(Pull(1)), c.step) << "asked " << int{c.asked};
        }
        StopModule();
    }
}

}  // namespace

#pragma once
// A machine whose host keeps the module player's stream for the test to pull,
// with the player prepared for one device of the setup dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/common/session.h"
#include "music/module_player.h"
#include "music/sound_setup.h"
#include "music/state.h"
#include "pc/machine.h"
#include "support/watched_script_host.h"

namespace test {

constexpr const char* kTitleModule = "airbrawl.005";
constexpr const char* kDuelModule = "airbrawl.006";

class PlayerTest : public ::testing::Test {
protected:
    // Every device opens and hands the stream to the test.
    PlayerTest() : session(host::SessionOptions{}), host(session), machine(host, AIRBRAWL_DATA_DIR) {
        host.sound = TestSound::Held;
        host.quiet = true;
        FillSoundDeviceTable();
    }
    ~PlayerTest() override {
        StopModule();
        EXPECT_EQ(host.soundCalls.nestedLocks, 0) << "the player locks once at a time";
        EXPECT_EQ(host.soundCalls.unbalancedUnlocks, 0) << "every unlock follows its lock";
        if (!scratch.empty()) std::filesystem::remove_all(scratch);
    }

    // The setup dialog's answer, then the player's start-up.
    void Prepare(uint8_t deviceCode, uint16_t rate) {
        Music.SoundSetup = {.DeviceCode = deviceCode, .PlaybackRate = rate};
        PrepareModulePlayer();
    }
    uint16_t Start(const char* fileName, uint16_t deviceCode = kAnyDevice) {
        uint16_t status = 0xFFFF;
        StartModule(status, deviceCode == kAnyDevice ? Music.SoundSetup.DeviceCode : deviceCode,
                    Music.SoundSetup.PlaybackRate, 0, kPlayModeLoop, fileName);
        return status;
    }
    void FullVolume() { SetModuleVolumes(kFullVolume, kFullVolume, kFullVolume, kFullVolume); }
    // `seconds` of the stream as the host would pull it, in blocks of 256 frames.
    std::vector<int16_t> Pull(double seconds) {
        const pc::SoundFormat& format = host.soundFormat;
        std::vector<int16_t> samples(static_cast<size_t>(seconds * format.rate) * format.channels);
        if (!host.soundSource) return samples;
        const size_t block = 256 * static_cast<size_t>(format.channels);
        for (size_t at = 0; at < samples.size(); at += block) {
            size_t frames = std::min(block, samples.size() - at) / format.channels;
            host.soundSource->Render(samples.data() + at, static_cast<int>(frames));
        }
        return samples;
    }
    // A directory of the test's own files, made the machine's current directory.
    void UseScratchDirectory() {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        scratch =
            std::filesystem::temp_directory_path() / ("airbrawl-player-" + std::to_string(::getpid()) + "-" + test);
        std::filesystem::create_directories(scratch);
        machine.currentDirectory = scratch;
    }
    void Make(const std::string& name, const std::string& bytes) {
        std::ofstream(scratch / name, std::ios::binary) << bytes;
    }

    static constexpr uint16_t kAnyDevice = 0xFFFF;
    host::Session session;
    WatchedScriptHost host;
    pc::Machine machine;
    std::filesystem::path scratch;
};

// Root mean square of every `stride`-th sample from `first`.
inline double Loudness(const std::vector<int16_t>& samples, int first = 0, int stride = 1) {
    double sum = 0;
    size_t count = 0;
    for (size_t i = first; i < samples.size(); i += stride) {
        sum += static_cast<double>(samples[i]) * samples[i];
        count++;
    }
    return count ? std::sqrt(sum / count) : 0;
}

}  // namespace test

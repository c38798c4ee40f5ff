// The module player: start statuses, volumes, stop and restart, devices found or not.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "music/sound_capture.h"
#include "music/state.h"
#include "support/run_airbrawl.h"

namespace {

using test::kDuelModule;
using test::kTitleModule;
using test::Loudness;

// Drives the module player through a recording host and checks its status codes, its opens and
// closes of the sound device, and the samples it gives. The Player fixture prepares it for one
// device and rate before each test, which leaves one probe, "open close ", in the call log. From
// there a test sets volumes, starts a module, pulls seconds of sound and stops. The last two tests
// build the session, host and machine themselves, to cover a host without audio and a setup with
// no sound chosen.
constexpr uint8_t kSoundblaster = 7;
constexpr uint16_t kRate = 11025;

class Player : public test::PlayerTest {
protected:
    Player() { Prepare(kSoundblaster, kRate); }
};

TEST_F(Player, PlaysTheModuleOnTheHostsStream) {
    FullVolume();
    ASSERT_EQ(Start(kTitleModule), kModulePlaying);
    ASSERT_NE(host.soundSource, nullptr);
    EXPECT_GT(Loudness(Pull(2)), 500);
}

// libxmp alone on the module file, mono at the player's rate, no interpolation: the mix before the converter.
std::vector<int16_t> PlainMix(const char* module, int frames) {
    std::vector<uint8_t> bytes = test::ReadBytes(std::filesystem::path(AIRBRAWL_DATA_DIR) / module);
    xmp_context context = xmp_create_context();
    // The checks here do not end the function, since ASSERT needs a void return; a failed load
    // still fails the test.
    EXPECT_EQ(xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())), 0);
    EXPECT_EQ(xmp_start_player(context, kRate, XMP_FORMAT_MONO), 0);
    // Has to follow xmp_start_player, which sets up the mixer with its own default interpolation.
    xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
    std::vector<int16_t> mix(frames);
    // The size is in bytes, two for each 16-bit mono frame; the last 0 turns off the loop check,
    // so the buffer is filled even past the module's end.
    xmp_play_buffer(context, mix.data(), frames * 2, 0);
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return mix;
}

TEST_F(Player, TheConverterGivesTheNamedModulesMixOnItsSteps) {
    for (const char* module : {kTitleModule, kDuelModule}) {
        FullVolume();
        ASSERT_EQ(Start(module), kModulePlaying);
        std::vector<int16_t> heard = Pull(3);
        StopModule();
        std::vector<int16_t> mix = PlainMix(module, static_cast<int>(heard.size()));
        int worst = 0;
        // Steps are 256 apart, so rounding to the nearest moves a sample by at most 128: 300
        // becomes 256, which is off by 44.
        for (size_t i = 0; i < heard.size(); i++) worst = std::max(worst, std::abs(heard[i] - mix[i]));
        EXPECT_LE(worst, 128) << module << ": each sample on the nearest of the Soundblaster's 8-bit steps";
    }
}

TEST_F(Player, AMissingOrDamagedFileIsNotRead) {
    // Must come before Make and Start, so that the bad files are written and looked up in the
    // scratch directory.
    UseScratchDirectory();
    Make("text.005", "this is no music module, only a line of text\n");
    Make("empty.005", "");
    Make("zeros.005", std::string(1084, '\0'));
    FullVolume();
    for (const char* name : {"missing.005", "text.005", "empty.005", "zeros.005"}) {
        EXPECT_EQ(Start(name), kModuleNotRead) << name;
        EXPECT_EQ(host.soundSource, nullptr) << name;
    }
    // Nothing was started, so this stop must not add a close to the log.
    StopModule();
    EXPECT_EQ(host.soundCalls.opensAndCloses, "open close ") << "only the start-up's probe: nothing played";
}

TEST_F(Player, AModuleLargerThanTheFreeMemoryDoesNotLoad) {
    Music.ModulePlayer.DosMemoryFree = 1000;
    FullVolume();
    EXPECT_EQ(Start(kTitleModule), kModuleNoMemory);
    EXPECT_EQ(host.soundSource, nullptr);
    // Only the free memory is put back, with no stop or new preparation, so the refused start must
    // have left the player ready for another.
    Music.ModulePlayer.DosMemoryFree = kDosMemoryForModules;
    EXPECT_EQ(Start(kTitleModule), kModulePlaying) << "the failure left nothing behind";
}

TEST_F(Player, ASecondStartChangesNothing) {
    FullVolume();
    ASSERT_EQ(Start(kTitleModule), kModulePlaying);
    std::vector<int16_t> first = Pull(1);
    // The refused start must neither reopen the device nor swap the module; the log and the
    // comparison below check one each.
    EXPECT_EQ(Start(kDuelModule), kModuleAlreadyPlaying);
    EXPECT_EQ(host.soundCalls.opensAndCloses, "open close open ") << "the probe and the first start";
    StopModule();
    FullVolume();
    ASSERT_EQ(Start(kTitleModule), kModulePlaying);
    std::vector<int16_t> again = Pull(1);
    // The same module from its start gives identical samples, so an exact comparison can tell
    // which module was heard.
    EXPECT_EQ(again, first) << "the title, not the duel, had been playing";
}

TEST_F(Player, IsSilentUntilVolumesAreSet) {
    ASSERT_EQ(Start(kTitleModule), kModulePlaying);
    EXPECT_EQ(Loudness(Pull(3)), 0) << "the player's own starting level is 0";
    FullVolume();
    EXPECT_EQ(Loudness(Pull(3)), 0) << "full volume is the level of the next module, not this one";
    // The level set during play outlasts the stop, so the next start is loud without another
    // FullVolume.
    StopModule();
    ASSERT_EQ(Start(kTitleModule), kModulePlaying);
    EXPECT_GT(Loudness(Pull(2)), 500);
}

TEST_F(Player, ChannelVolumesScaleTheNotes) {
    SetModuleVolumes(0, 0, 0, 0);
    ASSERT_EQ(Start(kTitleModule), kModulePlaying);
    EXPECT_EQ(Loudness(Pull(2)), 0);
    StopModule();
    FullVolume();
    ASSERT_EQ(Start(kTitleModule), kModulePlaying);
    // Both measurements cover the same four opening seconds, so the ratio compares the same notes
    // at two levels; 128 must give 0.45 to 0.55 of the full loudness.
    double full = Loudness(Pull(4));
    StopModule();
    SetModuleVolumes(128, 128, 128, 128);
    ASSERT_EQ(Start(kTitleModule), kModulePlaying);
    double half = Loudness(Pull(4));
    EXPECT_NEAR(half / full, 0.5, 0.05);
}

TEST_F(Player, VolumesChangeWhilePlaying) {
    FullVolume();
    ASSERT_EQ(Start(kTitleModule), kModulePlaying);
    EXPECT_GT(Loudness(Pull(1)), 500);
    SetModuleVolumes(0, 0, 0, 0);
    // The sound pulled here is thrown away, as it may still hold notes at the old level.
    Pull(0.25);  // libxmp takes a new volume at the next row
    EXPECT_EQ(Loudness(Pull(1)), 0);
}

TEST_F(Player, StopsOnceAndStartsAfreshRightAfter) {
    FullVolume();
    ASSERT_EQ(Start(kDuelModule), kModulePlaying);
    std::vector<int16_t> opening = Pull(2);
    StopModule();
    EXPECT_EQ(host.soundSource, nullptr);
    // The log is copied after the first stop, so any further close by the second one would show.
    std::string calls = host.soundCalls.opensAndCloses;
    StopModule();
    EXPECT_EQ(host.soundCalls.opensAndCloses, calls) << "a stop with nothing playing does nothing";
    // Volumes are not set again; equal samples show that the level carried over as well as the
    // position going back to the start.
    ASSERT_EQ(Start(kDuelModule), kModulePlaying);
    EXPECT_EQ(Pull(2), opening) << "the module starts over from its first row";
}

TEST_F(Player, LoopsForever) {
    FullVolume();
    ASSERT_EQ(Start(kDuelModule), kModulePlaying);
    // Nothing restarts the module here, so sound in seconds 100 to 105 can only come from its
    // second pass.
    Pull(100);  // past the duel theme's 90 s
    EXPECT_GT(Loudness(Pull(5)), 500);
}

TEST(ModulePlayerWithoutAudio, FindsNoDeviceAndStaysSilent) {
    host::Session session(host::SessionOptions{});
    test::WatchedScriptHost host(session);  // with no WAV to write, the script host has no device
    host.quiet = true;
    pc::Machine machine(host, AIRBRAWL_DATA_DIR);
    // The table is filled and the setup chosen before PrepareModulePlayer, which probes the chosen
    // device.
    FillSoundDeviceTable();
    Music.SoundSetup = {.DeviceCode = kSoundblaster, .PlaybackRate = kRate};
    PrepareModulePlayer();
    EXPECT_EQ(host.soundCalls.opensAndCloses, "open close ") << "one probe of the chosen device";
    for (bool found : Music.ModulePlayer.DeviceFound) EXPECT_FALSE(found);
    SetModuleVolumes(kFullVolume, kFullVolume, kFullVolume, kFullVolume);
    // Starts at a value that StartModule has to overwrite before the check can pass.
    uint16_t status = 0xFFFF;
    StartModule(status, kSoundblaster, kRate, 0, kPlayModeLoop, kTitleModule);
    EXPECT_EQ(status, kModulePlaying) << "the module plays on no sound";
    EXPECT_EQ(host.soundCalls.opensAndCloses, "open close ") << "and no try to open it";
    // A module without a device still occupies the player, so a second start is refused just as it
    // is with sound.
    StartModule(status, kSoundblaster, kRate, 0, kPlayModeLoop, kTitleModule);
    EXPECT_EQ(status, kModuleAlreadyPlaying);
    // Music outlives this test, so the module is stopped before the local host goes away.
    StopModule();
}

TEST(ModulePlayerWithNoSoundChosen, NeverTouchesTheHost) {
    host::Session session(host::SessionOptions{});
    test::WatchedScriptHost host(session);
    // This host does have sound to offer, so the empty log comes from the choice of no sound and
    // not from a lack of a device.
    host.sound = test::TestSound::Held;
    host.quiet = true;
    pc::Machine machine(host, AIRBRAWL_DATA_DIR);
    FillSoundDeviceTable();
    Music.SoundSetup = {.DeviceCode = kNoSound, .PlaybackRate = 0};
    PrepareModulePlayer();
    EXPECT_EQ(host.soundCalls.opensAndCloses, "");
    EXPECT_EQ(host.soundCalls.locks, 0);
}

}  // namespace

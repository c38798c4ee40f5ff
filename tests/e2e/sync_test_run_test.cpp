// --sync-test over a whole run: the dialog with sound, the intro card, the menu, the help
// pages, a duel against a bot with kills, Escape and F10. Rolling back 1, 8 and 10 frames at
// every retrace start changes no capture, no sample of the WAV, no line of the recording,
// nothing on the terminal and not the exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "duel_script.h"
#include "support/run_airbrawl.h"

namespace {

using test::ReadBytes;
using test::RunAirbrawl;

const std::vector<std::string> kWholeRun = {
    "1 type ei",       "150 capture intro",   "690 capture menu",    "720 tap f5",          "760 capture help-1",
    "780 tap enter",   "820 capture help-2",  "840 tap enter",       "880 tap enter",       "920 capture menu-2",
    "940 tap f4",      "960 tap f1",          "1050 down up",        "1120 up up",          "1200 tap rshift",
    "1400 tap rshift", "1600 tap rshift",     "2500 capture duel-a", "4500 capture duel-b", "6500 capture duel-c",
    "6600 tap esc",    "6800 capture menu-3", "6900 tap f10",
};

// Every file the run wrote, by name, with the terminal's two streams and the exit code.
std::map<std::string, std::vector<uint8_t>> Outputs(const test::RunResult& run) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(run.directory)) {
        files[entry.path().filename().string()] = ReadBytes(entry.path());
    }
    files["exit code"] = {static_cast<uint8_t>(run.exitCode)};
    return files;
}

test::RunResult WholeRun(const std::vector<std::string>& more) {
    std::vector<std::string> arguments = {"--bot", "2:hard", "--wav", "music.wav", "--record", "rec.txt"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunAirbrawl(kWholeRun, arguments);
}

TEST(SyncTestRun, RollingBackOneEightAndTenFramesChangesNoOutputOfAWholeRun) {
    test::RunResult plain = WholeRun({});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    test::Capture duel = test::ReadCapture(plain.directory / "duel-c.png");
    ASSERT_GT(duel_e2e::LitLamps(duel, 96) + duel_e2e::LitLamps(duel, 112), 0) << "the duel had kills";
    ASSERT_GT(ReadBytes(plain.directory / "music.wav").size(), 1000000u) << "the music played";
    std::map<std::string, std::vector<uint8_t>> expected = Outputs(plain);
    for (const char* frames : {"1", "8", "10"}) {
        test::RunResult tested = WholeRun({"--sync-test", frames});
        EXPECT_EQ(tested.exitCode, 0) << frames << ": " << tested.err;
        std::map<std::string, std::vector<uint8_t>> got = Outputs(tested);
        EXPECT_EQ(got.size(), expected.size()) << frames;
        for (const auto& [name, bytes] : expected) {
            EXPECT_TRUE(got[name] == bytes) << name << " differs at --sync-test " << frames;
        }
    }
}

}  // namespace

// Replays end to end: a headless run given --replay-dir keeps one, --replay of
// it gives the run's captures again byte for byte, and a damaged or foreign
// file is refused, or stopped at the frame where it parts from the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include <unistd.h>

#include "duel_script.h"
#include "host/common/replay.h"
#include "host/common/replay_folder.h"
#include "support/child_process.h"
#include "support/run_airbrawl.h"

namespace {

namespace fs = std::filesystem;
using namespace duel_e2e;
using test::ReadBytes;
using test::RunAirbrawl;

const std::vector<std::string> kCaptures = {"1000 capture a", "1400 capture b", "2200 capture c"};
constexpr uint64_t kRunFrames = 2300;
constexpr uint64_t kPlaybackGuard = kRunFrames + 1000;  // the replay's own end comes first

std::vector<std::string> Play() {
    std::vector<std::string> play = {"720 down up",  "850 tap rshift",  "900 down right",  "960 up right",
                                     "1100 down g",  "1180 up g",       "1200 tap lshift", "1300 up up",
                                     "1500 down up", "1550 tap rshift", "1900 down d",     "2000 up d"};
    play.insert(play.end(), kCaptures.begin(), kCaptures.end());
    return DuelScript(play);
}

std::vector<fs::path> Replays(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (host::IsReplayFileName(entry->path().filename().string())) found.push_back(entry->path());
    }
    return found;
}

// One run of the duel, kept; shared by the tests, as it is the same every time.
struct Kept {
    test::RunResult run;
    fs::path replay;
    std::string bytes;
};

const Kept& KeptRun() {
    static const Kept kept = [] {
        Kept made;
        made.run = RunAirbrawl(Play(), {"--replay-dir", "kept"}, std::nullopt, kRunFrames);
        std::vector<fs::path> replays = Replays(made.run.directory / "kept");
        if (replays.size() == 1) made.replay = replays[0];
        std::string text = test::ReadText(made.replay);
        made.bytes = text;
        return made;
    }();
    return kept;
}

// --replay of `bytes`, headless, with the duel's script for its captures, or `script`.
test::RunResult PlayBack(const std::string& bytes, const std::optional<std::vector<std::string>>& script = {},
                         const std::vector<std::string>& more = {}) {
    fs::path file = fs::path(AIRBRAWL_TEST_OUTPUT_DIR) / "replay-e2e";
    fs::create_directories(file);
    // ctest runs these tests side by side, so each process names its own file.
    static int played = 0;
    file /= "played-" + std::to_string(getpid()) + "-" + std::to_string(++played) + ".replay";
    std::ofstream(file, std::ios::binary) << bytes;
    std::vector<std::string> arguments = {"--replay", file.string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunAirbrawl(script ? *script : Play(), arguments, std::nullopt, kPlaybackGuard);
}

host::Replay Decoded(const std::string& bytes) {
    host::Replay replay;
    std::string why;
    EXPECT_TRUE(host::DecodeReplay(bytes, replay, why)) << why;
    return replay;
}

TEST(KeptReplay, AKeptRunPlaysBackToTheSameCaptures) {
    const Kept& kept = KeptRun();
    ASSERT_EQ(kept.run.exitCode, 3) << kept.run.err;
    ASSERT_FALSE(kept.replay.empty()) << "one replay in kept/";
    host::Replay replay = Decoded(kept.bytes);
    EXPECT_EQ(replay.header.frames, kRunFrames);
    EXPECT_TRUE(replay.header.endedByInput) << "--max-frames ended it";
    EXPECT_EQ(replay.hashes.size(), kRunFrames / host::kReplayHashInterval + 1);

    test::RunResult played = PlayBack(kept.bytes);
    EXPECT_EQ(played.exitCode, 0) << played.err;
    EXPECT_NE(played.err.find("played whole: 2300 frames (0:32), 33 machine hashes matched"), std::string::npos)
        << played.err;
    for (const char* name : {"menu.png", "a.png", "b.png", "c.png"}) {
        std::vector<uint8_t> recorded = ReadBytes(kept.run.directory / name);
        ASSERT_FALSE(recorded.empty()) << name;
        EXPECT_EQ(ReadBytes(played.directory / name), recorded) << name;
    }
    EXPECT_NE(ReadBytes(kept.run.directory / "b.png"), ReadBytes(kept.run.directory / "c.png")) << "the duel moved";
}

// A script's frames count the retrace starts shown; a step moves the replay 701 frames (10 s)
// back or forward from the next one, to the start or the recorded end at most. The captures
// a, b and c name the frames they show: 1000, 1400 and 2200, as the straight playback's.
TEST(KeptReplay, StepsBackAndForwardShowTheStraightPlaybacksFrames) {
    const Kept& kept = KeptRun();
    ASSERT_FALSE(kept.replay.empty());
    struct Case {
        const char* what;
        std::vector<std::string> script;
        std::vector<const char*> shown;  // the captures of the straight run the script's show again
    };
    const Case cases[] = {
        // 101 shows 802; back from 1501 to 801, from the keyframe the step forward kept at 701.
        {"forward, then back",
         {"100 replay forward", "299 capture a", "699 capture b", "800 replay back", "2200 capture c"},
         {"a.png", "b.png", "c.png"}},
        // Back from 101 stops at the start, frame 0: 101 shown frames behind the straight run.
        {"back past the start",
         {"100 replay back", "1101 capture a", "1501 capture b", "2301 capture c"},
         {"a.png", "b.png", "c.png"}},
        // Forward from 2001 stops at the recorded end, 2300, where the playback ends as recorded.
        {"forward past the end",
         {"1000 capture a", "1400 capture b", "2000 replay forward", "2200 capture c"},
         {"a.png", "b.png"}},
    };
    for (const Case& c : cases) {
        test::RunResult played = PlayBack(kept.bytes, c.script);
        EXPECT_EQ(played.exitCode, 0) << c.what << ": " << played.err;
        EXPECT_NE(played.err.find("played whole: 2300 frames (0:32), 33 machine hashes matched"), std::string::npos)
            << c.what << ": every hash checked once, on the way of a step too: " << played.err;
        for (const char* name : c.shown) {
            EXPECT_EQ(ReadBytes(played.directory / name), ReadBytes(kept.run.directory / name))
                << c.what << ": " << name;
        }
        EXPECT_EQ(fs::exists(played.directory / "c.png"), c.shown.size() == 3) << c.what;
    }
}

// A sync test rolls back no further than where a step landed, and every frame holds.
TEST(KeptReplay, StepsHoldASyncTest) {
    const Kept& kept = KeptRun();
    test::RunResult played =
        PlayBack(kept.bytes,
                 std::vector<std::string>{"100 replay forward", "299 capture a", "800 replay back", "1400 capture b"},
                 {"--sync-test", "4"});
    EXPECT_EQ(played.exitCode, 0) << played.err;
    for (const char* name : {"a.png", "b.png"}) {
        EXPECT_EQ(ReadBytes(played.directory / name), ReadBytes(kept.run.directory / name)) << name;
    }
}

// A hash that differs stops the playback naming its frame, whether a step passed over it or the
// playback reached it live after a step; a script's step with no replay is a bad line.
TEST(KeptReplay, StepsKeepTheHashChecks) {
    const Kept& kept = KeptRun();
    auto rewritten = [&](uint64_t frame) {
        host::Replay replay = Decoded(kept.bytes);
        replay.hashes.at(frame / host::kReplayHashInterval) ^= 1;
        return host::EncodeReplay(replay);
    };
    struct Case {
        const char* what;
        uint64_t frame;
        std::vector<std::string> script;
    };
    const Case cases[] = {
        {"passed over by a step", 1400, {"100 replay forward", "600 replay forward", "700 capture after"}},
        {"reached live after a step", 2100, {"100 replay forward", "600 replay back"}},
    };
    for (const Case& c : cases) {
        test::RunResult played = PlayBack(rewritten(c.frame), c.script);
        EXPECT_EQ(played.exitCode, 7) << c.what << ": " << played.err;
        EXPECT_NE(played.err.find("frame " + std::to_string(c.frame) + " differs"), std::string::npos)
            << c.what << ": " << played.err;
        EXPECT_FALSE(fs::exists(played.directory / "after.png")) << c.what << ": the run went on past the step";
    }
    test::RunResult noReplay = RunAirbrawl({"5 replay back"}, {}, std::nullopt, 100);
    EXPECT_EQ(noReplay.exitCode, 2);
    EXPECT_NE(noReplay.err.find("line 1: replay steps through a --replay playback, and there is none"),
              std::string::npos)
        << noReplay.err;
}

// A run the program ends itself (Esc leaves the duel, F10 the menu) is whole only where it ended.
TEST(KeptReplay, ARunThatEndsItselfEndsThereAgain) {
    test::RunResult run = RunAirbrawl(DuelScript({"1000 tap esc", "1300 tap f10"}), {"--replay-dir", "kept"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<fs::path> replays = Replays(run.directory / "kept");
    ASSERT_EQ(replays.size(), 1u);
    std::string bytes = test::ReadText(replays[0]);
    host::Replay replay = Decoded(bytes);
    EXPECT_FALSE(replay.header.endedByInput);
    test::RunResult played = PlayBack(bytes);
    EXPECT_EQ(played.exitCode, 0) << played.err;
    EXPECT_NE(played.err.find("played whole"), std::string::npos) << played.err;

    replay.header.frames -= 1;  // the header says it ended a frame sooner
    played = PlayBack(host::EncodeReplay(replay));
    EXPECT_EQ(played.exitCode, 7) << played.err;
    EXPECT_NE(played.err.find("the recorded run ended at frame"), std::string::npos) << played.err;
}

// Each change is refused before the first frame (2) or stops the playback naming a frame (7).
TEST(KeptReplay, ADamagedOrForeignReplayIsRefusedOrStoppedAtItsFrame) {
    const std::string& bytes = KeptRun().bytes;
    ASSERT_FALSE(bytes.empty());
    const size_t inputStart = bytes.find("\n\n") + 2;
    auto flipped = [&](size_t at) {
        std::string damaged = bytes;
        damaged[at] ^= 0x20;
        return damaged;
    };
    auto rewritten = [&](auto change) {
        host::Replay replay = Decoded(bytes);
        change(replay);
        return host::EncodeReplay(replay);
    };
    // The frame of the first key after the menu: the F1 that starts the duel.
    const uint64_t startFrame = Decoded(bytes).input.at(2).frame;
    const std::string firstHashAfterStart =
        "frame " + std::to_string((startFrame / host::kReplayHashInterval + 1) * host::kReplayHashInterval) +
        " differs";
    struct Case {
        const char* what;
        std::string file;
        int exitCode;
        std::string said;
    };
    const Case cases[] = {
        {"a byte of the header", flipped(bytes.find("version") + 9), 2, "checksum does not match"},
        {"a byte of the input", flipped(inputStart + 3), 2, "checksum does not match"},
        {"a byte of a hash", flipped(bytes.size() - 8 - 20), 2, "checksum does not match"},
        {"the file cut short", bytes.substr(0, bytes.size() / 2), 2, "checksum does not match"},
        {"not a replay", "capture a\n", 2, "not an airbrawl replay"},
        {"another version", rewritten([](host::Replay& r) { r.header.version = "0.9"; }), 2,
         "made by airbrawl 0.9; this is airbrawl"},
        {"another build", rewritten([](host::Replay& r) { r.header.build = "0000000000000000"; }), 2,
         "made by another build of the game (build 0000000000000000"},
        {"other data", rewritten([](host::Replay& r) { r.header.dataHash ^= 1; }), 2, "made with other data files"},
        {"a hash rewritten", rewritten([](host::Replay& r) { r.hashes[5] ^= 1; }), 7, "frame 350 differs"},
        {"a key taken out", rewritten([](host::Replay& r) { r.input.erase(r.input.begin() + 2); }), 7,
         firstHashAfterStart},
    };
    for (const Case& c : cases) {
        test::RunResult played = PlayBack(c.file);
        EXPECT_EQ(played.exitCode, c.exitCode) << c.what << ": " << played.err;
        EXPECT_NE(played.err.find(c.said), std::string::npos) << c.what << ": " << played.err;
        EXPECT_EQ(played.err.find("played whole"), std::string::npos) << c.what;
        EXPECT_FALSE(fs::exists(played.directory / "c.png") && c.exitCode == 2) << c.what << ": refused, yet it ran";
    }
}

// Two bots press keys far more often than people do: five minutes of theirs, at each level.
TEST(KeptReplay, FiveMinutesOfTwoBotsKeepInFiftyKilobytes) {
    constexpr uint64_t kFiveMinutes = 21026;  // frames
    for (const char* level : {"easy", "normal", "hard"}) {
        std::string bot = std::string(":") + level;
        test::RunResult run =
            RunAirbrawl(DuelScript({}), {"--bot", "1" + bot, "--bot", "2" + bot, "--replay-dir", "kept"}, std::nullopt,
                        kStartFrame + kFiveMinutes);
        std::vector<fs::path> replays = Replays(run.directory / "kept");
        ASSERT_EQ(replays.size(), 1u) << level << ": " << run.err;
        uintmax_t size = fs::file_size(replays[0]);
        EXPECT_LE(size, 50u * 1024) << level;
        EXPECT_GT(Decoded(test::ReadText(replays[0])).input.size(), 1000u) << level << ": the bots flew";
        std::printf("%s bots, five minutes: %ju bytes\n", level, size);
    }
}

// Headless keeps a replay only into a folder named for it: neither XDG_DATA_HOME nor HOME gets one;
// and a run that never reaches its first frame (no data) keeps none.
TEST(KeptReplay, HeadlessRunsKeepReplaysOnlyWhereTold) {
    fs::path home = fs::path(AIRBRAWL_TEST_OUTPUT_DIR) / "replay-e2e" / "home";
    fs::remove_all(home);
    fs::create_directories(home / "data");
    const std::string noData = (home / "no-data").string();
    fs::create_directories(noData);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string data;
        int exitCode;
        bool kept;
    };
    for (const Case& c : {Case{"no folder named", {}, AIRBRAWL_DATA_DIR, 3, false},
                          Case{"--replays=no", {"--replay-dir", "kept", "--replays=no"}, AIRBRAWL_DATA_DIR, 3, false},
                          Case{"--replay-dir", {"--replay-dir", "kept"}, AIRBRAWL_DATA_DIR, 3, true},
                          Case{"no data files", {"--replay-dir", "kept"}, noData, 10, false}}) {
        std::vector<std::string> arguments = {AIRBRAWL_BINARY, "--headless",   "--no-config", "--data",
                                              c.data,          "--max-frames", "100"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        fs::path run = home / "run";
        fs::remove_all(run);
        fs::create_directories(run);
        test::ChildProcess game(arguments,
                                {.environment = {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string()},
                                 .directory = run,
                                 .out = "stdout.txt",
                                 .err = "stderr.txt"});
        EXPECT_EQ(game.Wait().code, c.exitCode) << c.what;
        EXPECT_EQ(Replays(run / "kept").size(), c.kept ? 1u : 0u) << c.what;
        EXPECT_FALSE(fs::exists(home / "data" / "airbrawl")) << c.what;
        EXPECT_FALSE(fs::exists(home / ".local")) << c.what;
    }
}

}  // namespace

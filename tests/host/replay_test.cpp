// The replay file: what is written reads back the same, any byte changed or
// cut away is refused, another build is told apart; the folder keeps its
// newest and never touches a file not of its naming.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/common/replay.h"
#include "host/common/replay_folder.h"
#include "support/run_airbrawl.h"

namespace {

namespace fs = std::filesystem;
using host::Replay;
using host::ReplayFrame;

// Checks the replay file and the folder it is kept in. The ReplayFile tests work in memory:
// SmallReplay goes through EncodeReplay and DecodeReplay, whole or damaged, and ReplayMismatch
// compares headers alone. The ReplayFolder tests use real directories, each made empty by Folder,
// to check how KeepReplay picks names and what PruneReplays deletes; IsReplayFileName decides
// which names count as replays. The last test changes the process's environment and has to restore
// it before it ends.
pc::JoystickState Stick(int x, int y, bool button1) { return {true, x, y, button1, false}; }

// Frame 0, a frame with more bytes than one record holds, the stick at both ends of its axes and
// gone again, and frames far apart.
Replay SmallReplay() {
    Replay replay;
    replay.header = {"1.0",
                     "0123456789abcdef",
                     0xfeedface12345678ULL,
                     "EI",
                     "2026-12-21 10:41:44",
                     "battlefield 3, keyboard 1 against joystick",
                     5000,
                     true,
                     3};
    replay.input.push_back({0, {0x1e, 0x9e}, std::nullopt});
    replay.input.push_back({1, std::vector<uint8_t>(130, 0x2a), Stick(-32768, 32767, true)});
    replay.input.push_back({71, {}, Stick(32767, -32768, false)});
    replay.input.push_back({72, {0xe0, 0x48}, pc::JoystickState{}});
    replay.input.push_back({4999, {0xe0, 0xc8}, std::nullopt});
    // Hashes stand at frame 0 and every interval after it up to the last frame; with 70 frames
    // between them that is 0 to 4970, 72 in all.
    for (uint64_t frame = 0; frame <= 5000; frame += host::kReplayHashInterval) replay.hashes.push_back(frame * 977);
    return replay;
}

TEST(ReplayFile, ReadsBackWhatWasWritten) {
    Replay written = SmallReplay();
    Replay read;
    std::string why;
    ASSERT_TRUE(host::DecodeReplay(host::EncodeReplay(written), read, why)) << why;
    EXPECT_EQ(read.input, written.input);
    EXPECT_EQ(read.hashes, written.hashes);
    const host::ReplayHeader& h = read.header;
    // Compares field by field, so a field added to the header has to be added to both lists here
    // or its loss goes unnoticed.
    EXPECT_EQ(
        std::tie(h.version, h.build, h.dataHash, h.sound, h.made, h.choices, h.frames, h.endedByInput, h.exitCode),
        std::tie(written.header.version, written.header.build, written.header.dataHash, written.header.sound,
                 written.header.made, written.header.choices, written.header.frames, written.header.endedByInput,
                 written.header.exitCode));
}

// Every byte of a file, flipped in turn, and every shorter length: none reads as a replay.
TEST(ReplayFile, AnyByteChangedOrCutAwayIsRefused) {
    const std::string bytes = host::EncodeReplay(SmallReplay());
    Replay read;
    std::string why;
    for (size_t at = 0; at < bytes.size(); at++) {
        std::string damaged = bytes;
        // Flips just the lowest bit. A text digit 0 becomes 1, which still reads as a digit, so
        // well-formed contents alone must not be enough for DecodeReplay.
        damaged[at] ^= 0x01;
        EXPECT_FALSE(host::DecodeReplay(damaged, read, why)) << "byte " << at << " changed";
    }
    // Starts at the empty string and stops one byte short of the full length, which is the one
    // that does decode.
    for (size_t length = 0; length < bytes.size(); length++) {
        EXPECT_FALSE(host::DecodeReplay(bytes.substr(0, length), read, why)) << "cut to " << length;
    }
}

TEST(ReplayFile, AnotherVersionBuildOrDataSetIsNamed) {
    const host::ReplayHeader here = SmallReplay().header;
    struct Case {
        const char* what;
        host::ReplayHeader file;
        const char* said;
    };
    // Each copy differs from here in one field only, so the message found must come from that
    // field.
    host::ReplayHeader version = here, build = here, data = here;
    version.version = "0.9";
    build.build = "fedcba9876543210";
    data.dataHash ^= 1;
    for (const Case& c : {Case{"version", version, "made by airbrawl 0.9; this is airbrawl 1.0"},
                          Case{"build", build, "another build of the game (build fedcba9876543210"},
                          Case{"data", data, "other data files"}}) {
        EXPECT_NE(host::ReplayMismatch(c.file, here).find(c.said), std::string::npos)
            << c.what << ": " << host::ReplayMismatch(c.file, here);
    }
    // An empty string is how ReplayMismatch says that the replay fits this game.
    EXPECT_EQ(host::ReplayMismatch(here, here), "");
}

TEST(ReplayFile, PlayingTimeIsMinutesAndSeconds) {
    EXPECT_EQ(host::PlayingTime(0), "0:00");
    EXPECT_EQ(host::PlayingTime(70), "0:00");  // 70 frames are a little under a second
    // The step between 70 and 71 rules out a flat 70 frames a second, which would already show
    // 0:01 for 70. The next case fits too: 21026 frames over 300 seconds is about 70.09 a second.
    EXPECT_EQ(host::PlayingTime(71), "0:01");
    EXPECT_EQ(host::PlayingTime(21026), "5:00");
}

// A folder of its own under the test output.
fs::path Folder(const std::string& name) {
    fs::path folder = fs::path(AIRBRAWL_TEST_OUTPUT_DIR) / "replay-folder" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The temporary stream closes at the end of the statement, so the file is complete on return.
void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(ReplayFolder, NamesAreTheStartingTimeAndNeverTaken) {
    std::tm started{};
    // std::tm counts years from 1900 and months from 0, so month 11 is the 12 in the expected
    // names.
    started.tm_year = 2026 - 1900;
    started.tm_mon = 11;
    started.tm_mday = 21;
    started.tm_hour = 9;
    started.tm_min = 5;
    started.tm_sec = 7;
    fs::path folder = Folder("names") / "made";  // made when missing
    std::vector<std::string> names;
    for (int run = 0; run < 3; run++) {
        fs::path path;
        std::string error;
        // The same starting time goes in on each round, so the first run gets the plain name and
        // the later ones the suffixes -2 and -3.
        ASSERT_TRUE(host::KeepReplay(folder, "replay " + std::to_string(run), started, path, error)) << error;
        names.push_back(path.filename().string());
        EXPECT_TRUE(host::IsReplayFileName(names.back()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"airbrawl-20261221-090507.replay", "airbrawl-20261221-090507-2.replay",
                                               "airbrawl-20261221-090507-3.replay"}));
    EXPECT_EQ(test::ReadText(folder / names[0]), "replay 0") << "the first is never overwritten";
    // Each name breaks the pattern in one place: something after the extension, another prefix, a
    // date of seven digits, a suffix of 0, a suffix that is no number.
    for (const char* stranger :
         {"airbrawl-20261221-090507.replay.bak", "notes-20261221-090507.replay", "airbrawl-2026122-090507.replay",
          "airbrawl-20261221-090507-0.replay", "airbrawl-20261221-090507-x.replay"}) {
        EXPECT_FALSE(host::IsReplayFileName(stranger)) << stranger;
    }
}

// Runs started in the same second, at once (two windows of one online duel): each gets a name.
TEST(ReplayFolder, RunsEndingAtOnceEachKeepTheirOwn) {
    constexpr int kRuns = 8, kEach = 10;
    fs::path folder = Folder("at-once");
    std::tm started{};
    started.tm_year = 2026 - 1900;
    started.tm_mday = 1;
    // Shared by all the threads, hence atomic; path and error are local to each round.
    std::atomic<int> failed = 0;
    std::vector<std::thread> runs;
    for (int run = 0; run < kRuns; run++) {
        runs.emplace_back([&] {
            for (int i = 0; i < kEach; i++) {
                fs::path path;
                std::string error;
                if (!host::KeepReplay(folder, "replay", started, path, error)) failed++;
            }
        });
    }
    // The threads hold references to this function's locals, so they must be joined before it
    // returns, and before the count is read.
    for (std::thread& run : runs) run.join();
    EXPECT_EQ(failed, 0);
    size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        kept += host::IsReplayFileName(entry.path().filename().string());
    // All 80 share one starting time. If two runs had taken the same name, fewer files than that
    // would be left.
    EXPECT_EQ(kept, static_cast<size_t>(kRuns * kEach));
}

TEST(ReplayFolder, KeepsTheNewestOfItsOwnAndNothingElseGoes) {
    fs::path folder = Folder("prune");
    // 501 of ours, across a day change and with second takers of one second; a stranger; a folder.
    std::vector<std::string> ours;
    for (int i = 0; i < 500; i++) {
        char name[64];
        // One name a minute, 250 to a day: i = 249 gives 20261221-040900 and i = 250 gives
        // 20261222-001000. Within an hour i % 60 does not repeat, so all 500 names differ.
        std::snprintf(name, sizeof name, "airbrawl-2026122%d-%02d%02d00.replay", 1 + i / 250, i % 250 / 60, i % 60);
        ours.push_back(name);
    }
    ours.push_back("airbrawl-20261222-040959-2.replay");  // a second taker of its second
    for (const std::string& name : ours) Touch(folder / name);
    // Both 1999 entries are older by name than any of ours, so pruning would take them first if it
    // went by the date alone.
    Touch(folder / "airbrawl-19990101-000000.replay.txt");
    // This name does fit the pattern; only its being a directory keeps it from being counted or
    // removed.
    fs::create_directory(folder / "airbrawl-19990101-000000-2.replay");
    EXPECT_EQ(host::PruneReplays(folder, host::kReplaysKept), 1u);
    EXPECT_FALSE(fs::exists(folder / "airbrawl-20261221-000000.replay")) << "the oldest goes";
    EXPECT_TRUE(fs::exists(folder / "airbrawl-20261221-000100.replay"));
    EXPECT_TRUE(fs::exists(folder / "airbrawl-20261222-040959-2.replay"));
    EXPECT_TRUE(fs::exists(folder / "airbrawl-19990101-000000.replay.txt")) << "a stranger's file stays";
    EXPECT_TRUE(fs::is_directory(folder / "airbrawl-19990101-000000-2.replay"));
    // The first call left exactly the number to keep, so a second finds nothing to do.
    EXPECT_EQ(host::PruneReplays(folder, host::kReplaysKept), 0u);
}

// The XDG rule, with the test's own variables put back after.
TEST(ReplayFolder, DefaultFolderFollowsXdgDataHome) {
    // Copied into strings because the pointer from getenv may not stay valid once setenv changes
    // the variable.
    std::string savedData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    struct Case {
        const char* data;  // nullptr: unset
        const char* home;
        const char* folder;
    };
    // An empty or relative XDG_DATA_HOME is treated like an unset one and falls back to
    // .local/share under HOME. With neither variable set the result is an empty path.
    for (const Case& c :
         {Case{"/xdg/data", "/home/p", "/xdg/data/airbrawl/replays"},
          Case{"", "/home/p", "/home/p/.local/share/airbrawl/replays"},
          Case{"relative/data", "/home/p", "/home/p/.local/share/airbrawl/replays"},
          Case{nullptr, "/home/p", "/home/p/.local/share/airbrawl/replays"}, Case{nullptr, nullptr, ""}}) {
        c.data ? setenv("XDG_DATA_HOME", c.data, 1) : unsetenv("XDG_DATA_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        // An EXPECT, not an ASSERT: a failing case must not leave the function before the
        // variables are put back.
        EXPECT_EQ(host::DefaultReplayFolder(), fs::path(c.folder)) << (c.data ? c.data : "(unset)");
    }
    savedData.empty() ? unsetenv("XDG_DATA_HOME") : setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    savedHome.empty() ? unsetenv("HOME") : setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace

// What the session hands the machine at each retrace start: a key pressed and
// released within one frame is held for that frame, from a script, from the
// window and in the recording alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "host/common/script.h"
#include "host/common/session.h"
#include "pc/vga.h"
#include "support/run_airbrawl.h"

namespace {

namespace fs = std::filesystem;

using Deliveries = std::map<uint64_t, std::vector<uint8_t>>;

// Runs frames 1..last; `live` is called before each retrace start, as the window's events arrive.
template <typename Live>
Deliveries RunFrames(host::Session& session, uint64_t last, Live live) {
    pc::Vga vga;
    Deliveries got;
    for (uint64_t frame = 1; frame <= last; frame++) {
        live(frame);
        pc::HostInput input;
        session.RetraceStart(frame, vga, input);
        if (!input.keyboardBytes.empty()) got[frame] = input.keyboardBytes;
    }
    return got;
}

host::Script Parse(const std::string& text) {
    std::string error;
    std::optional<host::Script> script = host::ParseScript(text, error);
    EXPECT_TRUE(script) << error;
    return script.value_or(host::Script{});
}

TEST(Session, AKeyReleasedInTheFrameItWentDownInIsReleasedAtTheNext) {
    fs::path record = fs::temp_directory_path() / ("airbrawl-session-" + std::to_string(getpid()) + ".txt");
    host::SessionOptions options;
    // a: tapped within frame 2; up then down of the same key stays as it is; b after a's release waits with it.
    options.script = Parse("2 down a\n2 up a\n2 down b\n4 down c\n5 up c\n5 down c\n");
    options.recordPath = record;
    host::Session session(std::move(options));
    Deliveries got = RunFrames(session, 6, [](uint64_t) {});
    Deliveries want = {{2, {0x1E}}, {3, {0x9E, 0x30}}, {4, {0x2E}}, {5, {0xAE, 0x2E}}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(session.Finish(0), 0) << "the recording takes its name once complete";
    EXPECT_EQ(test::ReadText(record), "0 recording\n2 down a\n3 up a\n3 down b\n4 down c\n5 up c\n5 down c\n6 end\n")
        << "the recording says what the game was given";
    fs::remove(record);
}

TEST(Session, TheWindowsQuickTapsAndGreyKeysToo) {
    host::Session session(host::SessionOptions{});
    Deliveries got = RunFrames(session, 4, [&](uint64_t frame) {
        if (frame != 2) return;
        session.LiveKey(0x48 | host::kExtended, true);
        session.LiveKey(0x48 | host::kExtended, false);
        session.LiveKey(0x48 | host::kExtended, true);
        session.LiveKey(0x48 | host::kExtended, false);
    });
    // Each press is held for a frame of its own.
    Deliveries want = {{2, {0xE0, 0x48}}, {3, {0xE0, 0xC8, 0xE0, 0x48}}, {4, {0xE0, 0xC8}}};
    EXPECT_EQ(got, want);
}

// More taps a frame than frames can carry, sustained: what cannot be given in time is merged,
// the backlog stays small, the key ends as it was left, and the recording replays to what the
// machine was given.
TEST(Session, TwoTapsAFrameForAMinuteAndMoreCostABoundedBacklog) {
    constexpr uint64_t kTappingFrames = 60'000;
    constexpr uint64_t kCalmFrames = 20;
    fs::path record = fs::temp_directory_path() / ("airbrawl-session-taps-" + std::to_string(getpid()) + ".txt");
    host::SessionOptions options;
    options.recordPath = record;
    host::Session session(std::move(options));
    const host::KeyCode a = *host::ParseKey("a");
    Deliveries got = RunFrames(session, kTappingFrames + kCalmFrames, [&](uint64_t frame) {
        for (int tap = 0; tap < 2 && frame <= kTappingFrames; tap++) {
            session.LiveKey(a, true);
            session.LiveKey(a, false);
        }
    });
    ASSERT_EQ(session.Finish(0), 0);
    ASSERT_FALSE(got.empty());
    EXPECT_LE(got.rbegin()->first, kTappingFrames + 10) << "the taps were still being given long after they ended";
    EXPECT_EQ(got.rbegin()->second.back(), 0x9E) << "the key did not end up";
    for (const auto& [frame, bytes] : got) ASSERT_LE(bytes.size(), 4u) << "frame " << frame;
    EXPECT_GE(got.size(), kTappingFrames) << "a tap a frame still gets through";

    host::SessionOptions replay;
    replay.script = Parse(test::ReadText(record));
    host::Session replayed(std::move(replay));
    EXPECT_EQ(RunFrames(replayed, kTappingFrames + kCalmFrames, [](uint64_t) {}), got);
    fs::remove(record);
}

}  // namespace

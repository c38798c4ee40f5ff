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
    EXPECT_EQ(test::ReadText(record), "2 down a\n3 up a\n3 down b\n4 down c\n5 up c\n5 down c\n")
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

}  // namespace

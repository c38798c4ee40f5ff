// A replay's stream for watchers: what the writer made reads back as the same
// replay however the bytes are split on the way, how far it is complete grows
// as it comes, and bytes no writer made stop the reader.
#include <gtest/gtest.h>

#include <random>

#include "host/common/replay_stream.h"

namespace {

using host::Replay;
using host::ReplayStreamReader;
using host::ReplayStreamWriter;

// Checks ReplayStreamWriter against ReplayStreamReader directly in memory. Record plays a made-up
// run into a writer and builds, next to the stream, the Replay that ought to come out of it;
// afterFrame ties each frame to a length of the stream. The tests feed that stream to fresh
// readers in random pieces, frame by frame without the end, or spoiled. After a good Feed,
// MoveInto carries what was decoded into the caller's Replay, so one Replay has to be passed
// through the whole run.
host::ReplayHeader Header() {
    host::ReplayHeader header;
    header.version = "1.0";
    header.build = "0123456789abcdef";
    header.dataHash = 0xfeedface12345678ULL;
    header.sound = "EI";
    header.made = "2026-12-21 10:41:44";
    return header;
}

// A run as a session records it: a hash every 70 frames before the frame's input, then the input,
// with a frame of many bytes, the stick at both ends and gone, and long quiet stretches.
struct RecordedRun {
    Replay replay;
    std::vector<uint8_t> stream;
    std::vector<size_t> afterFrame;  // the stream's length once each frame was recorded
};

RecordedRun Record(uint64_t lastFrame) {
    RecordedRun run;
    run.replay.header = Header();
    ReplayStreamWriter writer(run.replay.header, 3);
    auto take = [&] {
        std::vector<uint8_t> bytes = writer.Take();
        run.stream.insert(run.stream.end(), bytes.begin(), bytes.end());
    };
    // What the writer gives before any frame goes in first, so afterFrame[0] counts it too.
    take();
    for (uint64_t frame = 0; frame <= lastFrame; frame++) {
        if (frame % host::kReplayHashInterval == 0) {
            // The value differs from frame to frame, 5 at frame 0 and 68395 at frame 70, so a lost
            // or swapped hash shows.
            writer.Hash(frame, frame * 977 + 5);
            run.replay.hashes.push_back(frame * 977 + 5);
        }
        pc::HostInput input;
        if (frame == 1) input.keyboardBytes.assign(130, 0x2a);
        // Hits frames 3, 100, 197 and so on. The second byte follows the frame, 0x64 at 100 and
        // 0x45 at 197, so input given to the wrong frame shows.
        if (frame % 97 == 3) input.keyboardBytes = {0xe0, static_cast<uint8_t>(frame & 0x7f)};
        if (frame == 200) input.joystick = pc::JoystickState{true, -32768, 32767, true, false};
        if (frame == 201) input.joystick = pc::JoystickState{};
        // Quiet frames go to the writer but not into the expected replay, so the reader must
        // return no empty entries for them. Frame 201 does count: its joystick is present, though
        // in its default state.
        if (!input.keyboardBytes.empty() || input.joystick) {
            run.replay.input.push_back({frame, input.keyboardBytes, input.joystick});
        }
        writer.Took(frame, input);
        take();
        run.afterFrame.push_back(run.stream.size());
    }
    writer.End(lastFrame, true, 0);
    take();
    run.replay.header.frames = lastFrame;
    run.replay.header.endedByInput = true;
    return run;
}

TEST(ReplayStream, ReadsBackTheRecordedReplayHoweverItIsSplit) {
    RecordedRun run = Record(3000);
    std::mt19937 random(5);
    for (int split = 0; split < 20; split++) {
        ReplayStreamReader reader;
        Replay read;
        std::string why;
        for (size_t at = 0; at < run.stream.size();) {
            // Ten rounds use pieces of 1 to 7 bytes, small enough to cut the head's lines apart;
            // the other ten go up to 900. The seed is fixed, so a failing split comes back on the
            // next run.
            size_t size = std::min<size_t>(run.stream.size() - at, 1 + random() % (split < 10 ? 7 : 900));
            ASSERT_TRUE(reader.Feed(std::span(run.stream).subspan(at, size), why)) << why;
            reader.MoveInto(read);
            at += size;
        }
        ASSERT_TRUE(reader.ended());
        EXPECT_EQ(reader.delaySeconds(), 3);
        EXPECT_EQ(read.input, run.replay.input);
        EXPECT_EQ(read.hashes, run.replay.hashes);
        EXPECT_EQ(read.header.version, "1.0");
        EXPECT_EQ(read.header.dataHash, 0xfeedface12345678ULL);
        EXPECT_EQ(read.header.frames, 3000u);
        EXPECT_TRUE(read.header.endedByInput);
    }
}

TEST(ReplayStream, WhatIsCompleteGrowsEveryHalfSecondAndNeverAheadOfTheInput) {
    RecordedRun run = Record(1000);
    ReplayStreamReader reader;
    Replay read;
    std::string why;
    size_t fed = 0;
    for (uint64_t frame = 0; frame <= 1000; frame++) {
        // Feeds only what this frame added. The first piece starts at 0 and so brings the head; a
        // frame that added nothing gives an empty span, which Feed must accept.
        ASSERT_TRUE(reader.Feed(std::span(run.stream).subspan(fed, run.afterFrame[frame] - fed), why)) << why;
        fed = run.afterFrame[frame];
        reader.MoveInto(read);
        // Every frame it calls complete has all its input here.
        for (const host::ReplayFrame& took : run.replay.input) {
            if (took.frame >= reader.knownBefore()) break;
            EXPECT_TRUE(std::find(read.input.begin(), read.input.end(), took) != read.input.end()) << took.frame;
        }
        EXPECT_LE(reader.knownBefore(), frame + 1);
        // With frames 0 to 500 recorded, knownBefore is at most 501 and lags by at most
        // kStreamFlushFrames. The sum stands on the left because an unsigned difference would wrap
        // in the first frames.
        EXPECT_GE(reader.knownBefore() + host::kStreamFlushFrames, frame + 1) << "sent on every half second";
    }
    // The bytes from End lie past the last afterFrame entry and were not fed, so the length is
    // still open.
    EXPECT_EQ(read.header.frames, host::kReplayLargestFrame) << "no end before the end";
}

TEST(ReplayStream, BytesNoWriterMadeStopTheReader) {
    RecordedRun run = Record(400);
    std::string head(run.stream.begin(), run.stream.begin() + 80);
    // The first blank line closes the text head; body is the offset just after it, where the
    // compressed part starts.
    size_t body = std::string(run.stream.begin(), run.stream.end()).find("\n\n") + 2;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = run.stream;
        bytes[at] = value;
        return bytes;
    };
    auto more = [&] {
        std::vector<uint8_t> bytes = run.stream;
        bytes.push_back(0);
        return bytes;
    };
    // No blank line follows, so the reader must refuse this without waiting for a whole head.
    // longDelay is a whole head whose delay is one second over the limit.
    std::string otherFormat = "airbrawl watch 2\ndelay 2\n";
    std::string longDelay = "airbrawl watch 1\ndelay 31\nversion 1\nbuild b\ndata 0\nsound EI\nmade -\n\n";
    std::vector<Case> cases = {
        {"another format", {otherFormat.begin(), otherFormat.end()}},
        {"a delay past 30 s", {longDelay.begin(), longDelay.end()}},
        {"a head with no end", std::vector<uint8_t>(5000, 'a')},
        {"deflate damaged", changed(body + 1, static_cast<uint8_t>(run.stream[body + 1] ^ 0xff))},
        {"bytes after the end", more()},
    };
    for (const Case& c : cases) {
        ReplayStreamReader reader;
        std::string why;
        bool good = true;
        for (size_t at = 0; good && at < c.bytes.size(); at += 64) {
            good = reader.Feed(std::span(c.bytes).subspan(at, std::min<size_t>(64, c.bytes.size() - at)), why);
        }
        EXPECT_FALSE(good) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        // The byte comes from the undamaged stream, so only the earlier refusal can turn it away.
        EXPECT_FALSE(reader.Feed(std::span(run.stream).first(1), why)) << c.what << ": it stays stopped";
    }
}

}  // namespace

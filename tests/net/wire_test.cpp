// The one reader of what comes from the network: what we write reads back,
// and nothing else reads at all.
#include "net/wire.h"

#include <gtest/gtest.h>

namespace {

using host::InputEvent;

// An extended key going down, a plain key going up, a joystick at both ends of its axis range, and
// a joystick left at its defaults.
std::vector<InputEvent> SomeEvents() {
    return {{InputEvent::Kind::Key, 0x48 | host::kExtended, true, {}},
            {InputEvent::Kind::Key, 0x2A, false, {}},
            {InputEvent::Kind::Joystick, 0, false, {true, -32768, 32767, true, false}},
            {InputEvent::Kind::Joystick, 0, false, {}}};
}

TEST(Wire, EveryMessageReadsBackAsWritten) {
    // Input must stay at index 4, which the checks after the loop read by number. Its frame
    // numbers lie above the signed 32-bit range and its middle frame has no events.
    const net::Message messages[] = {
        net::MakeHello("1.0", 0x0123456789ABCDEFULL, 4, "810016a94e63cf1f"),
        net::MakeRefuse(net::Refusal::Data),
        net::MakePing(77, true),
        net::MakeStart(30, 123456),
        net::MakeInput({4000000000u, 3999999990u, 12, -7, 3999999980u, ~0ULL, {SomeEvents(), {}, SomeEvents()}}),
        net::MakeDisagree(9),
        net::MakeHold(4000000000u),
        net::MakeStatePart(8, std::vector<uint8_t>(3000, 0xA5), 2000),
        net::MakeMended(8, 20, true),
    };
    for (const net::Message& sent : messages) {
        std::optional<net::Message> got = net::Parse(net::Encode(sent));
        ASSERT_TRUE(got) << int(sent.kind);
        EXPECT_EQ(got->kind, sent.kind);
        // Comparing the encoded bytes covers every field that is sent without naming each one.
        EXPECT_EQ(net::Encode(*got), net::Encode(sent));
    }
    EXPECT_EQ(net::Parse(net::Encode(messages[4]))->input.frames[2], SomeEvents());
    EXPECT_EQ(net::Parse(net::Encode(messages[4]))->input.lead, -7);
}

// A state goes in parts that each fit a message, and come together as it was.
TEST(Wire, AStateSentInPartsComesTogether) {
    // The largest state allowed, so the offsets run over their whole range.
    std::vector<uint8_t> state(net::kMaxStateBytes);
    // i * 7 alone repeats every 256 bytes. The i / 251 term breaks that: byte 0 is 0 but byte 256
    // is 1, so a part misplaced by 256 bytes shows.
    for (size_t i = 0; i < state.size(); i++) state[i] = static_cast<uint8_t>(i * 7 + i / 251);
    std::vector<uint8_t> together;
    // The step is whatever the part carried, as the encoder decides how much fits. A part with no
    // bytes would not advance the offset, but Parse refuses it and the assertion ends the loop.
    for (uint32_t offset = 0; offset < state.size();) {
        std::vector<uint8_t> bytes = net::Encode(net::MakeStatePart(5, state, offset));
        EXPECT_LE(bytes.size(), net::kMaxMessageBytes);
        std::optional<net::Message> part = net::Parse(bytes);
        ASSERT_TRUE(part);
        EXPECT_EQ(part->statePart.offset, offset);
        together.insert(together.end(), part->statePart.bytes.begin(), part->statePart.bytes.end());
        offset += static_cast<uint32_t>(part->statePart.bytes.size());
    }
    EXPECT_EQ(together, state);
}

TEST(Wire, MalformedBytesAreNoMessage) {
    // One good message that the cases damage a byte at a time: it is at frame 5, its first carried
    // frame is also 5, and it holds one frame of four events.
    std::vector<uint8_t> input = net::Encode(net::MakeInput({5, 5, 3, 0, 4, 1, {SomeEvents()}}));
    // These offsets follow the encoded layout and must move with it: kFirst is 9, kFrames 30,
    // kCount 31 and kFirstEvent 32.
    constexpr size_t kFirst = 4 + 1 + 4;  // magic, kind, frame: then the first frame carried
    // then received, lead, hash frame and hash: the count of frames, and the first frame's of events
    constexpr size_t kFrames = kFirst + 4 + 4 + 1 + 4 + 8;
    constexpr size_t kCount = kFrames + 1;
    constexpr size_t kFirstEvent = kCount + 1;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each call damages a fresh copy, so a case differs from the good message in one byte only.
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = input;
        bytes[at] = value;
        return bytes;
    };
    std::vector<uint8_t> truncated(input.begin(), input.end() - 1), longer = input;
    longer.push_back(0);
    std::vector<uint8_t> hello = net::Encode(net::MakeHello("1.0", 1, 0));
    // Byte 5 follows the four of magic and the kind, and holds the version's length.
    hello[5] = net::kMaxVersionLength + 1;  // a version longer than any we send
    // A state part saying it holds bytes `offset`.. of a state of `size` bytes, `length` bytes of them.
    auto statePart = [](uint32_t size, uint32_t offset, size_t length) {
        // Built by hand, since the size, offset and length must be free to contradict each other.
        // MakeHold only supplies a message whose kind and part are then replaced.
        net::StatePart part{1, size, offset, std::vector<uint8_t>(length, 1)};
        net::Message message = net::MakeHold(0);
        message.kind = net::Message::Kind::StatePart;
        message.statePart = part;
        return net::Encode(message);
    };
    // An event takes eight bytes here, so kFirstEvent + 2 * 8 + 7 is the last byte of the third
    // event, the joystick's buttons, where 4 sets a bit above the two allowed. The part at 95 with
    // 10 bytes would end at 105 in a state of 100.
    const Case cases[] = {
        {"empty", {}},
        {"not ours", with(0, 'X')},
        {"unknown kind", with(4, 99)},
        {"cut short", truncated},
        {"a byte too many", longer},
        {"more frames than it holds", with(kFrames, 2)},
        {"more frames than a datagram may carry", with(kFrames, net::kMaxFramesPerInput + 1)},
        {"input of frames after the one it is at", with(kFirst, 6)},
        {"more events than it holds", with(kCount, 5)},
        {"more events than a frame may have", with(kCount, net::kMaxEventsPerFrame + 1)},
        {"unknown event", with(kFirstEvent, 9)},
        {"key code 0", with(kFirstEvent + 1, 0)},
        {"key code above 127", with(kFirstEvent + 1, 0x80)},
        {"key code beyond the grey keys", with(kFirstEvent + 2, 0x02)},
        {"buttons beyond two", with(kFirstEvent + 2 * 8 + 7, 4)},
        {"version longer than its bytes", hello},
        {"build longer than any we send",
         [] {
             std::vector<uint8_t> hello = net::Encode(net::MakeHello("1.0", 1, 0, "b"));
             // The one-letter build ends the message, so its length is the byte before the last.
             hello[hello.size() - 2] = net::kMaxVersionLength + 1;
             return hello;
         }()},
        {"a delay beyond 30",
         [] {
             std::vector<uint8_t> start = net::Encode(net::MakeStart(1, 0));
             // The delay is the first byte after magic and kind.
             start[5] = net::kMaxInputDelay + 1;
             return start;
         }()},
        {"longer than any message", std::vector<uint8_t>(net::kMaxMessageBytes + 1, 0)},
        {"a state part past its state's end", statePart(100, 95, 10)},
        {"a state part with no bytes", statePart(100, 0, 0)},
        {"a state part after its state", statePart(100, 100, 1)},
        {"a state larger than a state can be", statePart(net::kMaxStateBytes + 1, 0, 10)},
        {"mended to a present before its frame",
         [] {
             // Frame and present are both 8, which is the lowest present allowed; 7 then falls one
             // short.
             std::vector<uint8_t> mended = net::Encode(net::MakeMended(8, 8, true));
             mended[9] = 7;  // the present's low byte
             return mended;
         }()},
        {"mended neither done nor not",
         [] {
             std::vector<uint8_t> mended = net::Encode(net::MakeMended(8, 9, false));
             // The last byte is the done flag, which may be 0 or 1.
             mended.back() = 2;
             return mended;
         }()},
    };
    for (const Case& c : cases) EXPECT_FALSE(net::Parse(c.bytes)) << c.what;
}

}  // namespace

/*
 * Turns a Message into bytes and back. Encode writes the magic number, the kind and then the
 * fields of that kind through Writer; Parse checks the same header and lets ReadBody read the
 * fields through Reader, refusing a value out of range and bytes left over. The field order in
 * Encode and ReadBody has to stay the same, and the byte counts below have to follow both. The
 * Make functions fill in a Message without encoding it, and MakeStatePart also cuts a state down
 * to what fits one message.
 */
#include "net/wire.h"

#include <algorithm>

namespace net {

namespace {

constexpr uint8_t kEventKeyUp = 0, kEventKeyDown = 1, kEventJoystick = 2, kEventJoystickOff = 3;
// Bits of one byte, so 3 is both buttons and anything above it is refused.
constexpr uint8_t kButton1 = 1, kButton2 = 2;
constexpr host::KeyCode kHighestKey = 0x7F | host::kExtended;
// Kind 1, key 2, x 2, y 2 and buttons 1, the same for keys and joystick.
constexpr size_t kEventBytes = 8;             // an input event on the wire
constexpr size_t kFrameHeaderBytes = 1;       // a frame's count of events
// Magic 4, kind 1, frame, first and received 12, lead 1, hashFrame 4, stateHash 8 and the count of
// frames 1 make 31. A field added to Input changes this, and InputBytes with it.
constexpr size_t kInputHeaderBytes = 31;      // an Input message before its frames: magic, kind and fields
// Magic 4, kind 1, then frame, size and offset at 4 each make 17.
constexpr size_t kStatePartHeaderBytes = 17;  // a StatePart before its bytes: magic, kind and fields
// 1024 - 17 = 1007 bytes.
constexpr size_t kStatePartBytes = kMaxMessageBytes - kStatePartHeaderBytes;  // of the state in one part

// Appends fields low byte first, the wider ones built from the narrower: U16(0x1234) gives 0x34,
// 0x12.
class Writer {
public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) { U8(v & 0xFF), U8(v >> 8); }
    void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
    void U64(uint64_t v) { U32(v & 0xFFFFFFFF), U32(v >> 32); }
    std::vector<uint8_t> bytes;
};

// Reads little-endian fields; once a read runs past the end, every later read fails too.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool U8(uint8_t& v) {
        // Clearing ok_ makes the failure stick, so a chain of reads can be judged by its last
        // result or by AtEnd.
        if (!ok_ || at_ >= bytes_.size()) return ok_ = false;
        v = bytes_[at_++];
        return true;
    }
    bool U16(uint16_t& v) {
        uint8_t lo = 0, hi = 0;
        if (!U8(lo) || !U8(hi)) return false;
        v = static_cast<uint16_t>(lo | hi << 8);
        return true;
    }
    bool U32(uint32_t& v) {
        uint16_t lo = 0, hi = 0;
        if (!U16(lo) || !U16(hi)) return false;
        v = lo | static_cast<uint32_t>(hi) << 16;
        return true;
    }
    bool U64(uint64_t& v) {
        uint32_t lo = 0, hi = 0;
        if (!U32(lo) || !U32(hi)) return false;
        v = lo | static_cast<uint64_t>(hi) << 32;
        return true;
    }
    bool Text(std::string& text, size_t length) {
        // Compares with what is left instead of adding to at_, so a large length cannot overflow;
        // at_ never passes the end, so the subtraction does not wrap.
        if (!ok_ || bytes_.size() - at_ < length) return ok_ = false;
        text.assign(bytes_.begin() + at_, bytes_.begin() + at_ + length);
        at_ += length;
        return true;
    }
    // Takes whatever is left, which may be nothing; a caller that needs bytes has to check for
    // that.
    bool Rest(std::vector<uint8_t>& rest) {
        if (!ok_) return false;
        rest.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), bytes_.end());
        at_ = bytes_.size();
        return true;
    }
    // False after a failed read as well, even if that read stopped at the very end.
    bool AtEnd() const { return ok_ && at_ == bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

// The low byte has to be 1 to 0x7F, and the whole code no higher than 0x7F with host::kExtended
// set.
bool ValidKey(host::KeyCode key) {
    uint8_t code = key & 0xFF;
    return code >= 1 && code <= 0x7F && key <= kHighestKey;
}

// Writes kEventBytes bytes for either kind of event, with zeros in the fields a key does not use,
// because ReadEvent refuses a key event that has anything there. For the same reason an absent
// stick has to come with both axes at 0 and no button down.
void WriteEvent(Writer& out, const host::InputEvent& event) {
    if (event.kind == host::InputEvent::Kind::Key) {
        out.U8(event.down ? kEventKeyDown : kEventKeyUp);
        out.U16(event.key);
        out.U16(0);
        out.U16(0);
        out.U8(0);
        return;
    }
    out.U8(event.stick.present ? kEventJoystick : kEventJoystickOff);
    out.U16(0);
    // Through int16_t first, so that a negative position keeps its two's complement bits: -2 goes
    // out as 0xFFFE and ReadEvent's cast makes it -2 again.
    out.U16(static_cast<uint16_t>(static_cast<int16_t>(event.stick.x)));
    out.U16(static_cast<uint16_t>(static_cast<int16_t>(event.stick.y)));
    out.U8((event.stick.button1 ? kButton1 : 0) | (event.stick.button2 ? kButton2 : 0));
}

// Reads all the fields before it judges them, as their meaning depends on the kind. Fields the
// kind does not use have to be zero.
bool ReadEvent(Reader& in, host::InputEvent& event) {
    uint8_t kind = 0, buttons = 0;
    uint16_t key = 0, x = 0, y = 0;
    if (!in.U8(kind) || !in.U16(key) || !in.U16(x) || !in.U16(y) || !in.U8(buttons)) return false;
    if (kind == kEventKeyUp || kind == kEventKeyDown) {
        if (!ValidKey(key) || x || y || buttons) return false;
        event = {host::InputEvent::Kind::Key, key, kind == kEventKeyDown, {}};
        return true;
    }
    if ((kind != kEventJoystick && kind != kEventJoystickOff) || key || buttons > (kButton1 | kButton2)) return false;
    event = {host::InputEvent::Kind::Joystick, 0, false, {}};
    // The event keeps its default stick here.
    if (kind == kEventJoystickOff) return x == 0 && y == 0 && buttons == 0;
    event.stick = {true, static_cast<int16_t>(x), static_cast<int16_t>(y), (buttons & kButton1) != 0,
                   (buttons & kButton2) != 0};
    return true;
}

// Frames of input no later than the frame the sender is at.
bool ReadInput(Reader& in, Input& input) {
    uint8_t lead = 0, frames = 0;
    // The test of first against frame comes before the subtraction, which would wrap otherwise.
    // With frame 10 and first 8 there is room for frames 8, 9 and 10, so a count of 3 passes and 4
    // is refused.
    if (!in.U32(input.frame) || !in.U32(input.first) || !in.U32(input.received) || !in.U8(lead) ||
        !in.U32(input.hashFrame) || !in.U64(input.stateHash) || !in.U8(frames) || frames > kMaxFramesPerInput ||
        input.first > input.frame || input.frame - input.first + 1 < frames) {
        return false;
    }
    // Sent as a raw byte: 0xFF is a lead of -1.
    input.lead = static_cast<int8_t>(lead);
    // The count is already held to kMaxFramesPerInput, so a message cannot ask for a large
    // allocation; the events below are bounded the same way.
    input.frames.resize(frames);
    for (std::vector<host::InputEvent>& events : input.frames) {
        uint8_t count = 0;
        if (!in.U8(count) || count > kMaxEventsPerFrame) return false;
        events.resize(count);
        for (host::InputEvent& event : events) {
            if (!ReadEvent(in, event)) return false;
        }
    }
    return true;
}

// A part that lies inside its state, which is no larger than a state can be.
bool ReadStatePart(Reader& in, StatePart& part) {
    if (!in.U32(part.frame) || !in.U32(part.size) || !in.U32(part.offset) || !in.Rest(part.bytes)) return false;
    // Offset is known to be below size before the last subtraction, so that cannot wrap. For a
    // state of 2000 bytes a part at offset 1007 may hold up to 993.
    return part.size <= kMaxStateBytes && !part.bytes.empty() && part.offset < part.size &&
           part.bytes.size() <= part.size - part.offset;
}

// Reads the fields of m.kind, which Parse has set, in the order Encode writes them. On false, m
// may be partly filled and has to be thrown away.
bool ReadBody(Reader& in, Message& m) {
    switch (m.kind) {
        case Message::Kind::Hello: {
            uint8_t length = 0;
            if (!in.U8(length) || length > kMaxVersionLength) return false;
            uint8_t buildLength = 0;
            // The && chain keeps the reads in wire order and stops at the first bad one, so the
            // second length is checked before its text is read.
            return in.Text(m.hello.version, length) && in.U64(m.hello.dataHash) && in.U8(m.hello.wantedDelay) &&
                   m.hello.wantedDelay <= kMaxInputDelay && in.U8(buildLength) && buildLength <= kMaxVersionLength &&
                   in.Text(m.hello.build, buildLength);
        }
        case Message::Kind::Refuse: {
            uint8_t why = 0;
            // Checked before the cast, so that no value outside the enum gets in. A Refusal added
            // after Build has to move this bound.
            if (!in.U8(why) || why < static_cast<uint8_t>(Refusal::Version) ||
                why > static_cast<uint8_t>(Refusal::Build)) {
                return false;
            }
            m.refuse.why = static_cast<Refusal>(why);
            return true;
        }
        case Message::Kind::Ping: {
            uint8_t answer = 0;
            // A flag has to be exactly 0 or 1.
            if (!in.U32(m.ping.sequence) || !in.U8(answer) || answer > 1) return false;
            m.ping.answer = answer == 1;
            return true;
        }
        case Message::Kind::Start:
            return in.U8(m.start.delay) && m.start.delay <= kMaxInputDelay && in.U32(m.start.roundTripMicroseconds);
        case Message::Kind::Input:
            return ReadInput(in, m.input);
        case Message::Kind::Disagree:
            return in.U32(m.disagree.frame);
        case Message::Kind::Hold:
            return in.U32(m.hold.frame);
        case Message::Kind::StatePart:
            return ReadStatePart(in, m.statePart);
        case Message::Kind::Mended: {
            uint8_t done = 0;
            if (!in.U32(m.mended.frame) || !in.U32(m.mended.present) || !in.U8(done) || done > 1) return false;
            m.mended.done = done == 1;
            return m.mended.present >= m.mended.frame;
        }
    }
    return false;
}

}  // namespace

// Checks nothing itself: counts are cut to one byte, and a message past the limits is still
// written but refused by Parse at the other end. Whoever fills in the Message keeps to those
// limits.
std::vector<uint8_t> Encode(const Message& m) {
    Writer out;
    out.U32(kMagic);
    out.U8(static_cast<uint8_t>(m.kind));
    switch (m.kind) {
        case Message::Kind::Hello:
            out.U8(static_cast<uint8_t>(m.hello.version.size()));
            for (char c : m.hello.version) out.U8(static_cast<uint8_t>(c));
            out.U64(m.hello.dataHash);
            out.U8(m.hello.wantedDelay);
            out.U8(static_cast<uint8_t>(m.hello.build.size()));
            for (char c : m.hello.build) out.U8(static_cast<uint8_t>(c));
            break;
        case Message::Kind::Refuse:
            out.U8(static_cast<uint8_t>(m.refuse.why));
            break;
        case Message::Kind::Ping:
            out.U32(m.ping.sequence);
            out.U8(m.ping.answer);
            break;
        case Message::Kind::Start:
            out.U8(m.start.delay);
            out.U32(m.start.roundTripMicroseconds);
            break;
        case Message::Kind::Input:
            out.U32(m.input.frame);
            out.U32(m.input.first);
            out.U32(m.input.received);
            out.U8(static_cast<uint8_t>(m.input.lead));
            out.U32(m.input.hashFrame);
            out.U64(m.input.stateHash);
            out.U8(static_cast<uint8_t>(m.input.frames.size()));
            for (const std::vector<host::InputEvent>& events : m.input.frames) {
                out.U8(static_cast<uint8_t>(events.size()));
                for (const host::InputEvent& event : events) WriteEvent(out, event);
            }
            break;
        case Message::Kind::Disagree:
            out.U32(m.disagree.frame);
            break;
        case Message::Kind::Hold:
            out.U32(m.hold.frame);
            break;
        case Message::Kind::StatePart:
            out.U32(m.statePart.frame);
            out.U32(m.statePart.size);
            out.U32(m.statePart.offset);
            // No length goes with the bytes, as the reader takes the rest of the message, so they
            // have to come last.
            out.bytes.insert(out.bytes.end(), m.statePart.bytes.begin(), m.statePart.bytes.end());
            break;
        case Message::Kind::Mended:
            out.U32(m.mended.frame);
            out.U32(m.mended.present);
            out.U8(m.mended.done);
            break;
    }
    return out.bytes;
}

std::optional<Message> Parse(std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxMessageBytes) return std::nullopt;
    Reader in(bytes);
    uint32_t magic = 0;
    uint8_t kind = 0;
    if (!in.U32(magic) || magic != kMagic || !in.U8(kind)) return std::nullopt;
    // The kinds run without a gap from Hello to Mended; one added after Mended has to move this
    // bound.
    if (kind < static_cast<uint8_t>(Message::Kind::Hello) || kind > static_cast<uint8_t>(Message::Kind::Mended)) {
        return std::nullopt;
    }
    Message m;
    m.kind = static_cast<Message::Kind>(kind);
    // AtEnd refuses a message with bytes left over after its last field.
    if (!ReadBody(in, m) || !in.AtEnd()) return std::nullopt;
    return m;
}

// Cuts both texts to kMaxVersionLength, since ReadBody would refuse the whole hello for a longer
// one. The delay is passed on as it is and has to be at most kMaxInputDelay.
Message MakeHello(const std::string& version, uint64_t dataHash, uint8_t wantedDelay, const std::string& build) {
    Message m;
    m.kind = Message::Kind::Hello;
    m.hello = {version.substr(0, kMaxVersionLength), dataHash, wantedDelay, build.substr(0, kMaxVersionLength)};
    return m;
}

Message MakeRefuse(Refusal why) {
    Message m;
    m.kind = Message::Kind::Refuse;
    m.refuse.why = why;
    return m;
}

Message MakePing(uint32_t sequence, bool answer) {
    Message m;
    m.kind = Message::Kind::Ping;
    m.ping = {sequence, answer};
    return m;
}

Message MakeStart(uint8_t delay, uint32_t roundTripMicroseconds) {
    Message m;
    m.kind = Message::Kind::Start;
    m.start = {delay, roundTripMicroseconds};
    return m;
}

Message MakeInput(const Input& input) {
    Message m;
    m.kind = Message::Kind::Input;
    m.input = input;
    return m;
}

// Lets a sender see whether its frames fit before it builds the message: 3 frames with 2 events in
// all take 31 + 3 + 16 = 50 bytes. The limits on frames and events alone do not assure that, as
// two frames of 64 events take 31 + 2 + 1024 = 1057, more than kMaxMessageBytes.
size_t InputBytes(size_t frames, size_t events) {
    return kInputHeaderBytes + frames * kFrameHeaderBytes + events * kEventBytes;
}

Message MakeDisagree(uint32_t frame) {
    Message m;
    m.kind = Message::Kind::Disagree;
    m.disagree.frame = frame;
    return m;
}

Message MakeHold(uint32_t frame) {
    Message m;
    m.kind = Message::Kind::Hold;
    m.hold.frame = frame;
    return m;
}

Message MakeStatePart(uint32_t frame, std::span<const uint8_t> state, uint32_t offset) {
    Message m;
    m.kind = Message::Kind::StatePart;
    // Offset may not be past the end of the state, or the subtraction wraps. A state of 2000 bytes
    // goes as 1007 bytes from offset 0 and 993 from 1007. At offset 2000 the part would be empty,
    // which ReadStatePart refuses.
    size_t length = std::min(kStatePartBytes, state.size() - offset);
    m.statePart = {frame, static_cast<uint32_t>(state.size()), offset,
                   std::vector<uint8_t>(state.begin() + offset, state.begin() + offset + length)};
    return m;
}

Message MakeMended(uint32_t frame, uint32_t present, bool done) {
    Message m;
    m.kind = Message::Kind::Mended;
    m.mended = {frame, present, done};
    return m;
}

const char* RefusalText(Refusal why) {
    switch (why) {
        case Refusal::Version:
            return "the other side runs a different version of Airbrawl";
        case Refusal::Data:
            return "the other side has different data files";
        case Refusal::Full:
            return "the game already has two players";
        case Refusal::Build:
            return "the other side runs another build of Airbrawl";
    }
    // Reached for a value that is none of the enumerators.
    return "refused";
}

}  // namespace net

#pragma once
// The messages the two sides exchange, and the one reader of their bytes.
// Nothing read from the network is trusted: every length, count and key code
// is checked here, and anything malformed is no message at all.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/common/input_exchange.h"

namespace net {

constexpr uint32_t kMagic = 0x41425232;          // "ABR2": a datagram of ours
constexpr size_t kMaxVersionLength = 32;         // bytes of the program version in a hello, and of its build
constexpr size_t kMaxEventsPerFrame = 64;        // one side's input events in one frame
constexpr size_t kMaxMessageBytes = 1024;        // no message of ours is longer
constexpr uint8_t kMaxInputDelay = 30;           // frames
constexpr size_t kMaxFramesPerInput = 32;        // frames of input one datagram carries at most
constexpr uint32_t kNoHashFrame = UINT32_MAX;    // an Input's hashFrame before its side knows a frame for good
constexpr uint32_t kMaxStateBytes = 256 * 1024;  // a save state sent to mend a disagreement: about 80 KiB

enum class Refusal : uint8_t { Version = 1, Data = 2, Full = 3, Build = 4 };

struct Hello {
    std::string version;
    uint64_t dataHash = 0;
    uint8_t wantedDelay = 0;  // 0: the host chooses
    std::string build = {};   // the game code's identity: two builds may simulate apart
};
struct Refuse {
    Refusal why = Refusal::Version;
};
struct Ping {
    uint32_t sequence = 0;
    bool answer = false;  // a pong carries the ping's sequence back
};
struct Start {
    uint8_t delay = 1;
    uint32_t roundTripMicroseconds = 0;
};
// One side's input taken at frames `first`, `first` + 1..., each entering both machines
// D frames later: every frame the other side is not known to have. With it how many of
// the other side's frames this side has, the frame it is at and how far it thinks it is
// ahead of the other side, and its machine's hash at the newest frame it knows for good.
struct Input {
    uint32_t frame = 0;
    uint32_t first = 0;
    uint32_t received = 0;
    int8_t lead = 0;
    uint32_t hashFrame = 0;
    uint64_t stateHash = 0;
    std::vector<std::vector<host::InputEvent>> frames;
};
struct Disagree {
    uint32_t frame = 0;
};
// Mending a disagreement (net/rollback.h): the joiner has stopped at `frame` to take the host's state.
struct Hold {
    uint32_t frame = 0;
};
// Bytes `offset`.. of the host's save state of `frame`, `size` bytes in all, sent reliably in order.
struct StatePart {
    uint32_t frame = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    std::vector<uint8_t> bytes;
};
// The joiner has the host's state of `frame` in place and has simulated on to `present`; not
// `done`, from either side: it cannot be mended, and both stop with the report.
struct Mended {
    uint32_t frame = 0;
    uint32_t present = 0;
    bool done = false;
};

struct Message {
    enum class Kind : uint8_t {
        Hello = 1,
        Refuse,
        Ping,
        Start,
        Input,
        Disagree,
        Hold,
        StatePart,
        Mended
    } kind = Kind::Hello;
    Hello hello;
    Refuse refuse;
    Ping ping;
    Start start;
    Input input;
    Disagree disagree;
    Hold hold;
    StatePart statePart;
    Mended mended;
};

std::vector<uint8_t> Encode(const Message& message);
std::optional<Message> Parse(std::span<const uint8_t> bytes);

Message MakeHello(const std::string& version, uint64_t dataHash, uint8_t wantedDelay, const std::string& build = "");
Message MakeRefuse(Refusal why);
Message MakePing(uint32_t sequence, bool answer);
Message MakeStart(uint8_t delay, uint32_t roundTripMicroseconds);
Message MakeInput(const Input& input);
// The bytes of an Input message of `frames` frames holding `events` events in all.
size_t InputBytes(size_t frames, size_t events);
Message MakeDisagree(uint32_t frame);
Message MakeHold(uint32_t frame);
// The part of `state` (of `frame`) from `offset` on that fits one message.
Message MakeStatePart(uint32_t frame, std::span<const uint8_t> state, uint32_t offset);
Message MakeMended(uint32_t frame, uint32_t present, bool done);

// What a refusal says to the player who was refused.
const char* RefusalText(Refusal why);

}  // namespace net

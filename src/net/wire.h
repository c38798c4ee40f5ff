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

constexpr uint32_t kMagic = 0x41425231;    // "ABR1": a datagram of ours
constexpr size_t kMaxVersionLength = 32;   // bytes of the program version in a hello
constexpr size_t kMaxEventsPerFrame = 64;  // one side's input events in one frame
constexpr size_t kMaxMessageBytes = 1024;  // no message of ours is longer
constexpr uint8_t kMaxInputDelay = 30;     // frames

enum class Refusal : uint8_t { Version = 1, Data = 2, Full = 3 };

struct Hello {
    std::string version;
    uint64_t dataHash = 0;
    uint8_t wantedDelay = 0;  // 0: the host chooses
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
// One side's input taken at `frame`, entering both machines D frames later,
// with the hash of that side's machine at `frame`, and how many of the other
// side's frames this side has: it sends again every frame not known to be there.
struct Input {
    uint32_t frame = 0;
    uint32_t received = 0;
    uint64_t stateHash = 0;
    std::vector<host::InputEvent> events;
};
struct Disagree {
    uint32_t frame = 0;
};

struct Message {
    enum class Kind : uint8_t { Hello = 1, Refuse, Ping, Start, Input, Disagree } kind = Kind::Hello;
    Hello hello;
    Refuse refuse;
    Ping ping;
    Start start;
    Input input;
    Disagree disagree;
};

std::vector<uint8_t> Encode(const Message& message);
std::optional<Message> Parse(std::span<const uint8_t> bytes);

Message MakeHello(const std::string& version, uint64_t dataHash, uint8_t wantedDelay);
Message MakeRefuse(Refusal why);
Message MakePing(uint32_t sequence, bool answer);
Message MakeStart(uint8_t delay, uint32_t roundTripMicroseconds);
Message MakeInput(uint32_t frame, uint32_t received, uint64_t stateHash, const std::vector<host::InputEvent>& events);
Message MakeDisagree(uint32_t frame);

// What a refusal says to the player who was refused.
const char* RefusalText(Refusal why);

}  // namespace net

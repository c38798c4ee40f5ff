#pragma once
// Before the first frame: the joining side says who it is, the host checks the
// version and the data, times the round trip and names the input delay.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "net/link.h"

namespace net {

struct Agreement {
    int side = 0;  // 0: the host, player 1; 1: the joining side, player 2
    uint8_t delay = 1;
    uint32_t roundTripMicroseconds = 0;
};

// The stop signal caught, or 0: every wait of online play ends on one. Empty: never.
using StopSignal = std::function<int()>;

struct HandshakeOptions {
    std::string version;
    uint64_t dataHash = 0;
    uint8_t inputDelay = 0;  // 0: from the round trip
};

// D = 1 + the round trip in frame pairs, rounded up: input sent at frame f is
// on the other side, half a round trip later, before it enters at f + D.
uint8_t DelayForRoundTrip(uint32_t roundTripMicroseconds);

// Waits for a player who agrees, telling each one refused why on stderr. Each side's whole
// handshake, from the connection to the start, has one deadline that no message moves.
std::optional<Agreement> HostGame(Transport& link, const HandshakeOptions& options, std::string& error,
                                  const StopSignal& stopSignal = {});
std::optional<Agreement> JoinGame(Transport& link, const HandshakeOptions& options, std::string& error,
                                  const StopSignal& stopSignal = {});

}  // namespace net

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
    std::string build = {};  // the game code's identity (host/common/replay.h's): both sides' must be one
};

// D = the frames half a round trip lasts, rounded down, at most 2: the rest of the way
// the other side's input is guessed and put right, so a key is never felt late by more.
uint8_t DelayForRoundTrip(uint32_t roundTripMicroseconds);

// Waits for a player who agrees, telling each one refused why on stderr. Each side's whole
// handshake, from the connection to the start, has one deadline that no message moves.
std::optional<Agreement> HostGame(Transport& link, const HandshakeOptions& options, std::string& error,
                                  const StopSignal& stopSignal = {});
std::optional<Agreement> JoinGame(Transport& link, const HandshakeOptions& options, std::string& error,
                                  const StopSignal& stopSignal = {});

}  // namespace net

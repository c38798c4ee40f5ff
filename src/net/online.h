#pragma once
// An online game from the command line to its first frame: the connection,
// the handshake and the lockstep that the session hands its input to.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "net/lockstep.h"
#include "net/transport.h"

namespace net {

constexpr int kExitNoGame = 5;  // the other side could not be reached, or refused
constexpr uint16_t kDefaultPort = 27470;

struct OnlineOptions {
    bool hosting = false;
    std::string address;  // joining: a name or an IPv4 address
    uint16_t port = kDefaultPort;
    uint8_t inputDelay = 0;  // 0: from the round trip
    std::string version;
    std::filesystem::path dataDirectory;
    StopSignal stopSignal;  // ends every wait of online play
};

// "ADDRESS[:PORT]", "[ADDRESS]:PORT" too; false on a bad port.
bool ParseJoinAddress(const std::string& text, std::string& address, uint16_t& port);

class OnlineGame {
public:
    // Blocks until the game can start; nullopt with `error` set when it cannot.
    static std::unique_ptr<OnlineGame> Start(const OnlineOptions& options, GameView game, std::string& error);
    host::InputExchange& exchange() { return *lockstep_; }

private:
    std::unique_ptr<Transport> link_;
    std::unique_ptr<Lockstep> lockstep_;
};

}  // namespace net

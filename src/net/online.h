#pragma once
// An online game from the command line to its first frame: the connection,
// the handshake and the rollback exchange that the session hands its input to.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/rollback.h"
#include "net/room_transport.h"
#include "net/transport.h"

namespace net {

constexpr int kExitNoGame = 5;  // the other side could not be reached, or refused
constexpr uint16_t kDefaultPort = 27470;

struct OnlineOptions {
    bool hosting = false;
    std::string address;  // joining: a name or an IPv4 address
    uint16_t port = kDefaultPort;
    bool portGiven = false;  // hosting: on this port directly, never in a room
    std::string code;        // joining: a room's code instead of an address
    std::string server;      // the room server, "" for none
    uint16_t serverPort = kDefaultServerPort;
    bool relay = false;      // in a room: through the server's relay even when a direct path would open
    uint8_t inputDelay = 0;  // 0: from the round trip
    std::string version;
    std::string build = {};  // the game code's identity
    uint64_t dataHash = 0;   // HashDataFiles's, made once by the caller
    StopSignal stopSignal;   // ends every wait of online play
    // The window, which shows the connecting step and ends it when closed; none headless.
    host::WaitingHost* waiting = nullptr;
};

// "ADDRESS[:PORT]", "[ADDRESS]:PORT" too; false on a bad port.
bool ParseJoinAddress(const std::string& text, std::string& address, uint16_t& port);
// Whether what --join was given is a room's code rather than an address: six letters and
// digits of the codes' alphabet (a machine named like a code is joined as NAME:PORT).
bool IsRoomCode(const std::string& text);

class OnlineGame {
public:
    // Blocks until the game can start; nullopt with `error` set when it cannot.
    static std::unique_ptr<OnlineGame> Start(const OnlineOptions& options, GameView game, std::string& error);
    host::InputExchange& exchange() { return *rollback_; }
    // In a room, how the datagrams go: "direct" or "relayed"; else "".
    const std::string& path() const { return path_; }
    // Hosting a room: where the run's replay goes for watchers as it grows; else nullptr.
    host::StreamOut* stream() const { return hosting_ ? watchers_.get() : nullptr; }
    // In a room: how many watch, as the server last said; else nullopt.
    std::optional<int> watching() const { return watchers_ ? std::optional<int>(watchers_->watching()) : std::nullopt; }
    // The run is over: the rest of its stream goes to the server, waited for a short while at most.
    void FinishStream();

private:
    std::unique_ptr<Transport> link_;
    std::unique_ptr<Rollback> rollback_;
    std::shared_ptr<RoomWatchers> watchers_;
    bool hosting_ = false;
    std::string path_;
};

}  // namespace net

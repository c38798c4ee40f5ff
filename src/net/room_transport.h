#pragma once
// Online by room code: the room server gives the host a code and the two players each
// other's addresses; they punch holes towards each other on the game's own socket and play
// directly, or through the server's relay when no direct path opens.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/common/replay_stream.h"
#include "net/handshake.h"
#include "net/transport.h"

namespace net {

constexpr uint16_t kDefaultServerPort = 6470;

struct RoomOptions {
    std::string server;  // a name or an IPv4 address
    uint16_t serverPort = kDefaultServerPort;
    bool hosting = false;
    std::string code;       // joining: the room's code
    bool relay = false;     // play through the relay even when a direct path would open
    StopSignal stopSignal;  // ends the wait; empty: never
    // Hosting: the room's code and link, once the server has given the code.
    std::function<void(const std::string& code, const std::string& link)> told;
};

// The host's side of watching: its duel's stream to the server on the game's socket, and how
// many watch it, as the server's acknowledgements say.
class RoomWatchers : public host::StreamOut {
public:
    virtual uint16_t watching() const = 0;
    // The stream is whole; delivered() once the server has all of it.
    virtual void Finish() = 0;
    virtual bool delivered() const = 0;
};

// Meets the other player through the server; returns once the path is taken (said on stderr
// and in `path`: "direct" or "relayed"), or nullptr with `error` set. Hosting prints the room's
// code and link on standard output first.
// `watchers` is set to what counts the duel's watchers and, hosting, streams the duel to the server.
std::unique_ptr<Transport> MeetInRoom(const RoomOptions& options, std::vector<uint8_t> refusal, std::string& path,
                                      std::string& error, std::shared_ptr<RoomWatchers>* watchers = nullptr);

}  // namespace net

#pragma once
// Meeting the other player in a room, on whatever carries the room protocol: the game's own
// UDP socket natively (net/room_transport.cpp), the room server's WebSocket in a page
// (host/web/room_transport.cpp). Both then speak ENet to the other side, straight or relayed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/room_transport.h"
#include "net/transport.h"
#include "server/protocol.h"

namespace net {

struct MeetingSide {
    server::Address server;      // where the room protocol's messages go
    bool overWebSocket = false;  // a page: the relay at once, and no punches
    // The address the other player may try for us, once the socket's port is known.
    std::function<server::Address(uint16_t port)> localAddress;
    // Hosting: the room is made and waits, with this code.
    std::function<void(const std::string& code)> roomMade;
    // The way to the server has gone: why, or "" while it is there.
    std::function<std::string()> lost;
};

// Gets a room or joins the one of `options.code`, then waits until a path to the other player is
// taken ("direct" or "relayed" in `path`, also said on stderr), or fails with `error`. Hosting,
// `watchers` gets the room's stream for its watchers.
std::unique_ptr<Transport> MeetOnSharedSocket(const RoomOptions& options, const MeetingSide& side,
                                              std::vector<uint8_t> refusal, std::string& path, std::string& error,
                                              std::shared_ptr<RoomWatchers>* watchers = nullptr);

}  // namespace net

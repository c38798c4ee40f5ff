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
    bool overWebSocket = false;  // the server's WebSocket carries them: the relay at once, and no punches
    // The game's socket is open on this port.
    std::function<void(uint16_t port)> opened;
    // The address the other player may try for us, once the socket's port is known.
    std::function<server::Address(uint16_t port)> localAddress;
    // Over UDP: with no word from the server within firstAnswerMs the meeting ends, and this is
    // told, so that another way to the server may be tried; none: the room client's own limit.
    std::function<void()> unanswered;
    int64_t firstAnswerMs = 0;
    // Hosting: the room is made and waits, with this code.
    std::function<void(const std::string& code)> roomMade;
    // The way to the server has gone: why, or "" while it is there.
    std::function<std::string()> lost;
};

// Gets a room or joins the one of `options.code`, then waits until a path to the other player is
// taken ("direct" or "relayed" in `path`, also said on stderr, with "through the room server's
// WebSocket" when it is), or fails with `error`. Hosting,
// `watchers` gets the room's stream for its watchers.
std::unique_ptr<Transport> MeetOnSharedSocket(const RoomOptions& options, const MeetingSide& side,
                                              std::vector<uint8_t> refusal, std::string& path, std::string& error,
                                              std::shared_ptr<RoomWatchers>* watchers = nullptr);

}  // namespace net

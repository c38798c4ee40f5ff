#pragma once
// A native game whose UDP does not reach the room server meets and plays through the server's
// WebSocket, as a page does. The room protocol and ENet still speak UDP, to a loopback socket of
// the bridge, which carries each datagram from the game's socket as one binary WebSocket
// message and each message back as one datagram to it. A thread of its own keeps both moving
// while the game waits in ENet.
#include <cstdint>
#include <memory>
#include <string>

#include "net/handshake.h"
#include "server/protocol.h"

namespace net {

constexpr int64_t kWebSocketOpenMs = 5000;  // for the server's WebSocket to open, as a page waits

class WebSocketBridge {
public:
    // Opens ws://HOST/ws to `server` (HOST, the name and port as the player gave them, in the
    // request), waiting until it is open, the stop signal fires or kWebSocketOpenMs pass;
    // nullptr with `error` set when it did not open ("its WebSocket at ws://HOST/ws cannot be
    // reached (why)", or that a stop came).
    static std::unique_ptr<WebSocketBridge> Open(const server::Address& server, const std::string& host,
                                                 const StopSignal& stop, std::string& error);
    // What the game's socket sent is on its way first, for a short while at most.
    ~WebSocketBridge();
    WebSocketBridge(const WebSocketBridge&) = delete;
    WebSocketBridge& operator=(const WebSocketBridge&) = delete;

    // Where the game's socket sends what is for the server.
    server::Address address() const;
    // The game's socket is on this loopback port: the one sender the bridge takes, and where the
    // server's messages go.
    void Serve(uint16_t gamePort);
    // Why the WebSocket has gone, or "" while it is open.
    std::string Lost() const;

    struct Line;  // the sockets and their thread

private:
    explicit WebSocketBridge(std::unique_ptr<Line> line);
    std::unique_ptr<Line> line_;
};

}  // namespace net

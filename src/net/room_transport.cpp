#include "net/room_transport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "net/room_meeting.h"
#include "net/server_address.h"
#include "net/websocket_bridge.h"

namespace net {

namespace {

// The room server's first answer over UDP is awaited this long; then its WebSocket is tried.
constexpr int64_t kServerUdpAnswerMs = 1500;

// The address of this machine that the server is reached from: what the other player is told
// to try when both are behind the same router.
server::Address LocalAddressTowards(const server::Address& server, uint16_t port) {
    server::Address local;
    local.family = 4;
    local.port = port;
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    if (probe < 0) return local;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.port);
    std::memcpy(&to.sin_addr, server.bytes.data(), 4);
    sockaddr_in self{};
    socklen_t size = sizeof self;
    // Connecting a datagram socket sends nothing; it only chooses the route.
    if (connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&self), &size) == 0) {
        std::memcpy(local.bytes.data(), &self.sin_addr, 4);
    }
    close(probe);
    return local;
}

// Hosting: the room's code and link on standard output, for the player to send.
std::function<void(const std::string&)> SayRoom(const RoomOptions& options) {
    return [&options](const std::string& code) {
        std::string link = "http://" + options.server + ":" + std::to_string(options.serverPort) + "/?room=" + code;
        std::printf("room %s\n%s\n", code.c_str(), link.c_str());
        std::fflush(stdout);
        if (options.told) options.told(code, link);
    };
}

// The room's transport, with the bridge that carries it to the server, which must outlast it.
class BridgedTransport : public ForwardingTransport {
public:
    BridgedTransport(std::unique_ptr<Transport> room, std::unique_ptr<WebSocketBridge> bridge)
        : ForwardingTransport(std::move(room)), bridge_(std::move(bridge)) {}
    // The goodbyes go over the bridge before it closes.
    ~BridgedTransport() override {
        inner().Close();
        bridge_.reset();
    }

private:
    std::unique_ptr<WebSocketBridge> bridge_;
};

// The server's UDP is out of reach: the room protocol and the duel through its WebSocket, relayed.
std::unique_ptr<Transport> MeetThroughWebSocket(const RoomOptions& options, const server::Address& server,
                                                std::vector<uint8_t> refusal, std::string& path, std::string& error,
                                                std::shared_ptr<RoomWatchers>* watchers) {
    std::string host = options.server + ":" + std::to_string(options.serverPort);
    std::fprintf(stderr, "airbrawl: the room server did not answer over UDP within %lld ms; trying ws://%s/ws\n",
                 static_cast<long long>(kServerUdpAnswerMs), host.c_str());
    std::unique_ptr<WebSocketBridge> bridge = WebSocketBridge::Open(server, host, options.stopSignal, error);
    if (!bridge) {
        if (!(options.stopSignal && options.stopSignal() != 0))
            error = "the room server did not answer over UDP, and " + error;
        return nullptr;
    }
    MeetingSide side;
    side.server = bridge->address();
    side.overWebSocket = true;
    side.opened = [&bridge](uint16_t port) { bridge->Serve(port); };
    side.roomMade = SayRoom(options);
    side.lost = [&bridge] { return bridge->Lost(); };
    std::unique_ptr<Transport> room = MeetOnSharedSocket(options, side, std::move(refusal), path, error, watchers);
    if (!room) return nullptr;
    return std::make_unique<BridgedTransport>(std::move(room), std::move(bridge));
}

}  // namespace

std::unique_ptr<Transport> MeetInRoom(const RoomOptions& options, std::vector<uint8_t> refusal, std::string& path,
                                      std::string& error, std::shared_ptr<RoomWatchers>* watchers) {
    std::optional<server::Address> server = ResolveServer(options.server, options.serverPort);
    if (!server) {
        error = "cannot find the room server " + options.server;
        return nullptr;
    }
    bool unanswered = false;
    MeetingSide side;
    side.server = *server;
    side.localAddress = [&](uint16_t port) { return LocalAddressTowards(*server, port); };
    side.roomMade = SayRoom(options);
    side.unanswered = [&unanswered] { unanswered = true; };
    side.firstAnswerMs = kServerUdpAnswerMs;
    std::unique_ptr<Transport> room = MeetOnSharedSocket(options, side, refusal, path, error, watchers);
    if (room || !unanswered) return room;
    return MeetThroughWebSocket(options, *server, std::move(refusal), path, error, watchers);
}

}  // namespace net

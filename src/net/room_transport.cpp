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

namespace net {

namespace {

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

}  // namespace

std::unique_ptr<Transport> MeetInRoom(const RoomOptions& options, std::vector<uint8_t> refusal, std::string& path,
                                      std::string& error, std::shared_ptr<RoomWatchers>* watchers) {
    std::optional<server::Address> server = ResolveServer(options.server, options.serverPort);
    if (!server) {
        error = "cannot find the room server " + options.server;
        return nullptr;
    }
    MeetingSide side;
    side.server = *server;
    side.localAddress = [&](uint16_t port) { return LocalAddressTowards(*server, port); };
    side.roomMade = [&](const std::string& code) {
        std::string link = "http://" + options.server + ":" + std::to_string(options.serverPort) + "/?room=" + code;
        std::printf("room %s\n%s\n", code.c_str(), link.c_str());
        std::fflush(stdout);
        if (options.told) options.told(code, link);
    };
    return MeetOnSharedSocket(options, side, std::move(refusal), path, error, watchers);
}

}  // namespace net

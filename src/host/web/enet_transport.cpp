// Online play in a page: a browser gives a page no UDP sockets, so hosting and joining
// say so and fail before there is a transport.
#include "net/enet_transport.h"
#include "net/room_transport.h"

namespace net {

namespace {
constexpr const char* kNoUdp = "online play needs UDP, which a browser page cannot use";
}  // namespace

std::unique_ptr<Transport> HostOverUdp(uint16_t, std::vector<uint8_t>, uint16_t&, std::string& error) {
    error = kNoUdp;
    return nullptr;
}

std::unique_ptr<Transport> JoinOverUdp(const std::string&, uint16_t, std::string& error) {
    error = kNoUdp;
    return nullptr;
}

std::unique_ptr<Transport> OverSharedUdp(bool, std::shared_ptr<SocketGuest>, std::vector<uint8_t>, uint16_t&,
                                         std::string& error) {
    error = kNoUdp;
    return nullptr;
}

std::unique_ptr<Transport> MeetInRoom(const RoomOptions&, std::vector<uint8_t>, std::string&, std::string& error,
                                      std::shared_ptr<RoomWatchers>*) {
    error = kNoUdp;
    return nullptr;
}

}  // namespace net

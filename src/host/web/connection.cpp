// Online play in a page: a browser gives a page no UDP sockets, so hosting and joining
// say so and fail, and there is never a partner to talk to.
#include "net/connection.h"

namespace net {

namespace {
constexpr const char* kNoUdp = "online play needs UDP, which a browser page cannot use";
}  // namespace

Connection::~Connection() = default;

bool Connection::Listen(uint16_t, std::string& error) {
    error = kNoUdp;
    return false;
}

bool Connection::Reach(const std::string&, uint16_t, std::string& error) {
    error = kNoUdp;
    return false;
}

uint16_t Connection::port() const { return 0; }
void Connection::Send(const Message&) {}
void Connection::SendUnreliable(const Message&) {}
void Connection::Flush() {}
std::optional<LinkEvent> Connection::Poll(uint32_t) { return std::nullopt; }
void Connection::Refuse(Refusal) {}
void Connection::Drop() {}
void Connection::Forget() {}
void Connection::Close() {}

}  // namespace net

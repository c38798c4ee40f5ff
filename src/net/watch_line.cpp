// The native watcher's line: a UDP socket of its own, connected to the server.
#include "net/watch_line.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/server_address.h"
#include "server/protocol.h"

namespace net {

namespace {

// The port is held in host order and swapped here, while the address bytes are already in network
// order and are copied as they are.
sockaddr_in ToSockaddr(const server::Address& address) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(address.port);
    std::memcpy(&to.sin_addr, address.bytes.data(), 4);
    return to;
}

// Owns the descriptor it is given and closes it when destroyed.
class UdpWatchLine : public WatchLine {
public:
    explicit UdpWatchLine(int socket) : socket_(socket) {}
    ~UdpWatchLine() override { close(socket_); }

    // The result is ignored: a datagram the socket cannot take at once is dropped, not waited for.
    void Send(std::span<const uint8_t> bytes) override { send(socket_, bytes.data(), bytes.size(), MSG_DONTWAIT); }

    bool Receive(int milliseconds, const std::function<void(std::span<const uint8_t>)>& take, std::string&) override {
        pollfd ready{socket_, POLLIN, 0};
        // A timeout and an interrupted wait both count as nothing received; 0 milliseconds only
        // looks.
        if (poll(&ready, 1, milliseconds) <= 0) return true;
        // One byte over the limit, because recv cuts a longer datagram to the buffer: an oversized
        // message then shows a length above kMaxMessage instead of passing for one of exactly that
        // size.
        uint8_t bytes[server::kMaxMessage + 1];
        // Takes everything already queued, not just the datagram that ended the wait.
        for (ssize_t got; (got = recv(socket_, bytes, sizeof bytes, MSG_DONTWAIT)) > 0;) {
            take(std::span(bytes, static_cast<size_t>(got)));
        }
        return true;  // a lost server is the watch client's to notice: it stops answering
    }

private:
    int socket_;
};

}  // namespace

std::unique_ptr<WatchLine> WatchLine::Open(const std::string& server, uint16_t port, std::string& error) {
    std::optional<server::Address> address = ResolveServer(server, port);
    if (!address) {
        error = "cannot find the room server " + server;
        return nullptr;
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("no UDP socket: ") + std::strerror(errno);
        return nullptr;
    }
    sockaddr_in to = ToSockaddr(*address);
    // Connected: only the server's datagrams reach it.
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        // The text is built before close, which may overwrite errno.
        error = "cannot reach the room server " + server + ": " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    return std::make_unique<UdpWatchLine>(fd);
}

void TellWatching(const char*, const std::string&) {}

}  // namespace net

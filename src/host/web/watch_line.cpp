// A page's watcher's line: the WebSocket to the room server the page came from, through the
// page's sockets (page_sockets.cpp), whose waits sleep in the browser's event loop.
#include "net/watch_line.h"

#include <emscripten.h>
#include <enet/enet.h>

#include "host/web/page_sockets.h"

// Without Module.page.online, as under a bare test page, nothing is shown.
EM_JS(void, TellPageWatching, (const char* state, const char* text), {
    if (Module.page && Module.page.online) Module.page.online(UTF8ToString(state), UTF8ToString(text));
});

namespace net {

namespace {

// Owns an already bound socket from Open until its destructor frees the slot in the page's socket
// table.
class PageWatchLine : public WatchLine {
public:
    explicit PageWatchLine(ENetSocket socket) : socket_(socket) {}
    ~PageWatchLine() override { enet_socket_destroy(socket_); }

    void Send(std::span<const uint8_t> bytes) override {
        // No page socket is bound to port 0, so enet_socket_send finds no local receiver and
        // passes the bytes to the WebSocket.
        ENetAddress server{host::web::kServerLabelHost, host::web::kServerLabelPort};
        ENetBuffer buffer{const_cast<uint8_t*>(bytes.data()), bytes.size()};
        enet_socket_send(socket_, &server, &buffer, 1);
    }

    bool Receive(int milliseconds, const std::function<void(std::span<const uint8_t>)>& take,
                 std::string& why) override {
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        // After a timeout the queue is empty and the loop below ends at once.
        enet_socket_wait(socket_, &condition, static_cast<enet_uint32>(milliseconds));
        uint8_t bytes[host::web::kLargestMessage];
        ENetBuffer buffer{bytes, sizeof bytes};
        // Drains everything queued, not just the message that ended the wait. Each span points
        // into the same buffer, which the next message overwrites, so `take` must copy what it
        // keeps.
        for (int got; (got = enet_socket_receive(socket_, nullptr, &buffer, 1)) > 0;) {
            take(std::span(bytes, static_cast<size_t>(got)));
        }
        // Asked after the drain, so messages that came before the close are still handed over.
        why = host::web::ServerSocketLost();
        return why.empty();
    }

private:
    ENetSocket socket_;
};

}  // namespace

std::unique_ptr<WatchLine> WatchLine::Open(const std::string& server, uint16_t port, std::string& error) {
    if (!host::web::OpenServerSocket("ws://" + server + ":" + std::to_string(port) + "/ws", error)) return nullptr;
    ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    // The any address makes this the socket that WebSocket messages are delivered to; port 0 takes
    // the next free number, from 49152 up. Binding follows the opening without a sleep, since
    // messages arriving with no such socket are dropped.
    ENetAddress any{ENET_HOST_ANY, 0};
    if (socket == ENET_SOCKET_NULL || enet_socket_bind(socket, &any) != 0) {
        error = "no socket for the room server's stream";
        return nullptr;
    }
    return std::make_unique<PageWatchLine>(socket);
}

void TellWatching(const char* state, const std::string& text) { TellPageWatching(state, text.c_str()); }

}  // namespace net

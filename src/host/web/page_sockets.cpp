// ENet's socket calls in a page, which has no UDP. Sockets bound to the loopback address reach
// each other inside the page (the relay's loopback socket of net/enet_transport.cpp); the one
// bound to any address faces the world, and a page's world is the room server's WebSocket:
// what that socket sends to an address no socket here has goes to the server as one binary
// message, and each message the server sends arrives on it, from ServerLabel(). So the page
// runs the very ENet transport a relayed native game runs, and speaks what it speaks.
#include "host/web/page_sockets.h"

#include <emscripten.h>
#include <emscripten/websocket.h>
#include <enet/enet.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace {

using host::web::kLargestMessage;
constexpr size_t kMostSockets = 8;             // ENet's own and the relay's loopback one, with room to spare
constexpr size_t kMostQueuedDatagrams = 1024;  // on one socket; past that dropped, as a full UDP buffer drops
constexpr uint16_t kFirstPort = 49152;         // ports given to sockets bound to port 0
constexpr uint32_t kLoopback = 0x0100007f;     // 127.0.0.1 in network order
constexpr double kOpenWaitMs = 5000;           // for the WebSocket to open

struct Datagram {
    ENetAddress from;
    std::vector<uint8_t> bytes;
};

struct PageSocket {
    bool used = false;
    bool bound = false;
    ENetAddress address{};  // host ENET_HOST_ANY (the world's) or the loopback address
    std::deque<Datagram> queue;
};

// The page's sockets and its WebSocket: one of each program.
struct PageNetwork {
    PageSocket sockets[kMostSockets];
    uint16_t nextPort = kFirstPort;
    EMSCRIPTEN_WEBSOCKET_T webSocket = 0;
    bool open = false;
    std::string lost;  // why the WebSocket closed, once it has
};

PageNetwork network;
double timeBase = 0;  // enet_time_set's zero, on the page's clock in milliseconds

ENetSocket ToHandle(size_t index) { return static_cast<ENetSocket>(index + 1); }

PageSocket* Find(ENetSocket handle) {
    if (handle < 1 || static_cast<size_t>(handle) > kMostSockets) return nullptr;
    PageSocket& socket = network.sockets[handle - 1];
    return socket.used ? &socket : nullptr;
}

PageSocket* BoundTo(const ENetAddress& to) {
    for (PageSocket& socket : network.sockets) {
        bool hostMatches = to.host == kLoopback || to.host == socket.address.host;
        if (socket.used && socket.bound && socket.address.port == to.port && hostMatches) return &socket;
    }
    return nullptr;
}

PageSocket* FacingTheWorld() {
    for (PageSocket& socket : network.sockets) {
        if (socket.used && socket.bound && socket.address.host == ENET_HOST_ANY) return &socket;
    }
    return nullptr;
}

}  // namespace

// Sleeps in the browser's event loop for `milliseconds`, or less when the WebSocket wakes it.
// (The macro's text goes through the preprocessor, which breaks up "=>": plain functions.)
EM_ASYNC_JS(void, SleepUntilWoken, (double milliseconds), {
    await new Promise(function(resolve) {
        var timer = 0;
        function wake() {
            clearTimeout(timer);
            Module.pageSocketsWake = null;
            resolve();
        }
        timer = setTimeout(wake, milliseconds);
        Module.pageSocketsWake = wake;
    });
});

EM_JS(void, WakeSleeper, (), {
    if (Module.pageSocketsWake) Module.pageSocketsWake();
});

namespace {

void Deliver(PageSocket& socket, const ENetAddress& from, const uint8_t* bytes, size_t size) {
    if (socket.queue.size() >= kMostQueuedDatagrams) return;
    socket.queue.push_back(Datagram{from, {bytes, bytes + size}});
}

EM_BOOL Opened(int, const EmscriptenWebSocketOpenEvent*, void*) {
    network.open = true;
    WakeSleeper();
    return EM_TRUE;
}

EM_BOOL Message(int, const EmscriptenWebSocketMessageEvent* event, void*) {
    if (event->isText || event->numBytes > kLargestMessage) return EM_TRUE;  // the server sends neither
    ENetAddress from{host::web::kServerLabelHost, host::web::kServerLabelPort};
    if (PageSocket* world = FacingTheWorld()) Deliver(*world, from, event->data, event->numBytes);
    WakeSleeper();
    return EM_TRUE;
}

EM_BOOL Closed(int, const EmscriptenWebSocketCloseEvent* event, void*) {
    network.open = false;
    if (network.lost.empty()) {
        network.lost = "the connection to the room server closed (" + std::to_string(event->code) + ")";
    }
    WakeSleeper();
    return EM_TRUE;
}

EM_BOOL Failed(int, const EmscriptenWebSocketErrorEvent*, void*) {
    network.open = false;
    if (network.lost.empty()) network.lost = "the room server cannot be reached";
    WakeSleeper();
    return EM_TRUE;
}

}  // namespace

namespace host::web {

bool OpenServerSocket(const std::string& url, std::string& error) {
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.protocols = nullptr;
    EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
    if (socket <= 0) {
        error = "cannot open a WebSocket to " + url;
        return false;
    }
    network.webSocket = socket;
    emscripten_websocket_set_onopen_callback(socket, nullptr, Opened);
    emscripten_websocket_set_onmessage_callback(socket, nullptr, Message);
    emscripten_websocket_set_onclose_callback(socket, nullptr, Closed);
    emscripten_websocket_set_onerror_callback(socket, nullptr, Failed);
    double until = emscripten_get_now() + kOpenWaitMs;
    while (!network.open && network.lost.empty() && emscripten_get_now() < until) {
        SleepUntilWoken(until - emscripten_get_now());
    }
    if (network.open) return true;
    error = network.lost.empty() ? "the room server did not answer at " + url : network.lost;
    return false;
}

std::string ServerSocketLost() { return network.lost; }

}  // namespace host::web

// ENet's platform calls (its unix.c, for a page).
extern "C" {

int enet_initialize(void) { return 0; }

void enet_deinitialize(void) {}

enet_uint32 enet_host_random_seed(void) { return static_cast<enet_uint32>(emscripten_random() * 4294967295.0); }

enet_uint32 enet_time_get(void) { return static_cast<enet_uint32>(emscripten_get_now() - timeBase); }

void enet_time_set(enet_uint32 newTimeBase) { timeBase = emscripten_get_now() - newTimeBase; }

// Numeric addresses only: a page has no name lookup, and its one server is the WebSocket's.
int enet_address_set_host_ip(ENetAddress* address, const char* name) {
    unsigned parts[4];
    char end;
    if (std::sscanf(name, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &end) != 4) return -1;
    uint8_t bytes[4];
    for (int i = 0; i < 4; i++) {
        if (parts[i] > 255) return -1;
        bytes[i] = static_cast<uint8_t>(parts[i]);
    }
    std::memcpy(&address->host, bytes, 4);
    return 0;
}

int enet_address_set_host(ENetAddress* address, const char* name) { return enet_address_set_host_ip(address, name); }

ENetSocket enet_socket_create(ENetSocketType type) {
    if (type != ENET_SOCKET_TYPE_DATAGRAM) return ENET_SOCKET_NULL;
    for (size_t i = 0; i < kMostSockets; i++) {
        if (network.sockets[i].used) continue;
        network.sockets[i] = PageSocket{};
        network.sockets[i].used = true;
        return ToHandle(i);
    }
    return ENET_SOCKET_NULL;
}

int enet_socket_bind(ENetSocket handle, const ENetAddress* address) {
    PageSocket* socket = Find(handle);
    if (!socket || socket->bound) return -1;
    ENetAddress wanted = address ? *address : ENetAddress{ENET_HOST_ANY, 0};
    if (wanted.host != ENET_HOST_ANY && wanted.host != kLoopback) return -1;  // the page has no other address
    if (wanted.port == 0) wanted.port = network.nextPort++;
    if (BoundTo(ENetAddress{kLoopback, wanted.port})) return -1;
    socket->address = wanted;
    socket->bound = true;
    return 0;
}

int enet_socket_get_address(ENetSocket handle, ENetAddress* address) {
    PageSocket* socket = Find(handle);
    if (!socket || !socket->bound) return -1;
    *address = socket->address;
    return 0;
}

// Every socket here is as ENet asks for them (non-blocking, broadcast, buffer sizes): nothing to set.
int enet_socket_set_option(ENetSocket handle, ENetSocketOption, int) { return Find(handle) ? 0 : -1; }

int enet_socket_get_option(ENetSocket handle, ENetSocketOption option, int* value) {
    if (!Find(handle)) return -1;
    *value = option == ENET_SOCKOPT_ERROR ? 0 : 1;
    return 0;
}

void enet_socket_destroy(ENetSocket handle) {
    if (PageSocket* socket = Find(handle)) *socket = PageSocket{};
}

int enet_socket_send(ENetSocket handle, const ENetAddress* to, const ENetBuffer* buffers, size_t count) {
    PageSocket* socket = Find(handle);
    if (!socket || !to) return -1;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; i++) {
        const uint8_t* data = static_cast<const uint8_t*>(buffers[i].data);
        bytes.insert(bytes.end(), data, data + buffers[i].dataLength);
    }
    if (PageSocket* local = BoundTo(*to)) {
        Deliver(*local, ENetAddress{kLoopback, socket->address.port}, bytes.data(), bytes.size());
    } else if (network.open && bytes.size() <= kLargestMessage) {
        // The world beyond the page is the room server: what goes there says whom it is for itself.
        emscripten_websocket_send_binary(network.webSocket, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    return static_cast<int>(bytes.size());  // sent or lost on the way, as UDP's datagrams are
}

int enet_socket_receive(ENetSocket handle, ENetAddress* from, ENetBuffer* buffers, size_t count) {
    PageSocket* socket = Find(handle);
    if (!socket) return -1;
    if (socket->queue.empty()) return 0;
    Datagram datagram = std::move(socket->queue.front());
    socket->queue.pop_front();
    if (count != 1 || buffers[0].dataLength < datagram.bytes.size()) return -2;  // ENet's "truncated"
    std::memcpy(buffers[0].data, datagram.bytes.data(), datagram.bytes.size());
    if (from) *from = datagram.from;
    return static_cast<int>(datagram.bytes.size());
}

// Sleeps in the browser's event loop, where the WebSocket's messages arrive (each wakes it),
// until one is waiting or the time is up.
int enet_socket_wait(ENetSocket handle, enet_uint32* condition, enet_uint32 timeout) {
    PageSocket* socket = Find(handle);
    if (!socket) return -1;
    bool wantsReceive = (*condition & ENET_SOCKET_WAIT_RECEIVE) != 0;
    double until = emscripten_get_now() + timeout;
    for (;;) {
        if (wantsReceive && !socket->queue.empty()) {
            *condition = ENET_SOCKET_WAIT_RECEIVE;
            return 0;
        }
        if (*condition & ENET_SOCKET_WAIT_SEND) {
            *condition = ENET_SOCKET_WAIT_SEND;  // a page's sockets can always send
            return 0;
        }
        double left = until - emscripten_get_now();
        if (left <= 0) {
            *condition = ENET_SOCKET_WAIT_NONE;
            return 0;
        }
        SleepUntilWoken(left);
    }
}

}  // extern "C"

/*
 * Carries datagrams between a loopback UDP socket and a WebSocket client connection, in both
 * directions, on one thread that runs an io_context. Open binds the socket, starts the connection
 * and the thread, and then polls the phase until the handshake is through, has failed or the wait
 * ends. Nothing passes either way until Serve has named the game's port. From then on two loops of
 * handlers run side by side, datagrams through a bounded queue to the WebSocket and messages
 * straight to the socket. The destructor posts Finish and joins the thread, so each way of
 * shutting down has to end in io.stop().
 */
#include "net/websocket_bridge.h"

#include <pthread.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace net {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;

// Messages waiting for the WebSocket; past that dropped, as a full UDP buffer drops.
constexpr size_t kMostQueued = 256;
constexpr auto kFinishWait = std::chrono::milliseconds(500);  // for the last messages and the goodbye
constexpr auto kOpenSlice = std::chrono::milliseconds(20);    // how often the wait for the WebSocket looks at a stop
constexpr const char* kWebSocketPath = "/ws";

// Starts as Opening and becomes Open once, after the handshake; a failed connect, handshake, read
// or write makes it Lost, and nothing leads back from there.
enum class Phase { Opening, Open, Lost };

udp::endpoint Loopback(uint16_t port) { return udp::endpoint(asio::ip::address_v4::loopback(), port); }

// Builds an IPv4 endpoint from the first four of address.bytes, which have to be in network order.
tcp::endpoint ToTcp(const server::Address& address) {
    asio::ip::address_v4::bytes_type bytes;
    std::memcpy(bytes.data(), address.bytes.data(), bytes.size());
    return tcp::endpoint(asio::ip::address_v4(bytes), address.port);
}

}  // namespace

// Everything here but Open's wait and Lost runs on the thread.
struct WebSocketBridge::Line {
    asio::io_context io;
    // Keeps run() going when no operation is pending, as after a loss, so the thread ends through
    // io.stop().
    asio::executor_work_guard<asio::io_context::executor_type> busy = asio::make_work_guard(io);
    websocket::stream<beast::tcp_stream> webSocket{io};
    udp::socket datagrams{io};
    uint16_t port = 0;  // the datagrams' own, on the loopback address
    // Overwritten by each receive, so FromGame has to be asked before the next one starts.
    udp::endpoint sender;
    std::array<uint8_t, server::kMaxMessage> arriving{};
    beast::flat_buffer message;
    // The front message is the one being written and stays until its write ends, so a queue that
    // is not empty means a write is under way.
    std::deque<std::vector<uint8_t>> outgoing;
    asio::steady_timer finishTimer{io};
    // Set from the game's thread by Serve and read on the line's; 0 means that no port is known
    // yet.
    std::atomic<uint16_t> gamePort{0};
    std::atomic<Phase> phase{Phase::Opening};
    bool finishing = false;  // the game is done with it: what it sent goes, then the goodbye
    bool drained = false;    // ... and nothing more of it can come
    bool closing = false;
    mutable std::mutex lostMutex;
    std::string lost;
    std::thread thread;

    // The first reason stays, since a dropped connection can fail both the pending read and a
    // write. It is stored before the phase changes, so that Open finds the text once it sees Lost.
    void Lose(const std::string& why) {
        std::lock_guard<std::mutex> hold(lostMutex);
        if (lost.empty()) lost = why;
        phase = Phase::Lost;
    }

    std::string Lost() const {
        std::lock_guard<std::mutex> hold(lostMutex);
        return lost;
    }

    void Connect(const tcp::endpoint& to, const std::string& host) {
        beast::get_lowest_layer(webSocket).async_connect(to, [this, host](beast::error_code ec) {
            if (ec) return Lose("cannot be reached (" + ec.message() + ")");
            // Without this, Nagle's algorithm could hold a small message back until earlier ones
            // are acknowledged.
            beast::get_lowest_layer(webSocket).socket().set_option(tcp::no_delay(true), ec);
            webSocket.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            // A longer message fails the read, and that ends the line through Lose.
            webSocket.read_message_max(server::kMaxMessage);
            webSocket.binary(true);
            webSocket.async_handshake(host, kWebSocketPath, [this](beast::error_code ec) {
                if (ec) return Lose("was refused (" + ec.message() + ")");
                phase = Phase::Open;
                ReadDatagram();
                ReadMessage();
            });
        });
    }

    // From the game's socket, and only from it: another program here is not let onto the line.
    bool FromGame() const { return gamePort != 0 && sender == Loopback(gamePort); }

    void ReadDatagram() {
        datagrams.async_receive_from(asio::buffer(arriving), sender, [this](beast::error_code ec, size_t size) {
            // Queued before the look at finishing, so a datagram that arrived just as Finish ran
            // still goes.
            if (!ec && FromGame()) Queue(size);
            if (finishing) return Drain();
            // Errors other than a cancelled read leave the loop running.
            if (ec != asio::error::operation_aborted) ReadDatagram();
        });
    }

    void Queue(size_t size) {
        // The message being written counts towards kMostQueued too.
        if (phase != Phase::Open || closing || outgoing.size() >= kMostQueued) return;
        outgoing.emplace_back(arriving.begin(), arriving.begin() + size);
        // A size of 1 means the queue was empty and no write is running. Otherwise Write's handler
        // comes to this message in its turn; a WebSocket stream takes one async_write at a time.
        if (outgoing.size() == 1) Write();
    }

    void Write() {
        webSocket.async_write(asio::buffer(outgoing.front()), [this](beast::error_code ec, size_t) {
            if (ec) return Lose("the connection to the room server closed (" + ec.message() + ")");
            outgoing.pop_front();
            if (!outgoing.empty()) return Write();
            // When Drain left messages queued, the goodbye starts here, after the last of them.
            if (drained) Close();
        });
    }

    void ReadMessage() {
        webSocket.async_read(message, [this](beast::error_code ec, size_t) {
            if (ec) return Lose("the connection to the room server closed (" + ec.message() + ")");
            if (webSocket.got_binary() && gamePort != 0) {
                datagrams.send_to(message.cdata(), Loopback(gamePort), 0, ec);  // lost when it cannot go, as UDP's
            }
            // async_read appends to the buffer, so a message left in it would be sent again in
            // front of the next one.
            message.consume(message.size());
            ReadMessage();
        });
    }

    // The game is done: the datagrams it left go, then the goodbye, within kFinishWait.
    void Finish() {
        finishTimer.expires_after(kFinishWait);
        // Ends the thread even if a write or the closing handshake never completes.
        finishTimer.async_wait([this](beast::error_code) { io.stop(); });
        if (phase != Phase::Open) return io.stop();
        finishing = true;
        beast::error_code ec;
        datagrams.cancel(ec);  // its read ends, and Drain takes what is left
    }

    void Drain() {
        beast::error_code ec;
        while (datagrams.available(ec) > 0 && !ec) {
            // Does not block, since available has just reported a datagram waiting.
            size_t size = datagrams.receive_from(asio::buffer(arriving), sender, 0, ec);
            if (!ec && FromGame()) Queue(size);
        }
        drained = true;
        if (outgoing.empty()) Close();
    }

    void Close() {
        if (closing || phase != Phase::Open) return io.stop();
        closing = true;
        webSocket.async_close(websocket::close_code::normal, [this](beast::error_code) { io.stop(); });
    }
};

WebSocketBridge::WebSocketBridge(std::unique_ptr<Line> line) : line_(std::move(line)) {}

std::unique_ptr<WebSocketBridge> WebSocketBridge::Open(const server::Address& server, const std::string& host,
                                                       const StopSignal& stop, std::string& error) {
    auto line = std::make_unique<Line>();
    Line& l = *line;
    beast::error_code ec;
    l.datagrams.open(udp::v4(), ec);
    // Port 0 lets the system choose a free one, which is read back below.
    if (!ec) l.datagrams.bind(Loopback(0), ec);
    if (ec) {
        error = "cannot open a loopback socket for the WebSocket (" + ec.message() + ")";
        return nullptr;
    }
    l.port = l.datagrams.local_endpoint(ec).port();
    l.Connect(ToTcp(server), host);
    // Signals stay the game's: its waits look for them, and the thread's would go unseen.
    sigset_t all, before;
    sigfillset(&all);
    // A new thread inherits the mask of its creator, so everything is blocked just while it is
    // created.
    pthread_sigmask(SIG_BLOCK, &all, &before);
    l.thread = std::thread([&l] { l.io.run(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // Made before the wait, so that each early return below destroys the bridge, which stops and
    // joins the thread. The reference l stays good, as moving the pointer does not move the Line.
    auto bridge = std::unique_ptr<WebSocketBridge>(new WebSocketBridge(std::move(line)));
    std::string url = "its WebSocket at ws://" + host + kWebSocketPath;
    auto until = Clock::now() + std::chrono::milliseconds(kWebSocketOpenMs);
    while (l.phase == Phase::Opening) {
        if (stop && stop() != 0) {
            error = "stopped while waiting for the room server's WebSocket";
            return nullptr;
        }
        if (Clock::now() >= until) {
            error = url + " did not open within " + std::to_string(kWebSocketOpenMs / 1000) + " s";
            return nullptr;
        }
        std::this_thread::sleep_for(kOpenSlice);
    }
    if (l.phase == Phase::Lost) {
        error = url + " " + l.Lost();
        return nullptr;
    }
    return bridge;
}

WebSocketBridge::~WebSocketBridge() {
    // Posted rather than called, because the sockets and the queue belong to the line's thread.
    // The join then makes sure no handler still uses the Line when it is freed.
    asio::post(line_->io, [this] { line_->Finish(); });
    line_->thread.join();
}

server::Address WebSocketBridge::address() const {
    server::Address address;
    address.family = 4;
    asio::ip::address_v4::bytes_type loopback = asio::ip::address_v4::loopback().to_bytes();
    std::memcpy(address.bytes.data(), loopback.data(), loopback.size());
    address.port = line_->port;
    return address;
}

void WebSocketBridge::Serve(uint16_t gamePort) { line_->gamePort = gamePort; }

std::string WebSocketBridge::Lost() const { return line_->Lost(); }

}  // namespace net

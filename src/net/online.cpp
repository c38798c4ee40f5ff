/*
 * Reaches the other player in one of three ways (a room on the server, hosting on a UDP port,
 * joining an address), shakes hands over that link and builds the Rollback on it. Each step needs
 * the one before: with no link there is no handshake, with no agreement no Rollback, and either
 * failure makes Start return nullptr. Until the game starts, one StopSignal stands for both the
 * caller's signal and the closed window. After the run, FinishStream still needs the link to hand
 * over the rest of a hosted room's stream.
 */
#include "net/online.h"

#include <chrono>
#include <cstdio>

#include "net/agreement.h"
#include "net/enet_transport.h"
#include "server/room_code.h"

namespace net {

namespace {

constexpr auto kStreamEndWait = std::chrono::seconds(3);  // for the server to take a stream's last chunks
constexpr uint32_t kStreamEndSlice = 10;                  // ms a poll of the socket waits meanwhile

bool ParsePort(const std::string& text, uint16_t& port) {
    // Five digits at most keep std::stoul from throwing: "99999" still converts and is then turned
    // down by the range check. On failure `port` keeps its value.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long value = std::stoul(text);
    if (value == 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// The window closed: it ends the connecting step's waits as a stop signal does.
constexpr int kWindowClosed = -1;

// Every wait before the game starts: a stop signal ends it, and so does the window closed.
StopSignal ConnectingStop(const OnlineOptions& options) {
    // Holds `options` by reference, so the options must outlive the returned function. The stop
    // signal is asked first; the window's KeepAlive runs only when there is none.
    return [&options] {
        if (int signal = options.stopSignal ? options.stopSignal() : 0) return signal;
        return options.waiting && !options.waiting->KeepAlive() ? kWindowClosed : 0;
    };
}

void ShowConnecting(const OnlineOptions& options, const host::ConnectingScreen& screen) {
    if (options.waiting) options.waiting->ShowConnecting(screen);
}

}  // namespace

bool ParseJoinAddress(const std::string& text, std::string& address, uint16_t& port) {
    port = kDefaultPort;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos) return false;
        // For "[::1]:5000" `close` is 4, so the address is the 3 characters from index 1 and the
        // port text starts at index 6. "[::1]" alone keeps the default port.
        address = text.substr(1, close - 1);
        if (close + 1 == text.size()) return !address.empty();
        return text[close + 1] == ':' && ParsePort(text.substr(close + 2), port) && !address.empty();
    }
    size_t colon = text.find(':');
    // Two colons or more without brackets make the whole text an address, as in "::1", with the
    // default port. A single colon must be followed by a valid port, so "host:" fails.
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) {
        address = text;
        return !address.empty();
    }
    address = text.substr(0, colon);
    return !address.empty() && ParsePort(text.substr(colon + 1), port);
}

void OnlineGame::FinishStream() {
    if (!stream()) return;
    watchers_->Finish();
    // What these polls return is dropped, as the game no longer needs it. The deadline bounds the
    // wait when the server never takes the end.
    auto until = std::chrono::steady_clock::now() + kStreamEndWait;
    while (!watchers_->delivered() && std::chrono::steady_clock::now() < until) link_->Poll(kStreamEndSlice);
    if (!watchers_->delivered()) std::fprintf(stderr, "airbrawl: the room server did not take the end of the duel\n");
}

bool IsRoomCode(const std::string& text) { return server::ParseCode(text).has_value(); }

std::unique_ptr<OnlineGame> OnlineGame::Start(const OnlineOptions& options, GameView game, std::string& error) {
    auto online = std::unique_ptr<OnlineGame>(new OnlineGame());
    online->hosting_ = options.hosting;
    HandshakeOptions handshake;
    handshake.version = options.version;
    handshake.build = options.build;
    handshake.dataHash = options.dataHash;
    handshake.inputDelay = options.inputDelay;
    std::optional<Agreement> agreement;
    StopSignal stop = ConnectingStop(options);
    constexpr const char* kWaitingForPlayer = "Waiting for the other player";
    constexpr const char* kConnecting = "Connecting to the host";
    // A host given a port stays out of the room even with a server set; a joiner needs both a
    // server and a code, else it goes to the address.
    bool inRoom = !options.server.empty() && (options.hosting ? !options.portGiven : !options.code.empty());
    if (inRoom) {
        std::string server = options.server + ":" + std::to_string(options.serverPort);
        ShowConnecting(options, options.hosting ? host::ConnectingScreen{"Asking for a room", "", server}
                                                : host::ConnectingScreen{kConnecting, options.code, server});
        RoomOptions room{options.server,
                         options.serverPort,
                         options.hosting,
                         options.code,
                         options.relay,
                         stop,
                         [&options](const std::string& code, const std::string& link) {
                             ShowConnecting(options, {kWaitingForPlayer, code, link});
                         }};
        online->link_ = MeetInRoom(room, Encode(MakeRefuse(Refusal::Full)), online->path_, error, &online->watchers_);
        if (!online->link_) return nullptr;
        agreement = options.hosting ? HostGame(*online->link_, handshake, error, stop)
                                    : JoinGame(*online->link_, handshake, error, stop);
    } else if (options.hosting) {
        uint16_t port = 0;
        online->link_ = HostOverUdp(options.port, Encode(MakeRefuse(Refusal::Full)), port, error);
        if (!online->link_) return nullptr;
        // `port` is what HostOverUdp reported back, not the one asked for in the options.
        std::fprintf(stderr, "airbrawl: hosting on port %u, waiting for the other player\n", port);
        ShowConnecting(options, {kWaitingForPlayer, "", "port " + std::to_string(port)});
        agreement = HostGame(*online->link_, handshake, error, stop);
    } else {
        online->link_ = JoinOverUdp(options.address, options.port, error);
        if (!online->link_) return nullptr;
        ShowConnecting(options, {kConnecting, "", options.address + ":" + std::to_string(options.port)});
        agreement = JoinGame(*online->link_, handshake, error, stop);
    }
    if (!agreement) return nullptr;
    ShowConnecting(options, {});
    std::fprintf(stderr, "airbrawl: playing online as player %d, input delay %d frames, round trip %u us\n",
                 agreement->side + 1, agreement->delay, agreement->roundTripMicroseconds);
    // Rollback keeps a reference to the link and sends through it in its destructor, so link_ is
    // declared before rollback_ and outlives it. It gets the caller's own stop signal, not `stop`,
    // which refers to `options`; its waits ask the window themselves.
    online->rollback_ = std::make_unique<Rollback>(*online->link_, *agreement, std::move(game), options.stopSignal);
    return online;
}

}  // namespace net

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
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long value = std::stoul(text);
    if (value == 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

bool ParseJoinAddress(const std::string& text, std::string& address, uint16_t& port) {
    port = kDefaultPort;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos) return false;
        address = text.substr(1, close - 1);
        if (close + 1 == text.size()) return !address.empty();
        return text[close + 1] == ':' && ParsePort(text.substr(close + 2), port) && !address.empty();
    }
    size_t colon = text.find(':');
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
    handshake.dataHash = HashDataFiles(options.dataDirectory).value_or(0);
    handshake.inputDelay = options.inputDelay;
    std::optional<Agreement> agreement;
    bool inRoom = !options.server.empty() && (options.hosting ? !options.portGiven : !options.code.empty());
    if (inRoom) {
        RoomOptions room{options.server, options.serverPort, options.hosting, options.code, options.relay};
        online->link_ = MeetInRoom(room, Encode(MakeRefuse(Refusal::Full)), online->path_, error, &online->watchers_);
        if (!online->link_) return nullptr;
        agreement =
            options.hosting ? HostGame(*online->link_, handshake, error) : JoinGame(*online->link_, handshake, error);
    } else if (options.hosting) {
        uint16_t port = 0;
        online->link_ = HostOverUdp(options.port, Encode(MakeRefuse(Refusal::Full)), port, error);
        if (!online->link_) return nullptr;
        std::fprintf(stderr, "airbrawl: hosting on port %u, waiting for the other player\n", port);
        agreement = HostGame(*online->link_, handshake, error, options.stopSignal);
    } else {
        online->link_ = JoinOverUdp(options.address, options.port, error);
        if (!online->link_) return nullptr;
        agreement = JoinGame(*online->link_, handshake, error, options.stopSignal);
    }
    if (!agreement) return nullptr;
    std::fprintf(stderr, "airbrawl: playing online as player %d, input delay %d frames, round trip %u us\n",
                 agreement->side + 1, agreement->delay, agreement->roundTripMicroseconds);
    online->lockstep_ = std::make_unique<Lockstep>(*online->link_, *agreement, std::move(game), options.stopSignal);
    return online;
}

}  // namespace net

// Online by room code in a page: the room server the page came from, over its WebSocket (a page
// has no UDP), with the relay at once; the ENet transport on the page's sockets
// (page_sockets.cpp) then plays as a relayed native game does. The page is told each step, to
// show it beside the canvas (index.html's Module.page.online), never on the game's picture.
#include <emscripten.h>

#include <cstring>
#include <string>

#include "host/web/page_sockets.h"
#include "net/room_meeting.h"

// Without Module.page.online, as under a bare test page, nothing is shown.
EM_JS(void, TellPageOnline, (const char* state, const char* text), {
    if (Module.page && Module.page.online) Module.page.online(UTF8ToString(state), UTF8ToString(text));
});

namespace net {

namespace {

void Tell(const char* state, const std::string& text) { TellPageOnline(state, text.c_str()); }

// The room's transport, telling the page when the other player has gone.
class PageTransport : public ForwardingTransport {
public:
    using ForwardingTransport::ForwardingTransport;

    std::optional<TransportEvent> Poll(uint32_t milliseconds) override {
        std::optional<TransportEvent> event = inner().Poll(milliseconds);
        if (event && event->kind == TransportEvent::Kind::Departed) Tell("left", "");
        return event;
    }
};

}  // namespace

std::unique_ptr<Transport> MeetInRoom(const RoomOptions& options, std::vector<uint8_t> refusal, std::string& path,
                                      std::string& error, std::shared_ptr<RoomWatchers>* watchers) {
    std::string url = "ws://" + options.server + ":" + std::to_string(options.serverPort) + "/ws";
    Tell("connecting", options.hosting ? "" : options.code);
    if (!host::web::OpenServerSocket(url, error)) {
        Tell("failed", error);
        return nullptr;
    }
    MeetingSide side;
    side.server.family = 4;
    std::memcpy(side.server.bytes.data(), &host::web::kServerLabelHost, 4);
    side.server.port = host::web::kServerLabelPort;
    side.overWebSocket = true;
    side.roomMade = [](const std::string& code) { Tell("waiting", code); };
    side.lost = host::web::ServerSocketLost;
    std::unique_ptr<Transport> met = MeetOnSharedSocket(options, side, std::move(refusal), path, error, watchers);
    if (!met) {
        Tell("failed", error);
        return nullptr;
    }
    Tell("connected", path);
    return std::make_unique<PageTransport>(std::move(met));
}

}  // namespace net

#pragma once
// A watcher's line to the room server, the one part of watching that differs
// by platform: a UDP socket of its own natively (watch_line.cpp), the page's
// WebSocket to the server it came from in a page (host/web/watch_line.cpp).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace net {

class WatchLine {
public:
    // The line to `server`, or nullptr with `error`.
    static std::unique_ptr<WatchLine> Open(const std::string& server, uint16_t port, std::string& error);
    virtual ~WatchLine() = default;

    virtual void Send(std::span<const uint8_t> bytes) = 0;
    // Waits up to `milliseconds` for the server, then hands `take` each message it sent; false, with
    // `why`, once the line is lost.
    virtual bool Receive(int milliseconds, const std::function<void(std::span<const uint8_t>)>& take,
                         std::string& why) = 0;
};

// Tells the page what watching does: "catching up" or "watching" with the room's code, "failed" with
// why; nothing is told natively, where the window says it on screen.
void TellWatching(const char* state, const std::string& text);

}  // namespace net

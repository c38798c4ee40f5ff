#pragma once
// A watcher's side of the room protocol, without a socket: it asks the server
// for a room's stream from the first byte it lacks, as often as answers come
// (a catch-up runs at the round trip's pace) and every kWatchAskMs at the live
// edge. It sends the server nothing but these asks, so nothing of it can
// reach the players.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "server/protocol.h"

namespace server {

constexpr int64_t kWatchAskMs = 200;         // at the live edge: how often the server is asked for more
constexpr int64_t kWatchSilenceMs = 10'000;  // no answer for this long: the server has gone
constexpr int kWatchFirstTries = 12;         // asks unanswered before the first answer: the server is not there

enum class WatchState {
    Asking,    // no answer yet
    Watching,  // the stream comes
    Complete,  // the whole stream is here
    Failed,    // fault() says why
};

enum class WatchFault { None, NoAnswer, Refused };

class WatchClient {
public:
    WatchClient(const Code& code, int64_t nowMs);

    // The asks due by now, for the server.
    std::vector<std::vector<uint8_t>> Poll(int64_t nowMs);
    // A datagram from the server.
    void Receive(std::span<const uint8_t> bytes, int64_t nowMs);
    // The stream's bytes that came since the last call.
    std::vector<uint8_t> TakeBytes();

    WatchState state() const { return state_; }
    WatchFault fault() const { return fault_; }
    ErrorCode refusal() const { return refusal_; }

private:
    void Ask(int64_t nowMs);

    Code code_;
    Cookie cookie_{};
    WatchState state_ = WatchState::Asking;
    WatchFault fault_ = WatchFault::None;
    ErrorCode refusal_ = ErrorCode::Malformed;
    std::vector<uint8_t> fresh_;
    uint32_t have_ = 0;
    int tries_ = 0;
    bool askNow_ = true;
    int64_t nextAskMs_ = 0, lastHeardMs_ = 0;
    std::vector<std::vector<uint8_t>> due_;
};

}  // namespace server

#pragma once
// The host's side of a watched duel, without a socket: the stream's bytes as
// the game hands them over, sent to the server in numbered chunks (their
// offsets) from the first it has not acknowledged, again when no
// acknowledgement comes. The server's acknowledgements say how many watch.
#include <cstdint>
#include <span>
#include <vector>

#include "server/protocol.h"

namespace server {

constexpr int64_t kStreamResendMs = 300;     // chunks unacknowledged this long go again
constexpr size_t kStreamChunksInFlight = 8;  // chunks sent past the first unacknowledged byte

class StreamSender {
public:
    // False, and nothing kept, past kMaxStreamBytes: the stream stops there.
    bool Append(std::span<const uint8_t> bytes);
    // The stream is whole: its last chunk says so.
    void Finish() { finished_ = true; }
    // The Stream messages due by now.
    std::vector<std::vector<uint8_t>> Due(const Token& token, int64_t nowMs);
    void Acknowledged(uint32_t length, uint16_t watchers, int64_t nowMs);

    // The server has it all (and, once finished, knows that it is all).
    bool delivered() const { return finished_ ? finishAcknowledged_ : acknowledged_ == bytes_.size(); }
    bool overflowed() const { return overflowed_; }
    uint16_t watchers() const { return watchers_; }
    size_t size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
    size_t acknowledged_ = 0;
    size_t sent_ = 0;  // bytes sent at least once since the last go back
    uint16_t watchers_ = 0;
    bool overflowed_ = false;
    bool finished_ = false, finishSent_ = false, finishAcknowledged_ = false;
    int64_t resendMs_ = 0;  // then what is unacknowledged goes again
};

}  // namespace server

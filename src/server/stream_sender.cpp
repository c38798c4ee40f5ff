/*
 * Delivers a growing byte stream over a lossy path, going back to the last acknowledged byte when
 * answers stop. Append stores bytes, Due cuts those the window allows into messages, and
 * Acknowledged moves the window on; positions count from the stream's first byte.
 */
#include "server/stream_sender.h"

#include <algorithm>

namespace server {

bool StreamSender::Append(std::span<const uint8_t> bytes) {
    // Overflow is final: a smaller piece accepted later would leave a gap in the stream.
    if (overflowed_ || bytes_.size() + bytes.size() > kMaxStreamBytes) {
        overflowed_ = true;
        return false;
    }
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return true;
}

std::vector<std::vector<uint8_t>> StreamSender::Due(const Token& token, int64_t nowMs) {
    std::vector<std::vector<uint8_t>> due;
    bool unanswered = sent_ > acknowledged_ || (finishSent_ && !finishAcknowledged_);
    if (unanswered && nowMs >= resendMs_) {  // lost on the way: go back
        sent_ = acknowledged_;
        finishSent_ = false;
    }
    size_t window = acknowledged_ + kStreamChunksInFlight * kMaxStreamChunk;
    while (sent_ < bytes_.size() && sent_ < window) {
        size_t size = std::min(kMaxStreamChunk, bytes_.size() - sent_);
        bool last = finished_ && sent_ + size == bytes_.size();
        due.push_back(WriteStream(token, static_cast<uint32_t>(sent_), last ? kStreamLast : 0,
                                  std::span(bytes_.data() + sent_, size)));
        sent_ += size;
        finishSent_ = finishSent_ || last;
        resendMs_ = nowMs + kStreamResendMs;
    }
    // The end came after the last bytes went, or there were none: an empty chunk carries the mark.
    if (finished_ && !finishSent_ && sent_ == bytes_.size()) {
        due.push_back(WriteStream(token, static_cast<uint32_t>(sent_), kStreamLast, {}));
        finishSent_ = true;
        resendMs_ = nowMs + kStreamResendMs;
    }
    return due;
}

void StreamSender::Acknowledged(uint32_t length, uint16_t watchers, int64_t nowMs) {
    watchers_ = watchers;
    // Checked before the return below, since a lone end mark adds no length.
    if (finishSent_ && length == bytes_.size()) finishAcknowledged_ = true;
    if (length <= acknowledged_ || length > bytes_.size()) return;
    acknowledged_ = length;
    // After a go-back, a late answer can pass sent_.
    sent_ = std::max(sent_, acknowledged_);
    resendMs_ = nowMs + kStreamResendMs;
}

}  // namespace server

/*
 * All progress rests on have_, the offset of the first missing byte: Poll sends asks that carry
 * it, Receive moves it on by payload that fits exactly there, and TakeBytes drains what was added.
 * Receive sends nothing itself but sets askNow_, so a cookie or more data is followed up by the
 * next Poll. Complete and Failed are final and end both asking and reading.
 */
#include "server/watch_client.h"

namespace server {

WatchClient::WatchClient(const Code& code, int64_t nowMs) : code_(code), lastHeardMs_(nowMs) {}

void WatchClient::Ask(int64_t nowMs) {
    due_.push_back(WriteWatch(cookie_, code_, have_));
    nextAskMs_ = nowMs + kWatchAskMs;
    askNow_ = false;
}

std::vector<std::vector<uint8_t>> WatchClient::Poll(int64_t nowMs) {
    bool live = state_ == WatchState::Asking || state_ == WatchState::Watching;
    // The test waits for nextAskMs_, so the twelfth ask still gets its 200 ms before the client
    // gives up.
    if (live && state_ == WatchState::Asking && tries_ >= kWatchFirstTries && nowMs >= nextAskMs_) {
        state_ = WatchState::Failed;
        fault_ = WatchFault::NoAnswer;
    } else if (live && nowMs - lastHeardMs_ >= kWatchSilenceMs) {
        state_ = WatchState::Failed;
        fault_ = WatchFault::NoAnswer;
    } else if (live && (askNow_ || nowMs >= nextAskMs_)) {
        if (state_ == WatchState::Asking) tries_++;
        Ask(nowMs);
    }
    std::vector<std::vector<uint8_t>> out;
    out.swap(due_);
    return out;
}

void WatchClient::Receive(std::span<const uint8_t> bytes, int64_t nowMs) {
    if (state_ == WatchState::Complete || state_ == WatchState::Failed) return;
    ReadResult read = ReadMessage(bytes);
    if (!read.message) return;
    const Message& m = *read.message;
    switch (m.type) {
        case Type::Cookie:
            // The server checks this address first; the same ask again, with its cookie.
            cookie_ = m.cookie;
            lastHeardMs_ = nowMs;
            askNow_ = true;
            return;
        case Type::WatchData:
            lastHeardMs_ = nowMs;
            state_ = WatchState::Watching;
            // With have_ at 1000, a 500-byte chunk at 1000 moves it to 1500; the same chunk again
            // is dropped but still counts as hearing from the server.
            if (m.offset != have_) return;  // out of order: asked for again
            fresh_.insert(fresh_.end(), m.payload.begin(), m.payload.end());
            have_ += static_cast<uint32_t>(m.payload.size());
            // Reached only by a chunk that fits, so the stream cannot be Complete with a gap in
            // it.
            if (m.flags & kWatchComplete) state_ = WatchState::Complete;
            if (!m.payload.empty()) askNow_ = true;  // there may be more: a catch-up goes at the round trip's pace
            return;
        case Type::Error:
            if (m.about != Type::Watch) return;
            state_ = WatchState::Failed;
            fault_ = WatchFault::Refused;
            refusal_ = m.error;
            return;
        default:
            return;
    }
}

std::vector<uint8_t> WatchClient::TakeBytes() {
    std::vector<uint8_t> out;
    out.swap(fresh_);
    return out;
}

}  // namespace server

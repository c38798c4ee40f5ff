/*
 * Feeds a replay from a room's stream while it is being played. Begin opens the line and pumps
 * until the stream's head is read; afterwards Await is called with the frame wanted next and
 * returns once that frame is known, the stream has ended or the window has closed. Pump is the one
 * place where bytes move: from the line to the watch client, from there to the stream reader,
 * whose content MoveInto hands to the replay.
 */
#include "net/watch.h"

#include "net/online.h"
#include "server/room_client.h"
#include "server/room_code.h"

namespace net {

namespace {

constexpr int kWatchSliceMs = 20;  // how often a wait looks at the stop signals and the window

std::string WhyNot(const server::WatchClient& client) {
    if (client.fault() == server::WatchFault::Refused) {
        return "the room server refused: " + server::RefusalText(client.refusal());
    }
    return "the room server stopped answering";
}

}  // namespace

// The client's clock starts at 0, in step with NowMs, which counts from epoch_, set at
// construction.
WatchFeed::WatchFeed(std::unique_ptr<WatchLine> line, const std::string& code, const server::Code& parsed,
                     StopSignal stopSignal)
    : line_(std::move(line)), code_(code), client_(parsed, 0), stopSignal_(std::move(stopSignal)) {}

WatchFeed::~WatchFeed() = default;

int64_t WatchFeed::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch_).count();
}

std::unique_ptr<WatchFeed> WatchFeed::Start(const WatchOptions& options, std::string& error) {
    std::unique_ptr<WatchFeed> feed = Begin(options, error);
    if (!feed) TellWatching("failed", error);
    return feed;
}

std::unique_ptr<WatchFeed> WatchFeed::Begin(const WatchOptions& options, std::string& error) {
    std::optional<server::Code> code = server::ParseCode(options.code);
    if (!code) {
        error = "\"" + options.code + "\" is not a room code";
        return nullptr;
    }
    std::unique_ptr<WatchLine> line = WatchLine::Open(options.server, options.serverPort, error);
    if (!line) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<WatchFeed> feed(new WatchFeed(std::move(line), options.code, *code, options.stopSignal));
    TellWatching("catching up", options.code);
    // Each turn waits at most one slice, so a stop signal is noticed within about 20 ms.
    while (!feed->reader_.headRead()) {
        if (!feed->Pump(kWatchSliceMs, error)) return nullptr;
        if (feed->stopSignal_ && feed->stopSignal_()) {
            error = "stopped while waiting for the duel";
            return nullptr;
        }
    }
    std::fprintf(stderr, "airbrawl: watching room %s, %d s behind the players\n", options.code.c_str(),
                 feed->delaySeconds());
    return feed;
}

host::Replay WatchFeed::Replay() {
    host::Replay replay;
    reader_.MoveInto(replay);
    return replay;
}

bool WatchFeed::Pump(int milliseconds, std::string& why) {
    for (const std::vector<uint8_t>& ask : client_.Poll(NowMs())) line_->Send(ask);
    auto take = [this](std::span<const uint8_t> bytes) { client_.Receive(bytes, NowMs()); };
    if (!line_->Receive(milliseconds, take, why)) return false;
    // Fresh bytes reach the reader before the client's state is judged, so an end that arrives
    // together with Complete is not taken for a stream cut short.
    std::vector<uint8_t> fresh = client_.TakeBytes();
    if (!reader_.Feed(fresh, why)) {
        why = "the duel's stream is damaged: " + why;
        return false;
    }
    if (client_.state() == server::WatchState::Failed) {
        why = WhyNot(client_);
        return false;
    }
    if (client_.state() == server::WatchState::Complete && !reader_.ended()) {
        why = "the duel's stream ended before the duel did";
        return false;
    }
    return true;
}

bool WatchFeed::Await(uint64_t frame, host::Replay& replay, host::WaitingHost* waiting, std::string& why,
                      int& exitCode) {
    if (!Follow(frame, replay, waiting, why, exitCode)) {
        TellWatching("failed", why);
        return false;
    }
    bool behind = Ahead(frame) > host::kLiveEdgeFrames;
    // The page is told only when the state changes; catchingUp_ starts true because Begin has
    // already said so.
    if (behind != catchingUp_) TellWatching(behind ? "catching up" : "watching", code_);
    catchingUp_ = behind;
    return true;
}

bool WatchFeed::Follow(uint64_t frame, host::Replay& replay, host::WaitingHost* waiting, std::string& why,
                       int& exitCode) {
    auto start = std::chrono::steady_clock::now();
    bool waited = false;
    for (;;) {
        reader_.MoveInto(replay);
        // knownBefore is exclusive: with 100 known, frame 99 can play and frame 100 must wait. An
        // ended stream stops the wait too, since no more frames will come.
        if (reader_.knownBefore() > frame || reader_.ended()) break;
        if (int signal = stopSignal_ ? stopSignal_() : 0) {
            why = "stopped while watching";
            // The shell's convention for a run ended by a signal: SIGINT, 2, gives 130.
            exitCode = 128 + signal;
            return false;
        }
        if (waiting && !waiting->KeepAlive()) break;  // the window closed: its close ends the run
        if (!Pump(kWatchSliceMs, why)) {
            exitCode = kExitNoGame;
            return false;
        }
        waited = true;
    }
    // Whatever else has come is taken too, without waiting: the live edge moves on.
    if (!waited && !Pump(0, why)) {
        exitCode = kExitNoGame;
        return false;
    }
    reader_.MoveInto(replay);
    // The host learns how long playback stood still, and only when it did.
    if (waited && waiting) waiting->Waited(std::chrono::steady_clock::now() - start);
    return true;
}

uint64_t WatchFeed::Ahead(uint64_t frame) const {
    uint64_t known = std::min(reader_.knownBefore(), host::kReplayLargestFrame);
    // The subtraction is unsigned, so the test keeps it from wrapping: 500 known at frame 480
    // gives 20, at frame 510 gives 0.
    return known > frame ? known - frame : 0;
}

}  // namespace net

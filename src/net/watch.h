#pragma once
// Watching a room's duel: the room server's stream of it, on a line of the
// watcher's own (net/watch_line.h), read as a replay that grows while it plays. A watcher
// only ever asks the server for the stream: nothing it sends reaches the players.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "host/common/replay_feed.h"
#include "host/common/replay_stream.h"
#include "net/handshake.h"
#include "net/watch_line.h"
#include "server/watch_client.h"

namespace net {

struct WatchOptions {
    std::string server;  // a name or an IPv4 address
    uint16_t serverPort = 0;
    std::string code;       // the room's
    StopSignal stopSignal;  // ends every wait
};

class WatchFeed : public host::ReplayFeed {
public:
    // Asks the server for the room's stream and waits for its head; nullptr, with `error`, when the
    // server refuses (a wrong code), does not answer, or the stream is no stream.
    static std::unique_ptr<WatchFeed> Start(const WatchOptions& options, std::string& error);
    ~WatchFeed() override;

    // The stream so far as a replay, its header from the stream's head (its end unknown yet).
    host::Replay Replay();
    int delaySeconds() const { return reader_.delaySeconds(); }

    // host::ReplayFeed
    bool Await(uint64_t frame, host::Replay& replay, host::WaitingHost* waiting, std::string& why,
               int& exitCode) override;
    uint64_t Ahead(uint64_t frame) const override;

private:
    WatchFeed(std::unique_ptr<WatchLine> line, const std::string& code, const server::Code& parsed,
              StopSignal stopSignal);
    static std::unique_ptr<WatchFeed> Begin(const WatchOptions& options, std::string& error);
    // Await's wait, the page told nothing.
    bool Follow(uint64_t frame, host::Replay& replay, host::WaitingHost* waiting, std::string& why, int& exitCode);
    int64_t NowMs() const;
    // Sends what is due, then reads what comes within `milliseconds`; false, with `why`, when the
    // stream broke (refused, silent, damaged).
    bool Pump(int milliseconds, std::string& why);

    std::unique_ptr<WatchLine> line_;
    std::string code_;        // as asked, for what the page is told
    bool catchingUp_ = true;  // what the page was last told
    std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
    server::WatchClient client_;
    host::ReplayStreamReader reader_;
    StopSignal stopSignal_;
};

}  // namespace net

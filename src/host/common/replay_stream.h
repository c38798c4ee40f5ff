#pragma once
// A replay as it grows, for watchers: a text head (the stream's format, the
// watching delay, what the run is played with), then one zlib stream of
// records: each retrace start's input, the machine hashes, how far the input
// is complete, and the end. The writer hands its bytes on every
// kStreamFlushFrames, flushed so that the reader can take all of them at once.
// docs/replay-format.md has the bytes.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/common/replay.h"
#include "pc/host.h"

namespace host {

constexpr int kWatchFormat = 1;              // the head's first line: "airbrawl watch 1"
constexpr uint64_t kStreamFlushFrames = 35;  // half a second of play between two sends of the stream
constexpr int kDefaultWatchDelay = 2;        // seconds a watcher is behind the players, unless the host says
constexpr int kMostWatchDelay = 30;

// Where a host's stream goes: the room server, for its watchers.
class StreamOut {
public:
    virtual ~StreamOut() = default;
    virtual void Send(std::span<const uint8_t> bytes) = 0;
};

class ReplayStreamWriter {
public:
    ReplayStreamWriter(const ReplayHeader& header, int delaySeconds);
    ~ReplayStreamWriter();
    ReplayStreamWriter(const ReplayStreamWriter&) = delete;
    ReplayStreamWriter& operator=(const ReplayStreamWriter&) = delete;

    void Hash(uint64_t frame, uint64_t hash);
    // The input of `frame`; at every kStreamFlushFrames the stream so far is made ready.
    void Took(uint64_t frame, const pc::HostInput& input);
    // The run is over: the last record, and the stream ends.
    void End(uint64_t lastFrame, bool endedByInput, int exitCode);
    // The bytes made ready since the last call.
    std::vector<uint8_t> Take();

private:
    void Deflate(int flush);

    struct Zlib;
    std::unique_ptr<Zlib> zlib_;
    std::string records_;  // not yet deflated
    std::vector<uint8_t> ready_;
    uint64_t lastFlush_ = 0;
    bool ended_ = false;
};

class ReplayStreamReader {
public:
    ReplayStreamReader();
    ~ReplayStreamReader();
    ReplayStreamReader(const ReplayStreamReader&) = delete;
    ReplayStreamReader& operator=(const ReplayStreamReader&) = delete;

    // The next bytes of the stream; false, with `why`, on bytes no writer made (the reader is done then).
    bool Feed(std::span<const uint8_t> bytes, std::string& why);
    // What came since the last call, added to `replay`: its input and hashes, and at the end its length and
    // how it ended. The first call after the head has come sets its header too.
    void MoveInto(Replay& replay);

    bool headRead() const { return headRead_; }
    const ReplayHeader& header() const { return header_; }
    int delaySeconds() const { return delay_; }
    // Every frame before this has its input in what was read.
    uint64_t knownBefore() const { return knownBefore_; }
    bool ended() const { return ended_; }

private:
    bool ReadHead(std::string& why);
    bool ReadRecords(std::string& why);

    struct Zlib;
    std::unique_ptr<Zlib> zlib_;
    std::string head_;
    std::string records_;  // inflated, not yet read
    bool headRead_ = false, headMoved_ = false, ended_ = false, broken_ = false;
    bool deflateEnded_ = false;  // zlib's stream is over: no byte may follow
    ReplayHeader header_;
    int delay_ = 0;
    uint64_t knownBefore_ = 0;
    uint64_t hashes_ = 0;    // hashes read: the next is frame hashes_ * kReplayHashInterval's
    uint64_t inflated_ = 0;  // bytes inflated in all, against a bomb
    std::vector<ReplayFrame> input_;
    std::vector<uint64_t> newHashes_;
};

}  // namespace host

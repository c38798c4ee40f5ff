/*
 * Packs a run in progress into bytes for watchers and unpacks them again: a text head closed by an
 * empty line, then one zlib stream of records. On the writing side Hash, Took and End add to
 * `records_`, Deflate squeezes that into `ready_`, and Take hands it out. On the reading side Feed
 * accepts pieces cut anywhere, ReadHead and then ReadRecords work through what is whole, and
 * MoveInto passes the results to a Replay. A fault is final: once `broken_` is set, Feed refuses
 * whatever follows.
 */
#include "host/common/replay_stream.h"

#include <zlib.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "host/common/varint.h"

namespace host {

namespace {

enum Record : uint8_t {
    kInput = 1,    // frame, the keyboard bytes' count and the bytes, the stick
    kHash = 2,     // frame, the machine's hash (8 bytes, low first)
    kThrough = 3,  // frame: the input of every frame before it has come
    kEnd = 4,      // the last frame, whether input ended the run, the exit code
};
// The stick byte is 0 for no stick; otherwise kStickFollows joins the flags, so a stick present
// with button 2 down is 0x80 + 1 + 4 = 0x85, and x and y come after it.
constexpr uint8_t kStickFollows = 0x80, kStickPresent = 1, kStickButton1 = 2, kStickButton2 = 4;
constexpr size_t kMostHeadBytes = 4096;       // a head is a few lines
constexpr uint64_t kMostInflated = 64 << 20;  // inflated bytes in all: days of play
constexpr size_t kInflateBlock = 16384;

std::string OneLine(std::string text) {
    // A head value must stay on its own line: a break inside one would push the later keys out of
    // the places where ReadHead looks for them.
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text.empty() ? "-" : text;
}

// Reads records from the front of a buffer; a read past its end is "not yet", never a fault.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
    size_t at() const { return at_; }
    bool Byte(uint8_t& value) {
        if (at_ == bytes_.size()) return false;
        value = static_cast<uint8_t>(bytes_[at_++]);
        return true;
    }
    // False when the bytes end first; `bad` when no writer makes such a number.
    bool Varint(uint64_t& value, bool& bad) {
        VarintRead read = GetVarint(bytes_, at_, value);
        bad = bad || read == VarintRead::TooLong;
        return read == VarintRead::Number;
    }
    bool Bytes(size_t count, std::vector<uint8_t>& out) {
        // Taking `at_` from the size can't wrap, where adding a huge `count` to `at_` could.
        if (bytes_.size() - at_ < count) return false;
        out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
        at_ += count;
        return true;
    }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

}  // namespace

struct ReplayStreamWriter::Zlib {
    z_stream stream{};
};

ReplayStreamWriter::ReplayStreamWriter(const ReplayHeader& header, int delaySeconds) : zlib_(std::make_unique<Zlib>()) {
    char data[17];
    std::snprintf(data, sizeof data, "%016llx", static_cast<unsigned long long>(header.dataHash));
    // ReadHead's `keys` must match these keys and their order; the empty line at the end is where
    // the deflated part begins.
    std::string head = "airbrawl watch " + std::to_string(kWatchFormat) + "\ndelay " + std::to_string(delaySeconds) +
                       "\nversion " + OneLine(header.version) + "\nbuild " + OneLine(header.build) + "\ndata " + data +
                       "\nsound " + OneLine(header.sound) + "\nmade " + OneLine(header.made) + "\n\n";
    ready_.assign(head.begin(), head.end());
    if (deflateInit(&zlib_->stream, Z_BEST_COMPRESSION) != Z_OK) throw std::bad_alloc();
}

ReplayStreamWriter::~ReplayStreamWriter() { deflateEnd(&zlib_->stream); }

// A frame's hash has to come before its Took: once that frame's input is written, ReadRecords
// refuses a hash for it as late. The record waits in `records_` for the next flush.
void ReplayStreamWriter::Hash(uint64_t frame, uint64_t hash) {
    if (ended_) return;
    records_ += static_cast<char>(kHash);
    PutVarint(records_, frame);
    for (int i = 0; i < 8; i++) records_ += static_cast<char>(hash >> (8 * i) & 0xFF);
}

void ReplayStreamWriter::Took(uint64_t frame, const pc::HostInput& input) {
    if (ended_ || input.exitCode) return;
    if (!input.keyboardBytes.empty() || input.joystick) {
        records_ += static_cast<char>(kInput);
        PutVarint(records_, frame);
        PutVarint(records_, input.keyboardBytes.size());
        records_.append(reinterpret_cast<const char*>(input.keyboardBytes.data()), input.keyboardBytes.size());
        if (const std::optional<pc::JoystickState>& stick = input.joystick) {
            records_ += static_cast<char>(kStickFollows | (stick->present ? kStickPresent : 0) |
                                          (stick->button1 ? kStickButton1 : 0) | (stick->button2 ? kStickButton2 : 0));
            PutVarint(records_, ZigZag(stick->x));
            PutVarint(records_, ZigZag(stick->y));
        } else {
            records_ += '\0';
        }
    }
    if (frame < lastFlush_ + kStreamFlushFrames) return;
    lastFlush_ = frame;
    records_ += static_cast<char>(kThrough);
    // This frame's input is already in, so all below `frame + 1` is known; the sync flush then
    // lets a reader inflate everything up to here without the stream being ended.
    PutVarint(records_, frame + 1);
    Deflate(Z_SYNC_FLUSH);
}

void ReplayStreamWriter::End(uint64_t lastFrame, bool endedByInput, int exitCode) {
    if (ended_) return;
    records_ += static_cast<char>(kEnd);
    PutVarint(records_, lastFrame);
    records_ += static_cast<char>(endedByInput ? 1 : 0);
    PutVarint(records_, ZigZag(exitCode));
    Deflate(Z_FINISH);
    ended_ = true;
}

void ReplayStreamWriter::Deflate(int flush) {
    z_stream& z = zlib_->stream;
    z.next_in = reinterpret_cast<Bytef*>(records_.data());
    z.avail_in = static_cast<uInt>(records_.size());
    uint8_t block[4096];
    // A full block may mean more is waiting, so 10000 bytes out take three rounds: 4096, 4096 and
    // 1808. Room left over means all of `records_` was taken, and only then may it be cleared.
    do {
        z.next_out = block;
        z.avail_out = sizeof block;
        deflate(&z, flush);
        ready_.insert(ready_.end(), block, block + (sizeof block - z.avail_out));
    } while (z.avail_out == 0);
    records_.clear();
}

std::vector<uint8_t> ReplayStreamWriter::Take() {
    std::vector<uint8_t> out;
    out.swap(ready_);
    return out;
}

struct ReplayStreamReader::Zlib {
    z_stream stream{};
};

ReplayStreamReader::ReplayStreamReader() : zlib_(std::make_unique<Zlib>()) {
    if (inflateInit(&zlib_->stream) != Z_OK) throw std::bad_alloc();
}

ReplayStreamReader::~ReplayStreamReader() { inflateEnd(&zlib_->stream); }

// Runs over the whole of `head_` again with each piece. True only means nothing wrong so far;
// `headRead_` tells whether the head is complete. The first line is judged alone, so another
// format is named without waiting for the rest.
bool ReplayStreamReader::ReadHead(std::string& why) {
    std::string firstLine = "airbrawl watch " + std::to_string(kWatchFormat) + "\n";
    size_t firstEnd = head_.find('\n');
    if (firstEnd != std::string::npos && head_.compare(0, firstEnd + 1, firstLine) != 0) {
        why = "the stream is of another format (" + head_.substr(0, firstEnd) + ")";
        return false;
    }
    size_t end = head_.find("\n\n");
    if (end == std::string::npos) {
        if (head_.size() <= kMostHeadBytes) return true;
        why = "the stream's head has no end";
        return false;
    }
    const char* keys[] = {"airbrawl watch", "delay", "version", "build", "data", "sound", "made"};
    // Keeps the last value's line break but not the empty line, so each line ends in one. If the
    // lines run out, `text` is empty and fails the key test before `line` is used as npos.
    std::string_view rest(head_.data(), end + 1);
    std::string_view values[std::size(keys)];
    for (size_t i = 0; i < std::size(keys); i++) {
        size_t line = rest.find('\n');
        std::string_view text = rest.substr(0, line);
        std::string key = std::string(keys[i]) + ' ';
        if (!text.starts_with(key)) {
            why = std::string("the stream's head has no \"") + keys[i] + "\" line where it belongs";
            return false;
        }
        values[i] = text.substr(key.size());
        rest.remove_prefix(line + 1);
    }
    auto number = [](std::string_view text, uint64_t& value, int base) {
        auto [at, fault] = std::from_chars(text.data(), text.data() + text.size(), value, base);
        return fault == std::errc() && at == text.data() + text.size();
    };
    uint64_t format = 0, delay = 0;
    if (!number(values[0], format, 10) || format != kWatchFormat) {
        why = "the stream is of another format (" + std::string(values[0]) + ")";
        return false;
    }
    if (!rest.empty() || !number(values[1], delay, 10) || delay > kMostWatchDelay ||
        !number(values[4], header_.dataHash, 16)) {
        why = "the stream's head is damaged";
        return false;
    }
    delay_ = static_cast<int>(delay);
    header_.version = values[2];
    header_.build = values[3];
    header_.sound = values[5];
    header_.made = values[6];
    header_.frames = kReplayLargestFrame;  // until the end says
    // What came after the empty line is already deflated. It is copied out before `head_` is
    // cleared, and `headRead_` must be set before Feed, or these bytes would land in `head_`
    // again.
    std::string deflated = head_.substr(end + 2);
    head_.clear();
    headRead_ = true;
    return Feed(std::span(reinterpret_cast<const uint8_t*>(deflated.data()), deflated.size()), why);
}

bool ReplayStreamReader::Feed(std::span<const uint8_t> bytes, std::string& why) {
    if (broken_) {
        why = "the stream broke off earlier";
        return false;
    }
    if (!headRead_) {
        head_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        broken_ = !ReadHead(why);
        return !broken_;
    }
    if (bytes.empty()) return true;
    if (deflateEnded_) {
        why = "the stream goes on past its end";
        broken_ = true;
        return false;
    }
    z_stream& z = zlib_->stream;
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    uint8_t block[kInflateBlock];
    while (z.avail_in > 0) {
        z.next_out = block;
        z.avail_out = sizeof block;
        int result = inflate(&z, Z_NO_FLUSH);
        size_t made = sizeof block - z.avail_out;
        // Counted over the stream's whole life and tested after each block, so a small piece that
        // swells enormously is stopped within one block of the limit.
        inflated_ += made;
        records_.append(reinterpret_cast<const char*>(block), made);
        if (result == Z_STREAM_END && z.avail_in > 0) result = Z_DATA_ERROR;  // bytes after its end
        // Z_BUF_ERROR only says inflate could get no further with what it had, which is no damage.
        if ((result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) || inflated_ > kMostInflated) {
            why = "the stream's records are damaged";
            broken_ = true;
            return false;
        }
        if (result == Z_STREAM_END) deflateEnded_ = true;
        if (result == Z_STREAM_END || (result == Z_BUF_ERROR && made == 0)) break;
    }
    broken_ = !ReadRecords(why);
    return !broken_;
}

// Every whole record in what is inflated; a record cut short waits for its end.
bool ReplayStreamReader::ReadRecords(std::string& why) {
    // `taken` moves on only past a whole record. With one of 10 bytes and 2 bytes of the next, it
    // stops at 10, the 2 stay, and a later call reads that record from its start; so nothing may
    // be stored in a member before all the record's fields are in.
    Cursor in(records_);
    size_t taken = 0;
    bool bad = false;
    auto fail = [&](const std::string& what) {
        why = "the stream's records are damaged: " + what;
        return false;
    };
    for (;;) {
        uint8_t kind = 0;
        if (ended_ && in.Byte(kind)) return fail("a record after the end");
        if (ended_ || !in.Byte(kind)) break;
        uint64_t frame = 0;
        if (!in.Varint(frame, bad)) break;
        // `knownBefore_` is the frame below which all input has come. After a kThrough of 141 the
        // next input must be for 141 or later, but an end at 140 is right, as the last frame may
        // already have been told of; 139 is refused.
        bool late = kind == kEnd ? frame + 1 < knownBefore_ : frame < knownBefore_;
        if (late) return fail("frame " + std::to_string(frame) + " comes again");
        if (frame > kReplayLargestFrame) return fail("frame " + std::to_string(frame) + " is past any run");
        if (kind == kInput) {
            uint64_t count = 0;
            ReplayFrame took{frame, {}, {}};
            uint8_t stick = 0;
            if (!in.Varint(count, bad) || count > 64 * 1024 || !in.Bytes(count, took.keyboardBytes) ||
                !in.Byte(stick)) {
                // An oversized count is refused at once instead of waiting for its bytes;
                // otherwise the record is just cut short.
                if (count > 64 * 1024) return fail("a frame of " + std::to_string(count) + " keyboard bytes");
                break;
            }
            if (stick & kStickFollows) {
                uint64_t x = 0, y = 0;
                if (!in.Varint(x, bad) || !in.Varint(y, bad)) break;
                int64_t sx = UnZigZag(x), sy = UnZigZag(y);
                if (sx < -32768 || sx > 32767 || sy < -32768 || sy > 32767) return fail("a stick off its range");
                took.joystick =
                    pc::JoystickState{(stick & kStickPresent) != 0, static_cast<int>(sx), static_cast<int>(sy),
                                      (stick & kStickButton1) != 0, (stick & kStickButton2) != 0};
            } else if (stick) {
                return fail("a stick byte no writer makes");
            }
            if (took.keyboardBytes.empty() && !took.joystick) return fail("a frame with no input");
            input_.push_back(std::move(took));
            knownBefore_ = frame + 1;
        } else if (kind == kHash) {
            std::vector<uint8_t> word;
            if (!in.Bytes(8, word)) break;
            // Hashes come without gaps: with two read, only frame 140 fits, which keeps hashes[i]
            // the hash of frame i * kReplayHashInterval.
            if (frame != hashes_ * kReplayHashInterval) return fail("a hash out of its place");
            uint64_t hash = 0;
            for (int i = 7; i >= 0; i--) hash = hash << 8 | word[i];
            newHashes_.push_back(hash);
            hashes_++;
            // Not `frame + 1`: the input of this same frame may still follow its hash.
            knownBefore_ = std::max(knownBefore_, frame);
        } else if (kind == kThrough) {
            knownBefore_ = std::max(knownBefore_, frame);
        } else if (kind == kEnd) {
            uint8_t byInput = 0;
            uint64_t code = 0;
            if (!in.Byte(byInput) || !in.Varint(code, bad)) break;
            if (byInput > 1) return fail("an end no writer makes");
            header_.frames = frame;
            header_.endedByInput = byInput == 1;
            header_.exitCode = static_cast<int>(UnZigZag(code));
            ended_ = true;
            knownBefore_ = kReplayLargestFrame + 1;
        } else {
            return fail("a record of kind " + std::to_string(kind));
        }
        taken = in.at();
    }
    // An overlong number leaves the loop just as a cut record does; without this test it would
    // wait for more bytes that can't mend it.
    if (bad) return fail("a number no writer makes");
    records_.erase(0, taken);
    return true;
}

void ReplayStreamReader::MoveInto(Replay& replay) {
    if (!headRead_) return;
    if (!headMoved_) {
        // The header goes over once; later calls touch only the end's three fields. Each call
        // hands over just what is new, so all calls must be given the same Replay.
        replay.header = header_;
        headMoved_ = true;
    }
    for (ReplayFrame& frame : input_) replay.input.push_back(std::move(frame));
    input_.clear();
    replay.hashes.insert(replay.hashes.end(), newHashes_.begin(), newHashes_.end());
    newHashes_.clear();
    if (ended_) {
        replay.header.frames = header_.frames;
        replay.header.endedByInput = header_.endedByInput;
        replay.header.exitCode = header_.exitCode;
    }
}

}  // namespace host

/*
 * Turns a Replay into the bytes of a replay file and back. The file is a text header, a blank
 * line, the deflated input records, the hashes and a checksum of all that precedes it.
 * EncodeReplay builds the input first, because the header states its sizes; DecodeReplay checks
 * from the outside in: format, checksum, header, section sizes, inflation, then each record.
 * Sections carries the sizes from ReadHeader to the code that cuts up the rest. ReplayMismatch and
 * PlayingTime work on header values alone.
 */
#include "host/common/replay.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>

#include <zlib.h>

#include "host/common/varint.h"
#include "pc/machine.h"

namespace host {

namespace {

constexpr std::string_view kFirstWords = "airbrawl replay ";
constexpr size_t kChecksumBytes = 8;
constexpr size_t kHashBytes = 8;
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr uint8_t kKeyCountMask = 0x3F;  // a record's keyboard bytes, 0..63
constexpr uint8_t kJoystickFollows = 0x40;
constexpr uint8_t kUnusedTagBits = 0x80;
constexpr uint8_t kStickPresent = 1, kStickButton1 = 2, kStickButton2 = 4;
constexpr int kStickLowest = -32768, kStickHighest = 32767;
constexpr uint64_t kLargestInput = 256ULL << 20;  // input bytes before deflating: weeks of two hands on the keys
constexpr uint64_t kMostInflation = 1032;         // bytes deflate can make of one, at most (zlib's own figure)

// FNV-1a. The bytes must be taken as unsigned: a signed char above 0x7F would spread its sign over
// the upper bits and give another sum.
uint64_t Checksum(std::string_view bytes) {
    uint64_t value = kFnvOffset;
    for (unsigned char c : bytes) value = (value ^ c) * kFnvPrime;
    return value;
}

// Lowest byte first, by shifts, so the file is the same whatever the byte order of the machine.
void PutWord(std::string& out, uint64_t word) {
    for (int i = 0; i < 8; i++) out += static_cast<char>(word >> (8 * i) & 0xFF);
}

// Reads the first 8 bytes and ignores what follows; the caller makes sure that there are 8.
uint64_t GetWord(std::string_view bytes) {
    uint64_t word = 0;
    for (int i = 7; i >= 0; i--) word = word << 8 | static_cast<unsigned char>(bytes[i]);
    return word;
}

std::string Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Header values are one line each.
std::string OneLine(std::string text) {
    // A line break within a value would start a new header line, and two in a row would end the
    // header early.
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text.empty() ? "-" : text;
}

// The input section: for each frame with input, the frames since the last one, a tag (how many
// keyboard bytes, whether a joystick state follows), the bytes, the stick as changes of its axes.
std::string EncodeInput(const std::vector<ReplayFrame>& input) {
    std::string out;
    // Counting starts at 0, so the first record's gap is its frame number. Frames must not go
    // backwards in `input`: the unsigned difference would wrap.
    uint64_t previousFrame = 0;
    pc::JoystickState previousStick;
    for (const ReplayFrame& frame : input) {
        size_t sent = 0;
        bool stickToSend = frame.joystick.has_value();
        // Runs at least once, so that a frame with only a joystick state gets its record. A tag
        // can count 63 bytes, so 130 bytes make three records of 63, 63 and 4, the last two with a
        // gap of 0. An entry with neither bytes nor joystick would make a record that DecodeInput
        // refuses.
        do {
            size_t count = std::min<size_t>(frame.keyboardBytes.size() - sent, kKeyCountMask);
            PutVarint(out, frame.frame - previousFrame);
            previousFrame = frame.frame;
            out += static_cast<char>(count | (stickToSend ? kJoystickFollows : 0));
            out.append(reinterpret_cast<const char*>(frame.keyboardBytes.data() + sent), count);
            sent += count;
            // The joystick goes into the frame's first record only; DecodeInput takes no second
            // one for a frame.
            if (stickToSend) {
                const pc::JoystickState& stick = *frame.joystick;
                out += static_cast<char>((stick.present ? kStickPresent : 0) | (stick.button1 ? kStickButton1 : 0) |
                                         (stick.button2 ? kStickButton2 : 0));
                // Widened to 64 bits before subtracting, so the difference of two ints cannot
                // overflow.
                PutVarint(out, ZigZag(int64_t{stick.x} - previousStick.x));
                PutVarint(out, ZigZag(int64_t{stick.y} - previousStick.y));
                previousStick = stick;
                stickToSend = false;
            }
        } while (sent < frame.keyboardBytes.size());
    }
    return out;
}

// A cursor over the input section. Its reads return false instead of running past the end, so
// damaged input shows up as a failed read.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool done() const { return at_ == bytes_.size(); }
    bool Byte(uint8_t& value) {
        if (done()) return false;
        value = static_cast<uint8_t>(bytes_[at_++]);
        return true;
    }
    bool Varint(uint64_t& value) { return GetVarint(bytes_, at_, value) == VarintRead::Number; }
    bool Bytes(size_t count, std::vector<uint8_t>& out) {
        // at_ does not pass the end, so this difference cannot wrap, as a sum of at_ and `count`
        // might.
        if (bytes_.size() - at_ < count) return false;
        out.insert(out.end(), bytes_.begin() + at_, bytes_.begin() + at_ + count);
        at_ += count;
        return true;
    }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

// Adds the stored change to the axis's last value. A result outside 16 signed bits is refused and
// leaves `axis` as it was.
bool Axis(Reader& in, int& axis) {
    uint64_t change;
    if (!in.Varint(change)) return false;
    int64_t value = axis + UnZigZag(change);
    if (value < kStickLowest || value > kStickHighest) return false;
    axis = static_cast<int>(value);
    return true;
}

// Undoes EncodeInput, joining the records of one frame into one entry. `why` means something only
// when the result is false, for it is filled in before each record is tried.
bool DecodeInput(std::string_view bytes, std::vector<ReplayFrame>& input, std::string& why) {
    Reader in(bytes);
    uint64_t frame = 0;
    pc::JoystickState stick;
    while (!in.done()) {
        why = "damaged input after frame " + std::to_string(frame);
        uint64_t gap;
        uint8_t tag;
        if (!in.Varint(gap) || !in.Byte(tag) || (tag & kUnusedTagBits) || gap > kReplayLargestFrame) return false;
        bool first = input.empty();
        frame += gap;
        // A gap of 0 carries on the frame before, so its bytes join that entry. The very first
        // record may have a gap of 0 as well, for input at frame 0, and still needs an entry of
        // its own.
        if (first || gap) input.push_back({frame, {}, std::nullopt});
        ReplayFrame& taken = input.back();
        if (!in.Bytes(tag & kKeyCountMask, taken.keyboardBytes)) return false;
        if (tag & kJoystickFollows) {
            uint8_t flags;
            // One joystick state a frame, and no flag bits beyond the three known ones.
            if (taken.joystick || !in.Byte(flags) || flags > (kStickPresent | kStickButton1 | kStickButton2))
                return false;
            // `stick` lives across records because the axes are stored as changes from the last
            // state sent, however many frames ago that was.
            if (!Axis(in, stick.x) || !Axis(in, stick.y)) return false;
            stick.present = flags & kStickPresent;
            stick.button1 = flags & kStickButton1;
            stick.button2 = flags & kStickButton2;
            taken.joystick = stick;
        }
        if (taken.keyboardBytes.empty() && !taken.joystick) return false;
    }
    return true;
}

// The input records compress well (a bot's flips of one key, frame after frame): zlib at its best.
std::string Deflate(const std::string& bytes) {
    // compressBound gives the worst case, so the buffer cannot prove too small; compress2 then
    // sets `size` to the bytes used.
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    int result = compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                           bytes.size(), Z_BEST_COMPRESSION);
    if (result != Z_OK) throw std::bad_alloc();  // only memory can fail it
    out.resize(size);
    return out;
}

// Exactly `size` bytes, or false.
bool Inflate(std::string_view deflated, uint64_t size, std::string& out) {
    out.assign(size, '\0');
    uLongf made = size;
    uLong used = deflated.size();
    int result = uncompress2(reinterpret_cast<Bytef*>(out.data()), &made,
                             reinterpret_cast<const Bytef*>(deflated.data()), &used);
    // uncompress2 reports how much it made and how much it read. Both must match in full, so
    // neither a shorter result nor stray bytes after the stream pass.
    return result == Z_OK && made == size && used == deflated.size();
}

// The whole text must be a number: from_chars stops at the first character that is no digit, so
// "12x" fails on `end`. A value too large for 64 bits fails on `error`.
bool Number(std::string_view text, uint64_t& value, int base = 10) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The header's lines, "key value", in this order.
constexpr const char* kKeys[] = {"version", "build", "data",  "sound",    "made",  "choices",
                                 "frames",  "end",   "input", "deflated", "hashes"};
constexpr size_t kHeaderLines = sizeof kKeys / sizeof kKeys[0];

// How the rest of the file is cut: the input's length as encoded, then deflated, and the hashes.
struct Sections {
    uint64_t inputBytes = 0;
    uint64_t deflatedBytes = 0;
    uint64_t hashCount = 0;
};

// Takes the lines strictly in the order of kKeys and then picks the values by position, so a
// change to kKeys shifts the indices below. Each line needs its newline, the last one too.
bool ReadHeader(std::string_view text, ReplayHeader& header, Sections& sections, std::string& why) {
    std::string_view values[kHeaderLines];
    for (size_t i = 0; i < kHeaderLines; i++) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        std::string key = std::string(kKeys[i]) + ' ';
        if (end == std::string_view::npos || line.substr(0, key.size()) != key) {
            why = std::string("damaged header: no \"") + kKeys[i] + "\" line where it belongs";
            return false;
        }
        values[i] = line.substr(key.size());
        text.remove_prefix(end + 1);
    }
    header.version = values[0];
    header.build = values[1];
    header.sound = values[3];
    header.made = values[4];
    header.choices = values[5];
    uint64_t exitCode = 0;
    // The value reads "input 0" or "program 3": who ended the run, then the exit code, which must
    // fit in a byte.
    std::string_view end = values[7];
    bool byInput = end.substr(0, 6) == "input ";
    bool ended = (byInput || end.substr(0, 8) == "program ") && Number(end.substr(end.find(' ') + 1), exitCode) &&
                 exitCode < 256;
    header.endedByInput = byInput;
    header.exitCode = static_cast<int>(exitCode);
    // Set beforehand for whichever check in the chain fails; on success it is left over and means
    // nothing.
    why = "damaged header";
    return Number(values[2], header.dataHash, 16) && Number(values[6], header.frames) &&
           header.frames <= kReplayLargestFrame && ended && Number(values[8], sections.inputBytes) &&
           sections.inputBytes <= kLargestInput && Number(values[9], sections.deflatedBytes) &&
           Number(values[10], sections.hashCount);
}

}  // namespace

std::string EncodeReplay(const Replay& replay) {
    const ReplayHeader& h = replay.header;
    std::string input = EncodeInput(replay.input);
    std::string deflated = Deflate(input);
    std::string out = std::string(kFirstWords) + std::to_string(kReplayFormat) + '\n';
    out += "version " + OneLine(h.version) + '\n';
    out += "build " + OneLine(h.build) + '\n';
    out += "data " + Hex(h.dataHash) + '\n';
    out += "sound " + OneLine(h.sound) + '\n';
    out += "made " + OneLine(h.made) + '\n';
    out += "choices " + OneLine(h.choices) + '\n';
    out += "frames " + std::to_string(h.frames) + '\n';
    out += std::string("end ") + (h.endedByInput ? "input " : "program ") + std::to_string(h.exitCode) + '\n';
    out += "input " + std::to_string(input.size()) + '\n';
    out += "deflated " + std::to_string(deflated.size()) + '\n';
    // The empty line ends the header. No value can hold one, since OneLine has taken out the line
    // breaks.
    out += "hashes " + std::to_string(replay.hashes.size()) + "\n\n";
    out += deflated;
    for (uint64_t hash : replay.hashes) PutWord(out, hash);
    // The sum is taken before PutWord adds to `out`, so it covers everything but itself, from the
    // first line on.
    PutWord(out, Checksum(out));
    return out;
}

// Clears `replay` first and fills it along the way, so after a failure it may hold part of the
// file and should not be used.
bool DecodeReplay(std::string_view bytes, Replay& replay, std::string& why) {
    replay = Replay{};
    size_t firstLine = bytes.find('\n');
    if (bytes.substr(0, kFirstWords.size()) != kFirstWords || firstLine == std::string_view::npos) {
        why = "not an airbrawl replay";
        return false;
    }
    uint64_t format = 0;
    std::string_view formatText = bytes.substr(kFirstWords.size(), firstLine - kFirstWords.size());
    // Comes before the checksum, so that a file of another format is named as such and not called
    // damaged.
    if (!Number(formatText, format) || format != kReplayFormat) {
        why = "a replay of format " + std::string(formatText) + "; this version plays format " +
              std::to_string(kReplayFormat);
        return false;
    }
    if (bytes.size() < firstLine + kChecksumBytes || Checksum(bytes.substr(0, bytes.size() - kChecksumBytes)) !=
                                                         GetWord(bytes.substr(bytes.size() - kChecksumBytes))) {
        why = "damaged or cut short (its checksum does not match)";
        return false;
    }
    std::string_view rest = bytes.substr(firstLine + 1, bytes.size() - kChecksumBytes - firstLine - 1);
    size_t headerEnd = rest.find("\n\n");
    Sections sections;
    if (headerEnd == std::string_view::npos) {
        why = "damaged header: no end";
        return false;
    }
    // The + 1 keeps the newline of the last header line, which ReadHeader looks for; the + 2 below
    // skips the empty line as well.
    if (!ReadHeader(rest.substr(0, headerEnd + 1), replay.header, sections, why)) return false;
    rest.remove_prefix(headerEnd + 2);
    const uint64_t deflated = sections.deflatedBytes, hashCount = sections.hashCount;
    // The first test keeps the subtractions from wrapping, and dividing avoids a product that a
    // huge hashCount could overflow. With 1024 bytes left and 1000 of them deflated, the other 24
    // must be exactly 3 hashes.
    if (deflated > rest.size() || (rest.size() - deflated) / kHashBytes != hashCount ||
        (rest.size() - deflated) % kHashBytes || hashCount > replay.header.frames / kReplayHashInterval + 1) {
        why = "damaged: its sections do not fill the file";
        return false;
    }
    std::string input;
    // The header's claim is held against what deflate can do: 9 deflated bytes may claim at most
    // 10 * 1032 = 10320.
    bool inflatable = sections.inputBytes <= (deflated + 1) * kMostInflation;  // before any memory is taken
    if (!inflatable || !Inflate(rest.substr(0, deflated), sections.inputBytes, input)) {
        why = "damaged: its input does not inflate";
        return false;
    }
    if (!DecodeInput(input, replay.input, why)) return false;
    // Gaps are unsigned, so frames only rise and the last entry stands for them all.
    if (!replay.input.empty() && replay.input.back().frame > replay.header.frames) {
        why = "damaged: input past the run's last frame";
        return false;
    }
    for (uint64_t i = 0; i < hashCount; i++) replay.hashes.push_back(GetWord(rest.substr(deflated + i * kHashBytes)));
    return true;
}

// Names the first difference, version before build before data; an empty string means that all
// three agree. Sound, choices and the rest of the header are not compared.
std::string ReplayMismatch(const ReplayHeader& file, const ReplayHeader& here) {
    if (file.version != here.version) {
        return "made by airbrawl " + file.version + "; this is airbrawl " + here.version;
    }
    if (file.build != here.build) {
        return "made by another build of the game (build " + file.build + "; this one is " + here.build + ")";
    }
    if (file.dataHash != here.dataHash) {
        return "made with other data files (data " + Hex(file.dataHash) + "; these are " + Hex(here.dataHash) + ")";
    }
    return "";
}

std::string PlayingTime(uint64_t frames) {
    // The product of frames and numerator can outgrow 64 bits, hence the 128. The quotient is in
    // nanoseconds, and the last division rounds down to whole seconds.
    uint64_t seconds = static_cast<uint64_t>(static_cast<unsigned __int128>(frames) * pc::kFrameNumerator /
                                             pc::kFrameDenominator / 1000000000ULL);
    char text[32];
    // Minutes are not carried into hours: 125 seconds give "2:05" and 3600 give "60:00".
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

}  // namespace host

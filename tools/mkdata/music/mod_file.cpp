// The module layout, big-endian throughout, as a 4-channel tracker of the
// machine's day reads it.
#include "mod_file.h"

#include <algorithm>

namespace mkdata::music {
namespace {

constexpr int kTitleBytes = 20;        // module title
constexpr int kSampleNameBytes = 22;   // sample name in each header
constexpr uint8_t kRestartByte = 127;  // marks a tracker that obeys tempo commands
constexpr int kEffectSpeed = 0xF;      // Fxx: below 0x20 ticks per row, above it tempo

void PutText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; i++) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

void PutWord(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

void PutSampleHeader(std::vector<uint8_t>& out, const std::optional<Instrument>& in, const Sample& sample) {
    PutText(out, in ? in->name : "", kSampleNameBytes);
    PutWord(out, static_cast<int>(sample.data.size() / 2));
    out.push_back(0);  // finetune: every sample is tuned by its own rate
    out.push_back(static_cast<uint8_t>(in ? in->volume : 0));
    PutWord(out, sample.loopStart / 2);
    PutWord(out, std::max(1, sample.loopLength / 2));
}

// The cells of one pattern, each channel its track moved by the voice's transpose.
std::array<Rows, kChannels> PatternCells(const Score& score, const Pattern& pattern) {
    std::array<Rows, kChannels> cells{};
    for (int c = 0; c < kChannels; c++) {
        const Voice& voice = pattern.voices[c];
        if (voice.track < 0) continue;
        cells[c] = score.tracks[voice.track].rows;
        for (Cell& cell : cells[c]) {
            if (cell.note != kNoNote) cell.note += voice.transpose;
        }
    }
    return cells;
}

// Speed and tempo go into the first free effect slots of the first row played.
bool PlaceSpeedAndTempo(const Score& score, std::array<Rows, kChannels>& cells, std::string& why) {
    int commands[] = {score.speed, score.tempo};
    int placed = 0;
    for (int c = 0; c < kChannels && placed < 2; c++) {
        Cell& cell = cells[c][0];
        if (cell.HasEffect()) continue;
        cell.effect = kEffectSpeed;
        cell.param = commands[placed++];
    }
    if (placed == 2) return true;
    why = "the first row of pattern " + score.patterns[score.order[0]].name +
          " needs two channels without effects for the speed and tempo";
    return false;
}

void PutPattern(std::vector<uint8_t>& out, const std::array<Rows, kChannels>& cells) {
    for (int row = 0; row < kRowsPerPattern; row++) {
        for (int c = 0; c < kChannels; c++) {
            const Cell& cell = cells[c][row];
            int period = cell.note == kNoNote ? 0 : NotePeriod(cell.note);
            out.push_back(static_cast<uint8_t>((cell.instrument & 0xF0) | (period >> 8)));
            out.push_back(static_cast<uint8_t>(period & 0xFF));
            out.push_back(static_cast<uint8_t>(((cell.instrument & 0x0F) << 4) | cell.effect));
            out.push_back(static_cast<uint8_t>(cell.param));
        }
    }
}

}  // namespace

bool WriteModule(const Score& score, const std::array<Sample, kMaxInstruments>& samples, std::vector<uint8_t>& mod,
                 std::string& why) {
    // Patterns are numbered in the order they are first played.
    std::vector<int> numberOf(score.patterns.size(), -1);
    std::vector<int> played;
    for (int index : score.order) {
        if (numberOf[index] >= 0) continue;
        numberOf[index] = static_cast<int>(played.size());
        played.push_back(index);
    }

    std::vector<std::array<Rows, kChannels>> patterns;
    for (int index : played) patterns.push_back(PatternCells(score, score.patterns[index]));
    if (!PlaceSpeedAndTempo(score, patterns[0], why)) return false;

    mod.clear();
    PutText(mod, score.title, kTitleBytes);
    for (int i = 0; i < kMaxInstruments; i++) PutSampleHeader(mod, score.instruments[i], samples[i]);
    mod.push_back(static_cast<uint8_t>(score.order.size()));
    mod.push_back(kRestartByte);
    for (int i = 0; i < kMaxOrders; i++) {
        mod.push_back(static_cast<uint8_t>(i < static_cast<int>(score.order.size()) ? numberOf[score.order[i]] : 0));
    }
    PutText(mod, "M.K.", 4);
    for (const auto& cells : patterns) PutPattern(mod, cells);
    for (const Sample& sample : samples) {
        for (int8_t byte : sample.data) mod.push_back(static_cast<uint8_t>(byte));
    }
    return true;
}

}  // namespace mkdata::music

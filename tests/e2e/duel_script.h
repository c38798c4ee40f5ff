#pragma once
// Whole duels played headless on battlefield 1 ("Open Skies"): the lines that reach the
// menu, capture it and start the duel, and readers for what the captures show.
#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_airbrawl.h"

namespace duel_e2e {

constexpr uint64_t kStartFrame = 701;  // F1 on the menu; the duel follows its 80-frame wipe
constexpr int kResultRow = 92, kPromptRow = 100;
constexpr uint8_t kTextColour = 255;

// The frame number a script line starts with.
inline uint64_t FrameOf(const std::string& line) { return std::stoull(line.substr(0, line.find(' '))); }

// Lines in frame order, those of one frame kept in the order given.
inline std::vector<std::string> InFrameOrder(std::vector<std::string> lines) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return FrameOf(a) < FrameOf(b); });
    return lines;
}

// The menu captured as "menu", then F1, then the duel's own events.
inline std::vector<std::string> DuelScript(const std::vector<std::string>& events) {
    std::vector<std::string> lines = test::ToMenuWithoutSound();
    lines.push_back(std::to_string(test::kMenuReadyFrame - 10) + " capture menu");
    lines.push_back(std::to_string(kStartFrame) + " tap f1");
    lines.insert(lines.end(), events.begin(), events.end());
    return InFrameOrder(lines);
}

// The lines of the run's recording "rec.txt", blank ones left out: a script to replay.
inline std::vector<std::string> RecordedLines(const test::RunResult& run) {
    std::vector<std::string> lines;
    std::stringstream recording(test::ReadText(run.directory / "rec.txt"));
    for (std::string line; std::getline(recording, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// Palette entry as the capture holds it: 6-bit components widened to 8 bits.
inline std::array<uint8_t, 3> Entry(const test::Capture& capture, int entry) {
    return {capture.palette[entry * 3], capture.palette[entry * 3 + 1], capture.palette[entry * 3 + 2]};
}
inline uint8_t Widened(uint8_t c) { return static_cast<uint8_t>((c << 2) | (c >> 4)); }
// A lit score lamp: red 63, green 15, blue 7.
inline const std::array<uint8_t, 3> kLitLamp = {Widened(63), Widened(15), Widened(7)};

inline int LitLamps(const test::Capture& capture, int firstEntry) {
    int lit = 0;
    for (int k = 0; k < 10; k++) lit += Entry(capture, firstEntry + k) == kLitLamp;
    return lit;
}

inline std::vector<uint8_t> GameFont() {
    std::ifstream in(std::string(AIRBRAWL_DATA_DIR) + "/airbrawl.003", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every pixel of the text's box: colour 255 where the glyph is set, `before` elsewhere.
inline bool CentredTextOver(const test::Capture& after, const test::Capture& before, std::string_view text, int row) {
    std::vector<uint8_t> font = GameFont();
    if (font.size() < 2048) return false;
    int left = 160 - 4 * static_cast<int>(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        for (int r = 0; r < 8; r++) {
            for (int j = 0; j < 8; j++) {
                int x = left + 8 * static_cast<int>(i) + j, y = row + r;
                bool set = font[static_cast<uint8_t>(text[i]) * 8 + r] & (0x80 >> j);
                if (after.at(x, y) != (set ? kTextColour : before.at(x, y))) return false;
            }
        }
    }
    return true;
}

// Whether any pixel of the message rows, across the widest message, is in the text colour.
inline bool AnyTextColourInMessageRows(const test::Capture& capture) {
    for (int y = kResultRow; y < kPromptRow + 8; y++) {
        for (int x = 112; x < 208; x++) {
            if (capture.at(x, y) == kTextColour) return true;
        }
    }
    return false;
}

}  // namespace duel_e2e

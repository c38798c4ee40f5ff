// The palette source, one range of entries a line:
//   N = r,g,b                    one entry
//   A..B = r,g,b                 every entry from A to B
//   A..B ramp r,g,b -> r,g,b     an even blend from the first to the last
//   A..B copy C..D               the same colours as C..D (given above)
// Entries never given are black; an entry given twice is a fault.
#include "palette.h"

#include <array>

#include "colours.h"
#include "source.h"

namespace mkdata {

using Rgb = std::array<int, 3>;

// Working table for one compile, indexed by entry number. Directives are applied in source order
// and write here only through Give, which keeps colour and givenAt in step. A zero in givenAt
// means no line has set the entry, so its colour is still the black it was initialised to.
struct PaletteEntries {
    std::array<Rgb, kPaletteSize> colour{};
    std::array<int, kPaletteSize> givenAt{};  // line number, 0 if never given
};

// Cuts the word at its first two commas and takes all the rest as blue, so "10,20,30" is read as
// 10, 20 and 30. A missing comma leaves npos, which is tested before substr uses it.
static Rgb ParseColour(const Source& source, int line, const std::string& word) {
    Rgb rgb{};
    size_t start = 0;
    for (int i = 0; i < 3; i++) {
        size_t comma = (i < 2) ? word.find(',', start) : word.size();
        if (comma == std::string::npos || !ParseNumber(word.substr(start, comma - start), rgb[i])) {
            Fail(source, line, "'" + word + "' is not a colour r,g,b");
        }
        if (rgb[i] > kMaxComponent) Fail(source, line, "'" + word + "': each of red, green, blue is 0..63");
        start = comma + 1;
    }
    return rgb;
}

// The value `step` of `steps` along from `from` to `to`, rounded to nearest.
static int Blend(int from, int to, int step, int steps) {
    // A ramp over a single entry has no steps; returning here avoids dividing by zero and gives
    // the first colour.
    if (steps == 0) return from;
    int scaled = (to - from) * step * 2;
    // Works in doubled units so that adding `steps` adds one half before the division. From 0 to
    // 10, step 1 of 4: scaled is 20, and (20 + 4) / 8 gives 3 for 2.5. Division truncates toward
    // zero, so a falling blend is negated first and halves round away from zero both ways.
    int rounded = scaled >= 0 ? (scaled + steps) / (2 * steps) : -((-scaled + steps) / (2 * steps));
    return from + rounded;
}

static void Give(const Source& source, PaletteEntries& entries, int line, int index, const Rgb& rgb) {
    if (entries.givenAt[index]) {
        Fail(source, line,
             "entry " + std::to_string(index) + " is already given at line " + std::to_string(entries.givenAt[index]));
    }
    // The code here relies on Fail not returning; otherwise the earlier colour and line would be
    // overwritten.
    entries.colour[index] = rgb;
    entries.givenAt[index] = line;
}

static void ReadRange(const Source& source, PaletteEntries& entries, const SourceLine& line) {
    std::vector<std::string> words = SplitWords(line.text);
    int first, last;
    if (words.size() < 3 || !ParseRange(words[0], first, last)) {
        Fail(source, line.number, "expected \"N = r,g,b\", \"A..B ramp r,g,b -> r,g,b\" or \"A..B copy C..D\"");
    }
    // With first <= last established, checking last alone bounds both ends before they index the
    // arrays.
    if (first > last || last >= kPaletteSize) {
        Fail(source, line.number, "'" + words[0] + "' is not a range of entries within 0..255");
    }
    int count = last - first + 1;
    if (words[1] == "=" && words.size() == 3) {
        Rgb rgb = ParseColour(source, line.number, words[2]);
        for (int i = first; i <= last; i++) Give(source, entries, line.number, i, rgb);
    } else if (words[1] == "ramp" && words.size() == 5 && words[3] == "->") {
        Rgb from = ParseColour(source, line.number, words[2]);
        Rgb to = ParseColour(source, line.number, words[4]);
        for (int i = 0; i < count; i++) {
            Rgb rgb;
            // Dividing by count - 1 rather than count makes the last entry land exactly on the
            // second colour.
            for (int c = 0; c < 3; c++) rgb[c] = Blend(from[c], to[c], i, count - 1);
            Give(source, entries, line.number, first + i, rgb);
        }
    } else if (words[1] == "copy" && words.size() == 3) {
        int from, to;
        if (!ParseRange(words[2], from, to) || from > to || to >= kPaletteSize || to - from + 1 != count) {
            Fail(source, line.number, "'" + words[2] + "' is not a range of " + std::to_string(count) + " entries");
        }
        for (int i = 0; i < count; i++) {
            // Tested entry by entry, because an unset source would otherwise pass on its default
            // black unnoticed.
            if (!entries.givenAt[from + i]) {
                Fail(source, line.number, "entry " + std::to_string(from + i) + " is copied before it is given");
            }
            Give(source, entries, line.number, first + i, entries.colour[from + i]);
        }
    } else {
        Fail(source, line.number, "expected \"N = r,g,b\", \"A..B ramp r,g,b -> r,g,b\" or \"A..B copy C..D\"");
    }
}

// The game lights both gauges from entries 32..63, so 64..95 must match them.
static void CheckGauges(const Source& source, const PaletteEntries& entries) {
    // Compares colours, not whether they were given, so a pair left unset on both sides passes as
    // black.
    for (int k = 0; k < kGaugeCells; k++) {
        int one = kPlayer1GaugeFirst + k;
        int two = kPlayer2GaugeFirst + k;
        if (entries.colour[one] == entries.colour[two]) continue;
        // Blames the line that set player 2's entry; if none did, the one that set player 1's.
        int line = entries.givenAt[two] ? entries.givenAt[two] : entries.givenAt[one];
        Fail(source, line ? line : LastLine(source),
             "entry " + std::to_string(two) + " differs from entry " + std::to_string(one) +
                 ": player 2's fuel gauge must hold player 1's colours");
    }
}

std::vector<uint8_t> CompilePalette(const std::filesystem::path& path) {
    Source source = ReadSource(path);
    PaletteEntries entries;
    Cursor cursor{&source};
    SourceLine line;
    while (NextDirective(cursor, line)) ReadRange(source, entries, line);
    // Has to wait until every directive is read, since the two gauges may be given in either
    // order.
    CheckGauges(source, entries);
    std::vector<uint8_t> palette;
    // Flattens to three bytes an entry, red, green, blue, in entry order, including entries never
    // given.
    for (const Rgb& rgb : entries.colour) {
        for (int c : rgb) palette.push_back(static_cast<uint8_t>(c));
    }
    return palette;
}

}  // namespace mkdata

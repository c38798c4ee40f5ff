/*
 * Collects the legend of a text picture and uses it to turn rows of characters into palette
 * entries. ReadLegendLine records for each character its first and last entry and the line that
 * gave it; ReadPixelRow looks these up, so a character's "colour" line must be read before a row
 * that uses it. The caller must set countingAllowed first if ranges are to be accepted.
 */
#include "legend.h"

#include <string>
#include <vector>

#include "colours.h"

namespace mkdata {

bool ReadLegendLine(const Source& source, const SourceLine& line, Legend& legend) {
    std::vector<std::string> words = SplitWords(line.text);
    if (words.empty() || words[0] != "colour") return false;
    if (words.size() != 3 || words[1].size() != 1) {
        Fail(source, line.number, "expected \"colour C N\" with C one character other than #");
    }
    // Unsigned, so a character above 127 indexes 128..255 and not a negative slot.
    unsigned char c = static_cast<unsigned char>(words[1][0]);
    int first, last;
    if (!ParseRange(words[2], first, last) || first > last || last >= kPaletteSize) {
        Fail(source, line.number, "'" + words[2] + "' is not a palette entry 0..255");
    }
    if (first != last && !legend.countingAllowed) {
        Fail(source, line.number, "counting colours (A..B) belong to the panel and title only");
    }
    if (legend.givenAt[c]) {
        Fail(source, line.number,
             std::string("'") + words[1] + "' is already in the legend at line " + std::to_string(legend.givenAt[c]));
    }
    legend.first[c] = first;
    legend.last[c] = last;
    legend.givenAt[c] = line.number;
    return true;
}

void ReadPixelRow(const Source& source, const SourceLine& row, const Legend& legend, int width, uint8_t* pixels) {
    if (static_cast<int>(row.text.size()) != width) {
        Fail(source, row.number,
             "a row is " + std::to_string(width) + " pixels wide, this one is " + std::to_string(row.text.size()));
    }
    std::array<int, 256> runs{};  // runs of each character seen so far in this row
    for (int x = 0; x < width; x++) {
        unsigned char c = static_cast<unsigned char>(row.text[x]);
        if (!legend.givenAt[c]) {
            Fail(source, row.number,
                 std::string("'") + row.text[x] + "' (column " + std::to_string(x) + ") is not in the legend");
        }
        bool newRun = x == 0 || row.text[x - 1] != row.text[x];
        if (newRun) runs[c]++;
        // Runs are counted from 1, hence the - 1: with X as 32..41, the row "XX.X" gives both
        // pixels of the first run 32 and the last X 33. The count starts again on every row.
        int colour = legend.first[c] + runs[c] - 1;
        if (legend.first[c] == legend.last[c]) {
            colour = legend.first[c];
        } else if (colour > legend.last[c]) {
            Fail(source, row.number,
                 std::string("more runs of '") + row.text[x] + "' than entries " + std::to_string(legend.first[c]) +
                     ".." + std::to_string(legend.last[c]));
        }
        pixels[x] = static_cast<uint8_t>(colour);
    }
}

}  // namespace mkdata

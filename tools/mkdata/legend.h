#pragma once
// Pictures drawn as text, one character a pixel, and the legend that gives
// each character its palette entry. Shared by the sprites, panel and title.
#include <array>
#include <cstdint>

#include "source.h"

namespace mkdata {

// "colour C N" gives character C entry N. "colour C A..B" is a counting
// colour: along each row, the first run of C is entry A, the next A+1, and so
// on, so a row of separate cells can be drawn with one character.
struct Legend {
    std::array<int, 256> first;
    std::array<int, 256> last;
    std::array<int, 256> givenAt{};  // line number, 0 if not in the legend
    bool countingAllowed = false;
};

// Takes a "colour" line into the legend; false if `line` is some other line.
bool ReadLegendLine(const Source& source, const SourceLine& line, Legend& legend);

// Turns one row of characters into `width` palette entries.
void ReadPixelRow(const Source& source, const SourceLine& row, const Legend& legend, int width, uint8_t* pixels);

}  // namespace mkdata

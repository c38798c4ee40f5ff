#pragma once
// What the window last showed of the VGA, and what has changed since: the
// presenters convert and send only that.
#include <array>
#include <cstdint>
#include <vector>

#include "pc/vga.h"

namespace host {

// Part of the picture in picture lines (host/sdl/picture_lines.h) and the
// indexes along them; right and bottom exclusive.
struct PictureRect {
    int left, top, right, bottom;
    bool operator==(const PictureRect&) const = default;
};

struct PictureChanges {
    bool everything = false;  // the first look, or the mode, cell height, text rows or blanking changed
    bool border = false;      // the overscan colour or its DAC entry
    bool palette = false;     // any DAC entry
    std::vector<PictureRect> rects;
    bool any() const { return everything || border || !rects.empty(); }
};

class ShownPicture {
public:
    // Compares the VGA with what was last shown, then takes it as shown.
    PictureChanges Update(const pc::Vga& vga);
    // The next Update reports everything.
    void Forget() { known_ = false; }

private:
    void FindChangedLines(const pc::Vga& vga, PictureChanges& changes) const;
    void FindChangedRows(const pc::Vga& vga, std::vector<PictureRect>& rects) const;
    void FindChangedCells(const pc::Vga& vga, std::vector<PictureRect>& rects) const;
    void Remember(const pc::Vga& vga);

    bool known_ = false;
    uint8_t mode_ = 0;
    int cellLines_ = 0;
    int textRows_ = 0;
    bool pictureEnabled_ = false;
    uint8_t overscan_ = 0;
    std::array<uint8_t, pc::kVideoWindowBytes> memory_{};
    std::array<uint8_t, pc::kTextBytes> text_{};
    std::array<uint8_t, pc::kDacEntries * 3> dac_{};
    std::array<bool, pc::kDacEntries> recoloured_{};  // entries whose DAC value changed in this Update
    bool anyRecoloured_ = false;
    std::array<uint8_t, pc::kDacEntries> recolouredEntries_{};  // the first recolouredCount_ are those entries
    int recolouredCount_ = 0;
};

}  // namespace host

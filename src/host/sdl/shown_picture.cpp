#include "host/sdl/shown_picture.h"

#include <algorithm>
#include <cstring>

#include "host/sdl/picture_lines.h"

namespace host {

namespace {

struct Span {
    int first = -1, last = -1;  // inclusive; first < 0: empty
    void Add(int at) {
        if (first < 0) first = at;
        last = at;
    }
    void Join(const Span& other) {
        if (other.first < 0) return;
        if (first < 0 || other.first < first) first = other.first;
        if (other.last > last) last = other.last;
    }
};

// The first and the last place where they differ, each looked for from its own end.
Span Differences(const uint8_t* before, const uint8_t* now, int width) {
    Span span;
    if (std::memcmp(before, now, width) == 0) return span;
    span.first = static_cast<int>(std::mismatch(before, before + width, now).first - before);
    span.last = width - 1;
    while (before[span.last] == now[span.last]) span.last--;
    return span;
}

// Past this many recoloured entries (a fade), one table look a pixel beats a search for each.
constexpr int kFewRecoloured = 8;

// Where the line shows a recoloured entry: a changed DAC entry changes every pixel of that colour.
Span Recoloured(const uint8_t* line, int width, const std::array<bool, pc::kDacEntries>& recoloured) {
    Span span;
    for (int i = 0; i < width; i++) {
        if (recoloured[line[i]]) span.Add(i);
    }
    return span;
}

// Where the line shows `colour`: memchr from the left, then back from the right to it.
Span Shows(const uint8_t* line, int width, uint8_t colour) {
    Span span;
    const void* found = std::memchr(line, colour, width);
    if (!found) return span;
    span.first = static_cast<int>(static_cast<const uint8_t*>(found) - line);
    span.last = width - 1;
    while (line[span.last] != colour) span.last--;
    return span;
}

// A line's span joins the rectangle above it when that one ends on the line before.
void AddLine(std::vector<PictureRect>& rects, int line, const Span& span) {
    if (span.first < 0) return;
    if (!rects.empty() && rects.back().bottom == line) {
        PictureRect& last = rects.back();
        last.left = std::min(last.left, span.first);
        last.right = std::max(last.right, span.last + 1);
        last.bottom = line + 1;
        return;
    }
    rects.push_back({span.first, line, span.last + 1, line + 1});
}

}  // namespace

PictureChanges ShownPicture::Update(const pc::Vga& vga) {
    PictureChanges changes;
    changes.everything = !known_ || vga.mode() != mode_ || vga.cellLines() != cellLines_ ||
                         vga.textRows() != textRows_ || vga.pictureEnabled() != pictureEnabled_;
    anyRecoloured_ = false;
    recolouredCount_ = 0;
    for (int entry = 0; entry < pc::kDacEntries; entry++) {
        recoloured_[entry] = std::memcmp(&dac_[entry * 3], &vga.dac()[entry * 3], 3) != 0;
        anyRecoloured_ |= recoloured_[entry];
        if (recoloured_[entry]) recolouredEntries_[recolouredCount_++] = static_cast<uint8_t>(entry);
    }
    changes.palette = !known_ || anyRecoloured_;
    changes.border = !changes.everything && (vga.overscan() != overscan_ || recoloured_[vga.overscan()]);
    if (!changes.everything && vga.pictureEnabled()) FindChangedLines(vga, changes);
    Remember(vga);
    return changes;
}

void ShownPicture::FindChangedLines(const pc::Vga& vga, PictureChanges& changes) const {
    if (vga.graphics()) {
        FindChangedRows(vga, changes.rects);
    } else {
        FindChangedCells(vga, changes.rects);
    }
}

// Row by row of video memory, each as the remembered copy and the VGA now show it.
void ShownPicture::FindChangedRows(const pc::Vga& vga, std::vector<PictureRect>& rects) const {
    uint8_t now[pc::kScreenWidth], then[pc::kScreenWidth];
    for (int row = 0; row < PictureLineCount(vga); row++) {
        GraphicsRow(vga.memory(), row, now);
        GraphicsRow(memory_.data(), row, then);
        Span span = Differences(then, now, pc::kScreenWidth);
        if (recolouredCount_ > kFewRecoloured) {
            span.Join(Recoloured(now, pc::kScreenWidth, recoloured_));
        } else {
            for (int i = 0; i < recolouredCount_; i++) span.Join(Shows(now, pc::kScreenWidth, recolouredEntries_[i]));
        }
        AddLine(rects, row, span);
    }
}

// Text row by text row, a cell changed when its bytes or one of its two colours did.
void ShownPicture::FindChangedCells(const pc::Vga& vga, std::vector<PictureRect>& rects) const {
    constexpr int kRowBytes = pc::kTextColumns * 2;
    int linesPerRow = pc::kScanLines / vga.textRows();
    for (int row = 0; row * linesPerRow < pc::kScanLines; row++) {
        const uint8_t* now = vga.textMemory() + row * kRowBytes;
        Span bytes = Differences(text_.data() + row * kRowBytes, now, kRowBytes), cells;
        if (bytes.first >= 0) cells = {bytes.first / 2, bytes.last / 2};
        for (int column = 0; anyRecoloured_ && column < pc::kTextColumns; column++) {
            uint8_t attribute = now[column * 2 + 1];
            if (recoloured_[attribute & 0x0F] || recoloured_[(attribute >> 4) & 0x07]) cells.Add(column);
        }
        if (cells.first < 0) continue;
        int top = row * linesPerRow, bottom = std::min(pc::kScanLines, top + linesPerRow);
        for (int line = top; line < bottom; line++) AddLine(rects, line, {cells.first * 8, cells.last * 8 + 7});
    }
}

void ShownPicture::Remember(const pc::Vga& vga) {
    known_ = true;
    mode_ = vga.mode();
    cellLines_ = vga.cellLines();
    textRows_ = vga.textRows();
    pictureEnabled_ = vga.pictureEnabled();
    overscan_ = vga.overscan();
    std::memcpy(memory_.data(), vga.memory(), memory_.size());
    std::memcpy(text_.data(), vga.textMemory(), text_.size());
    std::memcpy(dac_.data(), vga.dac().data(), dac_.size());
}

}  // namespace host

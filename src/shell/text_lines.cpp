#include <algorithm>
#include <array>

#include "screen/text.h"
#include "shell/screens.h"

TextRow TextLine(int fromColumn, std::string_view text) {
    TextRow line;
    line.fill(' ');
    size_t from = std::min(static_cast<size_t>(fromColumn), line.size());
    std::copy_n(text.begin(), std::min(text.size(), line.size() - from), line.begin() + static_cast<ptrdiff_t>(from));
    return line;
}

// Eighteen lines between two rows of hyphens, blank where `text` names none.
FramedPage BuildFramedPage(const PageLine* text, size_t count) {
    FramedPage lines;
    for (TextRow& line : lines) line = TextLine(0, "");
    lines[0].fill('-');
    lines[kPageLines - 1].fill('-');
    for (size_t i = 0; i < count; i++) lines[text[i].line] = TextLine(text[i].fromColumn, text[i].text);
    return lines;
}

// Opaque, so each line covers whatever page or menu was there.
void DrawFramedPage(const FramedPage& lines) {
    for (int i = 0; i < kPageLines; i++) DrawText(0, kPageTop + 8 * i, RowText(lines[i]), kTextColour, 1);
}

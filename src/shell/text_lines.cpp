#include <array>

#include "screen/text.h"
#include "shell/screens.h"

std::string TextLine(int fromColumn, std::string_view text) {
    std::string line(static_cast<size_t>(fromColumn), ' ');
    line += text;
    line.resize(kLineCharacters, ' ');
    return line;
}

// Eighteen lines between two rows of hyphens, blank where `text` names none.
FramedPage BuildFramedPage(const PageLine* text, size_t count) {
    FramedPage lines;
    for (std::string& line : lines) line = TextLine(0, "");
    lines[0] = lines[kPageLines - 1] = std::string(kLineCharacters, '-');
    for (size_t i = 0; i < count; i++) lines[text[i].line] = TextLine(text[i].fromColumn, text[i].text);
    return lines;
}

// Opaque, so each line covers whatever page or menu was there.
void DrawFramedPage(const FramedPage& lines) {
    for (int i = 0; i < kPageLines; i++) DrawText(0, kPageTop + 8 * i, lines[i], kTextColour, 1);
}

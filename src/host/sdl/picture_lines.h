#pragma once
// The VGA's picture as lines of 8-bit colour indexes, the form every presenter
// path converts through its 256-entry colour table.
#include <cstdint>

#include "host/common/picture.h"
#include "pc/vga.h"

namespace host {

// A picture line: a row of video memory in mode 13h, a scan line in the text modes.
int PictureLineWidth(const pc::Vga& vga);  // 320 or 640
int PictureLineCount(const pc::Vga& vga);  // the lines the 400 scan lines show
int ScanLinesPerPictureLine(const pc::Vga& vga);
void PictureLine(const pc::Vga& vga, int line, uint8_t* indexes);
// Row `row` of a 64 KiB video memory: 320 indexes.
void GraphicsRow(const uint8_t* memory, int row, uint8_t* indexes);

// A canvas line (kCanvasWidth dots, border included) as the monitor shows it.
void CanvasLine(const pc::Vga& vga, int canvasLine, uint8_t* dots);

}  // namespace host

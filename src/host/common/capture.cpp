/*
 * Turns the emulated display into files by two routes. A capture keeps the display's own data:
 * characters in the text modes, pixel indices with their palette in mode 13h. A screenshot is
 * rendered to RGBA first and then scaled to a fixed size. Both return their writer's result.
 */
#include "host/common/capture.h"

#include "host/common/picture.h"
#include "host/common/png.h"
#include "pc/cp437.h"

namespace host {

std::string TextScreen(const pc::Vga& vga) {
    std::string screen;
    for (int row = 0; row < vga.textRows(); row++) {
        std::string line;
        // A cell is two bytes, character then attribute, and only the character is kept.
        const uint8_t* cells = vga.textMemory() + row * pc::kTextColumns * 2;
        for (int column = 0; column < pc::kTextColumns; column++) {
            pc::AppendUtf8(line, pc::Cp437ToUnicode(cells[column * 2]));
        }
        // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole line
        // goes.
        line.erase(line.find_last_not_of(' ') + 1);
        screen += line + "\n";
    }
    return screen;
}

bool WriteCapture(const std::filesystem::path& directory, const std::string& name, uint64_t frame, const pc::Vga& vga,
                  std::string& error) {
    if (!vga.graphics()) {
        std::string screen = TextScreen(vga);
        return WriteWholeFile(directory / (name + ".txt"), screen.data(), screen.size(),
                              OutputFile::Replace::RegularFile, error);
    }
    uint8_t palette[768];
    for (int i = 0; i < 768; i++) palette[i] = DacTo8(vga.dac()[i]);
    // Neither the pixels nor the palette hold these values, so they travel as text in the PNG.
    PngText text = {{"frame", std::to_string(frame)},
                    {"mode", "13h"},
                    {"cell-height", std::to_string(vga.crtc(pc::kCrtcMaximumScanLine))},
                    {"border", std::to_string(vga.overscan())}};
    return WritePalettePng(directory / (name + ".png"), vga.memory(), pc::kScreenWidth, pc::kScreenHeight, palette,
                           text, error);
}

std::string ScreenshotFileName(const std::string& name) {
    const std::string extension = ".png";
    // The name must be longer than the extension, so `.png` becomes `.png.png`. Case counts:
    // `x.PNG` becomes `x.PNG.png`.
    bool named = name.size() > extension.size() &&
                 name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
    return named ? name : name + extension;
}

bool WriteScreenshot(const std::filesystem::path& path, const pc::Vga& vga, OutputFile::Replace replace,
                     std::string& error) {
    std::vector<uint8_t> canvas, shot;
    RenderCanvas(vga, canvas);
    ScaleNearest(canvas, kCanvasWidth, kCanvasHeight, shot, kScreenshotWidth, kScreenshotHeight);
    return WriteRgbaPng(path, shot.data(), kScreenshotWidth, kScreenshotHeight, replace, error);
}

}  // namespace host

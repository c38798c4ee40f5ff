#pragma once
// Capture and screenshot files, as the script's `capture` and `screenshot` lines and F12 write them.
#include <cstdint>
#include <filesystem>
#include <string>

#include "host/common/output_file.h"
#include "pc/vga.h"

namespace host {

// NAME.png in mode 13h (video memory and DAC), NAME.txt in the text modes.
bool WriteCapture(const std::filesystem::path& directory, const std::string& name, uint64_t frame, const pc::Vga& vga,
                  std::string& error);
// The file `screenshot NAME` writes: `screenshot x` and `screenshot x.png` both write x.png.
std::string ScreenshotFileName(const std::string& name);
// The picture as the window shows it: zoom and border applied, at 4:3.
bool WriteScreenshot(const std::filesystem::path& path, const pc::Vga& vga, OutputFile::Replace replace,
                     std::string& error);
// The text screen in UTF-8, one line per row, trailing blanks cut.
std::string TextScreen(const pc::Vga& vga);

}  // namespace host

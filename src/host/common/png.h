#pragma once
// PNG files of captures and screenshots.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/common/output_file.h"

namespace host {

using PngText = std::vector<std::pair<std::string, std::string>>;

// 8-bit palette PNG; `palette` holds 256 RGB entries of 8 bits.
bool WritePalettePng(const std::filesystem::path& path, const uint8_t* pixels, int width, int height,
                     const uint8_t* palette, const PngText& text, std::string& error);
bool WriteRgbaPng(const std::filesystem::path& path, const uint8_t* rgba, int width, int height,
                  OutputFile::Replace replace, std::string& error);

}  // namespace host

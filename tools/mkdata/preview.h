#pragma once
// A preview sheet of every battlefield, drawn from the compiled data as the
// game draws them, with both starting places outlined: to judge a layout by eye.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mkdata.h"

namespace mkdata {

constexpr int kPreviewAcross = 5;  // battlefields a row of the sheet
constexpr int kPreviewGap = 8;     // pixels between them, and around the sheet

// An RGB PNG; false with `error` set when it cannot be written.
bool WritePreview(const DataFiles& files, const std::filesystem::path& path, std::string& error);

// `rgb` holds width x height pixels of red, green, blue; false when the file cannot be written.
bool WriteRgbPng(const std::filesystem::path& path, const std::vector<uint8_t>& rgb, int width, int height);

}  // namespace mkdata

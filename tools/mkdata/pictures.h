#pragma once
// assets/panel.txt and assets/title.txt -> airbrawl.001: the panel strip
// (320x8) then the title picture (320x29), rows top first.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace mkdata {

constexpr int kPictureWidth = 320;
constexpr int kPanelHeight = 8;
constexpr int kTitleHeight = 29;
constexpr size_t kPicturesBytes = kPictureWidth * (kPanelHeight + kTitleHeight);

std::vector<uint8_t> CompilePictures(const std::filesystem::path& panel, const std::filesystem::path& title);

}  // namespace mkdata

#pragma once
// The game's icon, drawn from its own data files: player 1's chopper facing
// right (its top rows only) in the palette's colours, the sky transparent,
// scaled up with square pixels and centred in a square of RGBA pixels. The
// window shows it and the desktop entry installs it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace icon {

// `sprites` and `palette` as the data files hold them; false with `why` when the chopper does not fit.
bool DrawIcon(const std::vector<uint8_t>& sprites, const std::vector<uint8_t>& palette, int size,
              std::vector<uint8_t>& rgba, std::string& why);
// From the data files in `dataDirectory`; empty when they cannot be read.
std::vector<uint8_t> WindowIcon(const std::filesystem::path& dataDirectory, int size);

}  // namespace icon

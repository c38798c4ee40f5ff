// airbrawl-icon: the desktop icon, drawn from the game's own data files as the
// window draws its own (host/common/icon.h), written as a square RGBA PNG.
//
//   airbrawl-icon SPRITES PALETTE SIZE OUT.png
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/icon.h"
#include "data/files.h"
#include "host/common/png.h"

namespace {

std::vector<uint8_t> ReadWhole(const char* path, size_t wanted) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < wanted) {
        std::fprintf(stderr, "airbrawl-icon: %s: needs at least %zu bytes\n", path, wanted);
        std::exit(1);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: airbrawl-icon SPRITES PALETTE SIZE OUT.png\n", stderr);
        return 2;
    }
    std::vector<uint8_t> sprites = ReadWhole(argv[1], kSpriteSheetBytes);
    std::vector<uint8_t> palette = ReadWhole(argv[2], kPaletteBytes);
    int size = std::atoi(argv[3]);
    std::vector<uint8_t> rgba;
    std::string why;
    if (!icon::DrawIcon(sprites, palette, size, rgba, why)) {
        std::fprintf(stderr, "airbrawl-icon: %s\n", why.c_str());
        return 1;
    }
    std::string error;
    if (!host::WriteRgbaPng(argv[4], rgba.data(), size, size, host::OutputFile::Replace::RegularFile, error)) {
        std::fprintf(stderr, "airbrawl-icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

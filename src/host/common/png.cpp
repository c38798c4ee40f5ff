#include "host/common/png.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace host {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

bool Write(const std::filesystem::path& path, int width, int height, int colourType, const uint8_t* palette,
           const PngText& text, int bytesPerPixel, const uint8_t* pixels, std::string& error) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return error = "cannot write " + path.string(), false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return error = "cannot encode " + path.string(), false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color entries[256];
    if (palette) {
        for (int i = 0; i < 256; i++) entries[i] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
        png_set_PLTE(png, info, entries, 256);
    }
    std::vector<png_text> chunks(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        chunks[i] = {};
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(text[i].first.c_str());
        chunks[i].text = const_cast<char*>(text[i].second.c_str());
    }
    if (!chunks.empty()) png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, const_cast<uint8_t*>(pixels + static_cast<size_t>(y) * width * bytesPerPixel));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0) return error = "cannot write " + path.string(), false;
    return true;
}

}  // namespace

bool WritePalettePng(const std::filesystem::path& path, const uint8_t* pixels, int width, int height,
                     const uint8_t* palette, const PngText& text, std::string& error) {
    return Write(path, width, height, PNG_COLOR_TYPE_PALETTE, palette, text, 1, pixels, error);
}

bool WriteRgbaPng(const std::filesystem::path& path, const uint8_t* rgba, int width, int height, std::string& error) {
    return Write(path, width, height, PNG_COLOR_TYPE_RGBA, nullptr, {}, 4, rgba, error);
}

}  // namespace host

/*
 * Encodes pictures with libpng into a byte vector and hands the result to WriteWholeFile. The two
 * public functions differ only in what they pass to Write: colour type, bytes per pixel, palette,
 * text and whether an existing file may be replaced.
 */
#include "host/common/png.h"

#include <png.h>

#include "host/common/output_file.h"

namespace host {

namespace {

// The io pointer is the `encoded` vector that Write registers with png_set_write_fn.
void AppendBytes(png_structp png, png_bytep bytes, png_size_t size) {
    auto* encoded = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    encoded->insert(encoded->end(), bytes, bytes + size);
}

// Memory needs no flushing, but a function must be given: for a null one libpng falls back on its
// own, which takes the io pointer for a FILE*.
void NoFlush(png_structp) {}

// Encoded in memory, then written whole: the file is either all there or not at all.
bool Write(const std::filesystem::path& path, OutputFile::Replace replace, int width, int height, int colourType,
           const uint8_t* palette, const PngText& text, int bytesPerPixel, const uint8_t* pixels, std::string& error) {
    std::vector<uint8_t> encoded;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns nonzero. So a
    // failure in the calls below ends here too, before the disk is touched.
    // png_destroy_write_struct accepts the null pointers of a failed creation.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot encode " + path.string();
        return false;
    }
    png_set_write_fn(png, &encoded, AppendBytes, NoFlush);
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color entries[256];
    if (palette) {
        for (int i = 0; i < 256; i++) entries[i] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
        png_set_PLTE(png, info, entries, 256);
    }
    // png_text holds plain char pointers, hence the casts. The text is set before png_write_info
    // so that it goes out ahead of the pixels.
    std::vector<png_text> chunks(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        chunks[i] = {};
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(text[i].first.c_str());
        chunks[i].text = const_cast<char*>(text[i].second.c_str());
    }
    if (!chunks.empty()) png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        // Rows are packed with no padding: at width 320 and 4 bytes a pixel, row 2 starts at byte
        // 2560.
        png_write_row(png, const_cast<uint8_t*>(pixels + static_cast<size_t>(y) * width * bytesPerPixel));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return WriteWholeFile(path, encoded.data(), encoded.size(), replace, error);
}

}  // namespace

bool WritePalettePng(const std::filesystem::path& path, const uint8_t* pixels, int width, int height,
                     const uint8_t* palette, const PngText& text, std::string& error) {
    return Write(path, OutputFile::Replace::RegularFile, width, height, PNG_COLOR_TYPE_PALETTE, palette, text, 1,
                 pixels, error);
}

bool WriteRgbaPng(const std::filesystem::path& path, const uint8_t* rgba, int width, int height,
                  OutputFile::Replace replace, std::string& error) {
    return Write(path, replace, width, height, PNG_COLOR_TYPE_RGBA, nullptr, {}, 4, rgba, error);
}

}  // namespace host

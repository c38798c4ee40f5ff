// A sprite source holds a legend ("colour C N" lines) and images:
//   image N                  then 16 rows of 16 characters
//   image N mirror M         image M flipped left to right
//   image N recolour M A:B   image M with entry A drawn as B (any number of A:B)
// M must come before N (in the same file or a file earlier by name).
#include "sprites.h"

#include <algorithm>
#include <array>
#include <string>

#include "colours.h"
#include "legend.h"
#include "source.h"

namespace mkdata {

// One image and where it came from. `source` doubles as the mark that the image is finished, and
// it points at a Source held by CompileSprites, which must outlive it and stay where it is.
struct SpriteImage {
    std::array<uint8_t, kImageBytes> pixels{};
    const Source* source = nullptr;         // nullptr until drawn
    int line = 0;                           // the "image N" line
    std::array<int, kImageSize> rowLine{};  // where each row was made, for faults
};

using SpriteSet = std::array<SpriteImage, kImageCount>;

// Finds the image that a mirror or recolour copies from. One set serves every file, so M may come
// from a file read earlier, but an image still without a source is refused.
static const SpriteImage& EarlierImage(const Source& source, int line, const SpriteSet& images,
                                       const std::string& word) {
    int number;
    if (!ParseNumber(word, number) || number >= kImageCount) {
        Fail(source, line, "'" + word + "' is not an image number 0..51");
    }
    if (!images[number].source) Fail(source, line, "image " + word + " is used before it is drawn");
    return images[number];
}

// Takes the 16 lines right after the "image N" line, blank ones included, and replaces the line
// numbers ReadImage filled in with each row's own.
static void DrawImage(Cursor& cursor, const SourceLine& line, const Legend& legend, SpriteImage& image) {
    for (int y = 0; y < kImageSize; y++) {
        const SourceLine& row = NextRow(cursor, line, y, kImageSize);
        ReadPixelRow(*cursor.source, row, legend, kImageSize, &image.pixels[y * kImageSize]);
        image.rowLine[y] = row.number;
    }
}

static void MirrorImage(const SpriteImage& from, SpriteImage& image) {
    for (int y = 0; y < kImageSize; y++) {
        for (int x = 0; x < kImageSize; x++) {
            // Column 0 takes column 15, column 1 takes column 14, and so on. Rows stay in place.
            image.pixels[y * kImageSize + x] = from.pixels[y * kImageSize + kImageSize - 1 - x];
        }
    }
}

// Builds a table of what each entry becomes and looks every pixel up in it once. Maps therefore do
// not chain: with "1:2 2:3" a pixel of 1 becomes 2, not 3, and "1:2 2:1" swaps the two. If an
// entry is mapped twice, the last map wins.
static void RecolourImage(const Source& source, int line, const std::vector<std::string>& maps, const SpriteImage& from,
                          SpriteImage& image) {
    std::array<int, kPaletteSize> to;
    // Entries no map names stay as they are.
    for (int i = 0; i < kPaletteSize; i++) to[i] = i;
    for (const std::string& map : maps) {
        size_t colon = map.find(':');
        int a, b;
        // The order of the tests matters: `a` and `b` have no value until both halves have parsed,
        // so their ranges are looked at last.
        if (colon == std::string::npos || !ParseNumber(map.substr(0, colon), a) ||
            !ParseNumber(map.substr(colon + 1), b) || a >= kPaletteSize || b >= kPaletteSize) {
            Fail(source, line, "'" + map + "' is not a recolouring A:B of entries 0..255");
        }
        to[a] = b;
    }
    for (int i = 0; i < kImageBytes; i++) image.pixels[i] = static_cast<uint8_t>(to[from.pixels[i]]);
}

// Handles one "image" directive, whichever of the three forms it takes. For the plain form it also
// moves the cursor past the image's rows, so the next directive is looked for below them.
static void ReadImage(Cursor& cursor, const SourceLine& line, const Legend& legend, SpriteSet& images) {
    const Source& source = *cursor.source;
    std::vector<std::string> words = SplitWords(line.text);
    int number;
    if (words.size() < 2 || words[0] != "image") Fail(source, line.number, "expected \"colour C N\" or \"image N\"");
    if (!ParseNumber(words[1], number) || number >= kImageCount) {
        Fail(source, line.number, "'" + words[1] + "' is not an image number 0..51");
    }
    SpriteImage& image = images[number];
    // The set is shared by all the files, so this also catches a number drawn in two of them, and
    // the message names the other place.
    if (image.source) {
        Fail(source, line.number,
             "image " + words[1] + " is already drawn in " + image.source->name + " at line " +
                 std::to_string(image.line));
    }
    image.line = line.number;
    // A mirrored or recoloured image has no rows of its own, so a fault in any of its rows points
    // at its "image N" line.
    image.rowLine.fill(line.number);
    if (words.size() == 2) {
        DrawImage(cursor, line, legend, image);
    } else if (words[2] == "mirror" && words.size() == 4) {
        MirrorImage(EarlierImage(source, line.number, images, words[3]), image);
    } else if (words[2] == "recolour" && words.size() >= 5) {
        const SpriteImage& from = EarlierImage(source, line.number, images, words[3]);
        RecolourImage(source, line.number, {words.begin() + 4, words.end()}, from, image);
    } else {
        Fail(source, line.number, "expected \"image N\", \"image N mirror M\" or \"image N recolour M A:B ...\"");
    }
    // Set only once the pixels are complete, so "image 5 mirror 5" is refused as used before it is
    // drawn.
    image.source = &source;
}

static void ReadSpriteSource(const Source& source, SpriteSet& images) {
    // A fresh legend for each file: colours given in one are not known in the next, though its
    // images are.
    Legend legend;
    Cursor cursor{&source};
    SourceLine line;
    while (NextDirective(cursor, line)) {
        if (!ReadLegendLine(source, line, legend)) ReadImage(cursor, line, legend, images);
    }
}

// Gives the image's column and row as well as the source line, since the pixel may have been
// copied from an image drawn elsewhere.
[[noreturn]] static void FailAt(const SpriteImage& image, int number, int x, int y, const std::string& reason) {
    Fail(*image.source, image.rowLine[y],
         "image " + std::to_string(number) + " (column " + std::to_string(x) + ", row " + std::to_string(y) +
             "): " + reason);
}

static int Pixel(const SpriteImage& image, int x, int y) { return image.pixels[y * kImageSize + x]; }

// Entries 32..127 change at run time, 255 is erased with shot trails, and the
// pad colours refuel whatever lands on them.
static void CheckColours(const SpriteImage& image, int number) {
    for (int y = 0; y < kImageSize; y++) {
        for (int x = 0; x < kImageSize; x++) {
            int colour = Pixel(image, x, y);
            if (IsReserved(colour) || colour == kShot) {
                FailAt(image, number, x, y, "entry " + std::to_string(colour) + " is kept for the game (32..127, 255)");
            }
            if (IsPadColour(colour) && number != kPadTile) {
                FailAt(image, number, x, y, "only the landing pad (image 38) may use the pad colours 128..132");
            }
        }
    }
}

// Choppers and explosions are copied as 16x11 blocks, sky included: the
// pixels must sit in open space, clear of the box's outer columns and of
// the unused rows 11..15.
static void CheckOpenSpaceAround(const SpriteImage& image, int number) {
    for (int y = 0; y < kImageSize; y++) {
        for (int x = 0; x < kImageSize; x++) {
            // With 16 columns the outer ones are 0 and 15. Rows from kBoxHeight down are closed
            // across their whole width.
            bool edge = y >= kBoxHeight || x == 0 || x == kImageSize - 1;
            if (edge && Pixel(image, x, y) != kSky) {
                FailAt(image, number, x, y, "must be sky (0): the image keeps to columns 1..14 of rows 0..10");
            }
        }
    }
}

// An all-sky image would pass the open space check, so a chopper with nothing to see needs this
// test of its own. Explosions are not held to it.
static void CheckNotEmpty(const SpriteImage& image, int number) {
    if (std::all_of(image.pixels.begin(), image.pixels.end(), [](uint8_t p) { return p == kSky; })) {
        Fail(*image.source, image.line, "image " + std::to_string(number) + " is a chopper but empty");
    }
}

static void CheckSkyTile(const SpriteImage& image) {
    for (int y = 0; y < kImageSize; y++) {
        for (int x = 0; x < kImageSize; x++) {
            if (Pixel(image, x, y) != kSky) FailAt(image, kSkyTile, x, y, "the open sky tile must be all sky (0)");
        }
    }
}

// Open above the deck, the deck's top row all pad colours with a light at
// each end, solid beneath.
static void CheckPadTile(const SpriteImage& image) {
    for (int y = 0; y < kImageSize; y++) {
        for (int x = 0; x < kImageSize; x++) {
            int colour = Pixel(image, x, y);
            bool end = x == 0 || x == kImageSize - 1;
            if (y < kPadDeckRow && colour != kSky) {
                FailAt(image, kPadTile, x, y, "rows 0..9 of the landing pad must be sky (0)");
            }
            if (y == kPadDeckRow && !IsPadColour(colour)) {
                FailAt(image, kPadTile, x, y, "the deck's top row must be all pad colours 128..132");
            }
            // Stricter than the test before it: an end pixel of 129 is a pad colour and passes
            // there, but fails here because only 132 will do.
            if (y == kPadDeckRow && end && colour != kPadLight) {
                FailAt(image, kPadTile, x, y, "the deck's top row ends in the pad light 132");
            }
            if (y > kPadDeckRow && colour == kSky) {
                FailAt(image, kPadTile, x, y, "the deck below its top row must be solid (not 0)");
            }
        }
    }
}

// Works on the finished pixels, so mirrored and recoloured images meet the same rules as drawn
// ones. Colours are checked first: an image with both a forbidden colour and a wrong shape is told
// of the colour.
static void CheckImage(const SpriteImage& image, int number) {
    CheckColours(image, number);
    if (IsChopperImage(number) || IsExplosionImage(number)) CheckOpenSpaceAround(image, number);
    if (IsChopperImage(number)) CheckNotEmpty(image, number);
    if (number == kSkyTile) CheckSkyTile(image);
    if (number == kPadTile) CheckPadTile(image);
}

// Works in three steps: find and sort the files, read them all, then draw their images into one
// set. Checks come last, when every image that will be drawn is there. The first fault throws, so
// no partial sheet is returned.
std::vector<uint8_t> CompileSprites(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> paths;
    std::error_code failure;
    // With an error code given, a directory that cannot be opened yields no entries instead of
    // throwing, and ends in the "no sprite sources" fault below.
    for (const auto& entry : std::filesystem::directory_iterator(directory, failure)) {
        if (entry.path().extension() == ".txt") paths.push_back(entry.path());
    }
    // The directory is listed in no set order. Sorting makes "earlier by name" hold, which mirror
    // and recolour depend on.
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) throw Fault(directory.string() + ":1: no sprite sources (*.txt) here");

    std::vector<Source> sources;
    // All files are loaded before the first is parsed because the images keep pointers to these
    // elements, and a later push_back could move them.
    for (const std::filesystem::path& path : paths) sources.push_back(ReadSource(path));
    SpriteSet images;
    for (const Source& source : sources) ReadSpriteSource(source, images);

    std::vector<uint8_t> sheet;
    for (int number = 0; number < kImageCount; number++) {
        const SpriteImage& image = images[number];
        if (!image.source) {
            // An image nobody drew has no line, so the end of the last file stands in for it. This
            // must come before CheckImage, whose faults are told through the image's source.
            Fail(sources.back(), LastLine(sources.back()), "image " + std::to_string(number) + " is never drawn");
        }
        CheckImage(image, number);
        // Images go out by number, whatever order the files drew them in. Each is 256 bytes, so
        // image 38 starts at byte 9728 and all 52 make 13312.
        sheet.insert(sheet.end(), image.pixels.begin(), image.pixels.end());
    }
    return sheet;
}

}  // namespace mkdata

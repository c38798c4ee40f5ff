/*
 * Finds the lowest free number by probing names from 1 up, then writes the picture there; a failed
 * write ends the attempt rather than moving on.
 */
#include "host/sdl/numbered_screenshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "host/common/capture.h"
#include "host/common/output_file.h"

namespace host {

namespace {

constexpr int kMostScreenshots = 100000;  // the numbers run to here

}  // namespace

ScreenshotTaken WriteNumberedScreenshot(const pc::Vga& vga) {
    for (int n = 1; n < kMostScreenshots; n++) {
        std::filesystem::path path = "airbrawl-" + std::to_string(n) + ".png";
        struct stat info;
        // lstat looks at a link itself, not at its target; an error other than ENOENT also counts
        // as taken.
        if (::lstat(path.c_str(), &info) == 0 || errno != ENOENT) continue;
        std::string why;
        if (WriteScreenshot(path, vga, OutputFile::Replace::Nothing, why)) return {path, "Saved " + path.string()};
        std::fprintf(stderr, "airbrawl: %s\n", why.c_str());
        return {std::nullopt, "Screenshot not saved: " + why};
    }
    return {std::nullopt, "Screenshot not saved: no free name"};
}

}  // namespace host

#pragma once
// F12's screenshot: airbrawl-N.png in the current directory, the first N not
// taken. It never overwrites, and a dangling link takes its number too: nothing
// is ever written through a link.
#include <filesystem>
#include <optional>
#include <string>

#include "pc/vga.h"

namespace host {

struct ScreenshotTaken {
    std::optional<std::filesystem::path> file;  // none when it could not be written
    std::string note;                           // for the title: where it went, or why not
};

ScreenshotTaken WriteNumberedScreenshot(const pc::Vga& vga);

}  // namespace host

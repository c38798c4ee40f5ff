/*
 * Runs the game without a window on a key script, waits for it to end, and reads back what it left
 * behind. RunAirbrawl writes the script into a new directory, starts the program there through
 * ChildProcess, and returns its exit code and both outputs. The directory is left in place, so a
 * test can afterwards hand files from it to ReadText, ReadBytes or ReadCapture. The two recording
 * helpers work on text already read.
 */
#include "support/run_airbrawl.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/child_process.h"

namespace test {

namespace {

// The process id separates test programs and the counter separates runs within one: the third call
// in process 1234 gives airbrawl-e2e-1234-2. Leftovers under the same name are removed first.
std::filesystem::path FreshDirectory() {
    static int counter = 0;
    auto base = std::filesystem::temp_directory_path() /
                ("airbrawl-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    return base;
}

}  // namespace

RunResult RunAirbrawl(const std::vector<std::string>& script, const std::vector<std::string>& extraArguments,
                      std::optional<std::filesystem::path> data, uint64_t maxFrames) {
    RunResult result;
    result.directory = FreshDirectory();
    {
        // The block closes the stream, so the whole script is on disk before the game starts.
        std::ofstream out(result.directory / "script.txt");
        for (const std::string& line : script) out << line << '\n';
    }
    std::vector<std::string> arguments = {AIRBRAWL_BINARY, "--headless", "--no-config", "--script", "script.txt"};
    // Three cases: no value passes the build's data directory, a path passes that path, and an
    // empty path leaves out --data altogether.
    if (!data || !data->empty())
        arguments.insert(arguments.end(), {"--data", data ? data->string() : AIRBRAWL_DATA_DIR});
    arguments.insert(arguments.end(), {"--max-frames", std::to_string(maxFrames)});
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    ChildProcess game(arguments, {.directory = result.directory, .out = "stdout.txt", .err = "stderr.txt"});
    // A failed start is recorded but doesn't stop the function; Wait then gives -1, the same code
    // as for a game ended by a signal.
    EXPECT_TRUE(game.started()) << game.startError();
    result.exitCode = game.Wait().code;
    result.out = ReadText(result.directory / "stdout.txt");
    result.err = ReadText(result.directory / "stderr.txt");
    return result;
}

std::vector<std::string> ToMenuWithoutSound() { return {"1 tap l"}; }

// A file that can't be opened reads as empty text, which lets a caller poll for one that isn't
// there yet.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

std::vector<std::string> NonBlankLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::string FirstRecordedEvent(const std::string& recording) {
    std::vector<std::string> lines = NonBlankLines(recording);
    return lines.size() >= 2 && lines[0] == "0 recording" ? lines[1] : "";
}

// Needs the header, an event and an end line of the same frame. "0 recording", "12 tap l", "12
// end" gives "12 tap l"; with "15 end" the result is empty. The space after the frame number keeps
// 1 from matching 12.
std::string LastRecordedEvent(const std::string& recording) {
    std::vector<std::string> lines = NonBlankLines(recording);
    if (lines.size() < 3 || lines[0] != "0 recording") return "";
    const std::string& end = lines.back();
    const std::string& last = lines[lines.size() - 2];
    std::string frame = end.substr(0, end.find(' '));
    return end == frame + " end" && last.rfind(frame + " ", 0) == 0 ? last : "";
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::string text = ReadText(path);
    return {text.begin(), text.end()};
}

// A missing or unreadable file fails the running test and yields an empty Capture, so callers need
// no check of their own to avoid a crash here.
Capture ReadCapture(const std::filesystem::path& path) {
    Capture capture;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        ADD_FAILURE() << "no capture " << path;
        return capture;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so it must be set before the first
    // read. A half-filled capture is discarded.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        ADD_FAILURE() << "bad capture " << path;
        return Capture{};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    capture.width = static_cast<int>(png_get_image_width(png, info));
    capture.height = static_cast<int>(png_get_image_height(png, info));
    png_colorp entries = nullptr;
    int count = 0;
    // Three bytes per entry, so colour i starts at 3 * i. An image without a palette leaves this
    // empty.
    if (png_get_PLTE(png, info, &entries, &count)) {
        for (int i = 0; i < count; i++) {
            capture.palette.insert(capture.palette.end(), {entries[i].red, entries[i].green, entries[i].blue});
        }
    }
    capture.pixels.resize(static_cast<size_t>(capture.width) * capture.height * png_get_channels(png, info));
    std::vector<png_bytep> rows(capture.height);
    for (int y = 0; y < capture.height; y++) {
        // Each row pointer leads into `pixels`, so libpng fills it directly; resizing it before
        // the read would leave them dangling.
        rows[y] = &capture.pixels[static_cast<size_t>(y) * png_get_rowbytes(png, info)];
    }
    png_read_image(png, rows.data());
    // Text stored after the image data is only known once the rest of the file has been read.
    png_read_end(png, info);
    png_textp texts = nullptr;
    int textCount = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < textCount; i++) capture.text[texts[i].key] = texts[i].text;
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return capture;
}

}  // namespace test

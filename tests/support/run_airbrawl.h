#pragma once
// End-to-end runs of the real program: airbrawl --headless --script.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test {

struct RunResult {
    int exitCode = -1;
    std::string out;                  // standard output
    std::string err;                  // standard error
    std::filesystem::path directory;  // the run's working and capture directory
};

// Runs airbrawl headless in a fresh directory with `script` (one event a line),
// reading no settings file unless `extraArguments` name one with --config.
// `extraArguments` go after the standard ones; `data` defaults to the built data,
// and an empty path leaves --data out, so that the program searches for its files.
RunResult RunAirbrawl(const std::vector<std::string>& script, const std::vector<std::string>& extraArguments = {},
                      std::optional<std::filesystem::path> data = std::nullopt, uint64_t maxFrames = 20000);

// The lines that get past the sound dialog with no sound, ready at the main menu by frame 700.
std::vector<std::string> ToMenuWithoutSound();
constexpr uint64_t kMenuReadyFrame = 700;

struct Capture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;              // palette indices
    std::vector<uint8_t> palette;             // 256 x RGB, 8 bits
    std::map<std::string, std::string> text;  // tEXt chunks
    uint8_t at(int x, int y) const { return pixels[y * width + x]; }
};
// Reads a capture PNG; fails the test when it cannot.
Capture ReadCapture(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);

// A recording's first event after its "0 recording" line ("1 down g"), and its last before
// the end line of the same frame ("900 close"); empty when the recording lacks its marks.
std::string FirstRecordedEvent(const std::string& recording);
std::string LastRecordedEvent(const std::string& recording);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);

}  // namespace test

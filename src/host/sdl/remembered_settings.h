#pragma once
// What the window remembers for the next start: the volume and full screen as
// the player left them, written into the settings file when they differ from
// how the run began; the file's other lines stay as they are.
#include <filesystem>

namespace host {

struct WindowSettings {
    int volume;  // percent
    bool fullscreen;
};

// A file that cannot be written is one line on stderr: the run itself went well.
void RememberWindowSettings(const std::filesystem::path& file, const WindowSettings& started,
                            const WindowSettings& left);

}  // namespace host

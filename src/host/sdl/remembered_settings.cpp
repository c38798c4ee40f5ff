/*
 * Compares the settings at the start and end of a run and passes just the differing ones on to the
 * settings file.
 */
#include "host/sdl/remembered_settings.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/common/settings_file.h"

namespace host {

void RememberWindowSettings(const std::filesystem::path& file, const WindowSettings& started,
                            const WindowSettings& left) {
    std::vector<std::pair<std::string, std::string>> changed;
    if (left.volume != started.volume) changed.push_back({"volume", std::to_string(left.volume)});
    if (left.fullscreen != started.fullscreen) changed.push_back({"fullscreen", left.fullscreen ? "yes" : "no"});
    std::string why;
    // Volume 100 at the start and 80 at the end passes "80"; without a difference the file stays
    // untouched.
    if (!changed.empty() && !UpdateSettingsFile(file, changed, why))
        std::fprintf(stderr, "airbrawl: %s\n", why.c_str());
}

}  // namespace host

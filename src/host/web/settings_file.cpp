// A page keeps no settings file: its query parameters stand for the options (index.html),
// and nothing is remembered from one visit to the next.
#include "host/common/settings_file.h"

namespace host {

SettingsRead ReadSettingsFile(const std::filesystem::path&) { return {}; }

bool UpdateSettingsFile(const std::filesystem::path&, const std::vector<std::pair<std::string, std::string>>&,
                        std::string& why) {
    why = "a page keeps no settings file";
    return false;
}

std::filesystem::path DefaultSettingsFile() { return {}; }

}  // namespace host

#pragma once
// The settings file: "key = value" lines with comments. It is read with inih a
// line at a time, so that every warning names its line, and rewritten keeping
// the player's comments and the keys this version does not know.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace host {

struct Setting {
    int line = 0;
    std::string key, value;
};

struct SettingsWarning {
    int line = 0;
    std::string why;
};

struct SettingsRead {
    std::vector<Setting> settings;          // in the file's order; a later line wins
    std::vector<SettingsWarning> warnings;  // one per damaged line
    bool found = false;                     // the file exists and could be read
};

// A file that does not exist holds no settings and gives no warning.
SettingsRead ReadSettingsFile(const std::filesystem::path& file);

// Sets each key to its value in place (its last line), appends the keys the file
// lacks, and replaces the file at once: written beside it, then renamed over it.
// A link to the file stays a link; what it points to is replaced.
bool UpdateSettingsFile(const std::filesystem::path& file,
                        const std::vector<std::pair<std::string, std::string>>& values, std::string& why);

// $XDG_CONFIG_HOME/airbrawl/airbrawl.conf, else ~/.config/airbrawl/airbrawl.conf; empty with neither.
std::filesystem::path DefaultSettingsFile();

}  // namespace host

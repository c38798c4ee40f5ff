#pragma once
// The settings file: "key = value" lines with comments. It is read with inih a
// line at a time, so that every warning names its line, and rewritten keeping
// the player's comments and the keys this version does not know.
#include <cstddef>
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

// More than any settings file holds: past it a file is refused, so that a device or a
// huge file in its place costs neither memory nor time.
constexpr size_t kMostSettingsBytes = 1 << 20;

struct SettingsRead {
    std::vector<Setting> settings;          // in the file's order; a later line wins
    std::vector<SettingsWarning> warnings;  // the earliest few, kept by AddSettingsWarning
    size_t unshownWarnings = 0;             // and how many later ones there were
    bool found = false;                     // the file exists and was read whole
    std::string refused;                    // why a file that is there was not read; it is then never rewritten
};

// A file that does not exist holds no settings and gives no warning. Only a regular file
// is read, opened so that a FIFO cannot block, and only up to kMostSettingsBytes.
SettingsRead ReadSettingsFile(const std::filesystem::path& file);

// A warning on one of the file's lines. Only the earliest few by line are kept and the rest
// counted, so that a file of garbage costs a handful of lines, whatever their order.
void AddSettingsWarning(SettingsRead& read, int line, std::string why);
// The warnings as the lines to print, by line, then the count of the rest.
std::vector<std::string> SettingsWarningLines(const std::filesystem::path& file, const SettingsRead& read);

// Sets each key to its value in place (its last line), appends the keys the file
// lacks, and replaces the file at once: written beside it, then renamed over it,
// with the permissions it had. A link to the file stays a link; what it points to
// is replaced. A file that cannot be read whole is left alone (false, and `why`).
bool UpdateSettingsFile(const std::filesystem::path& file,
                        const std::vector<std::pair<std::string, std::string>>& values, std::string& why);

// $XDG_CONFIG_HOME/airbrawl/airbrawl.conf, else ~/.config/airbrawl/airbrawl.conf; empty with neither.
std::filesystem::path DefaultSettingsFile();

}  // namespace host

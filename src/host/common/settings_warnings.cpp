// The settings file's warnings: a handful by line, then how many more.
#include <algorithm>

#include "host/common/settings_file.h"

namespace host {

namespace {

constexpr size_t kShownWarnings = 8;  // past these, only how many more there are

}  // namespace

void AddSettingsWarning(SettingsRead& read, int line, std::string why) {
    std::vector<SettingsWarning>& kept = read.warnings;
    if (kept.size() < kShownWarnings) return kept.push_back({line, std::move(why)});
    read.unshownWarnings++;
    auto latest = std::max_element(kept.begin(), kept.end(),
                                   [](const SettingsWarning& a, const SettingsWarning& b) { return a.line < b.line; });
    if (latest->line > line) *latest = {line, std::move(why)};
}

std::vector<std::string> SettingsWarningLines(const std::filesystem::path& file, const SettingsRead& read) {
    std::vector<SettingsWarning> warnings = read.warnings;
    // Replacements leave the kept warnings out of line order, so a copy is sorted; being stable,
    // the sort leaves warnings on the same line in the order they are held.
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const SettingsWarning& a, const SettingsWarning& b) { return a.line < b.line; });
    std::vector<std::string> lines;
    for (const SettingsWarning& warning : warnings) {
        lines.push_back(file.string() + ":" + std::to_string(warning.line) + ": " + warning.why);
    }
    if (read.unshownWarnings > 0) {
        lines.push_back(file.string() + ": " + std::to_string(read.unshownWarnings) + " more warnings not shown");
    }
    return lines;
}

}  // namespace host

#include "app/option_reading.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "host/common/settings_file.h"
#include "pc/exit.h"

namespace fs = std::filesystem;

[[noreturn]] void BadUsage(const std::string& why) {
    std::fprintf(stderr, "airbrawl: %s\nairbrawl --help lists the options\n", why.c_str());
    std::exit(pc::kExitBadInput);
}

// The settings file first, then the command line over it.
Options ReadOptions(int argc, char** argv) {
    std::vector<CommandLineOption> given;
    std::string why;
    if (!SplitCommandLine(argc, argv, given, why)) BadUsage(why);
    Options options;
    if (!ApplyCommandLine(given, options, why)) BadUsage(why);
    if (options.help || options.version) return options;
    if (options.noConfig) return options;
    fs::path file = options.config ? *options.config : host::DefaultSettingsFile();
    host::SettingsRead read = host::ReadSettingsFile(file);
    if (!read.refused.empty()) {
        // A file not read whole is never rewritten: what it holds would be lost.
        std::fprintf(stderr, "airbrawl: cannot read the settings file %s (%s)%s\n", file.c_str(), read.refused.c_str(),
                     options.headless ? "" : "; the volume and full screen will not be remembered in it");
    } else if (options.config && !read.found) {
        std::fprintf(stderr, "airbrawl: cannot read the settings file %s\n", file.c_str());
    }
    Options settled;
    std::map<std::string, const host::Setting*> good;  // each key's last accepted line
    for (const host::Setting& setting : read.settings) {
        if (ApplySetting(setting.key, setting.value, settled, why)) {
            good[setting.key] = &setting;
            continue;
        }
        auto earlier = good.find(setting.key);
        std::string stays = earlier == good.end() ? "the default is used"
                                                  : "\"" + earlier->second->value + "\" from line " +
                                                        std::to_string(earlier->second->line) + " is kept";
        host::AddSettingsWarning(read, setting.line, why + "; " + stays);
    }
    for (const std::string& line : host::SettingsWarningLines(file, read)) {
        std::fprintf(stderr, "airbrawl: %s\n", line.c_str());
    }
    // Checked again: the file's lines may break a rule of the command line's (a bot online).
    if (!ApplyCommandLine(given, settled, why)) BadUsage(file.string() + ": " + why);
    // The file the window remembers the volume and full screen in: none when it was not read whole.
    settled.config = file.empty() || !read.refused.empty() ? std::nullopt : std::optional<fs::path>(file);
    return settled;
}

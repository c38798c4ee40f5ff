#include "host/common/settings_file.h"

#include <ini.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "host/common/output_file.h"

namespace host {

namespace fs = std::filesystem;

namespace {

struct ParsedLine {
    bool setting = false;
    std::string key, value;
};

int TakeSetting(void* user, const char* /*section*/, const char* name, const char* value) {
    auto* parsed = static_cast<ParsedLine*>(user);
    *parsed = {true, name, value};
    return 1;
}

std::string_view Trimmed(std::string_view text) {
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// One line through inih: a setting, nothing (a blank or a comment), or why it is damaged.
std::optional<ParsedLine> ParseLine(const std::string& line, std::string& why) {
    std::string_view text = Trimmed(line);
    if (!text.empty() && text.front() == '[') {
        why = "sections are not used";
        return std::nullopt;
    }
    ParsedLine parsed;
    if (ini_parse_string(line.c_str(), TakeSetting, &parsed) != 0) {
        why = text.size() >= INI_MAX_LINE ? "line too long" : "not a \"key = value\" line";
        return std::nullopt;
    }
    return parsed;
}

std::vector<std::string> Lines(const fs::path& file, bool& found) {
    std::ifstream in(file, std::ios::binary);
    found = static_cast<bool>(in);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The line with its value replaced, its key, separator and inline comment kept.
std::string WithValue(const std::string& line, const std::string& value) {
    size_t separator = line.find_first_of("=:");
    size_t comment = line.find(" ;", separator);
    std::string rewritten = line.substr(0, separator + 1) + " " + value;
    if (comment != std::string::npos) rewritten += line.substr(comment);
    return rewritten;
}

// A config linked into a dotfiles folder stays a link: what it points to is what is replaced,
// or made when it is not there yet.
fs::path LinkedFile(const fs::path& file) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(file, error))) return file;
    fs::path target = fs::weakly_canonical(file, error);
    if (error) return file;
    if (!fs::is_symlink(fs::symlink_status(target, error))) return target;
    // weakly_canonical stops at a link to nothing; the link itself names the file to make.
    fs::path pointsTo = fs::read_symlink(target, error);
    return error ? file : target.parent_path() / pointsTo;
}

bool WriteAtomically(const fs::path& file, const std::string& text, std::string& why) {
    std::error_code error;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), error);
    std::string failure;
    if (WriteWholeFile(LinkedFile(file), text.data(), text.size(), OutputFile::Replace::RegularFile, failure)) {
        return true;
    }
    why = "the settings file was not updated: " + failure;
    return false;
}

}  // namespace

SettingsRead ReadSettingsFile(const fs::path& file) {
    SettingsRead read;
    std::vector<std::string> lines = Lines(file, read.found);
    for (size_t i = 0; i < lines.size(); i++) {
        std::string why;
        std::optional<ParsedLine> parsed = ParseLine(lines[i], why);
        int number = static_cast<int>(i + 1);
        if (!parsed) {
            read.warnings.push_back({number, why + "; ignored"});
        } else if (parsed->setting) {
            read.settings.push_back({number, parsed->key, parsed->value});
        }
    }
    return read;
}

bool UpdateSettingsFile(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& values,
                        std::string& why) {
    bool found = false;
    std::vector<std::string> lines = Lines(file, found);
    std::vector<bool> placed(values.size(), false);
    for (size_t i = lines.size(); i-- > 0;) {
        std::string ignored;
        std::optional<ParsedLine> parsed = ParseLine(lines[i], ignored);
        if (!parsed || !parsed->setting) continue;
        for (size_t v = 0; v < values.size(); v++) {
            if (placed[v] || values[v].first != parsed->key) continue;
            lines[i] = WithValue(lines[i], values[v].second);
            placed[v] = true;
        }
    }
    std::ostringstream text;
    for (const std::string& line : lines) text << line << '\n';
    for (size_t v = 0; v < values.size(); v++) {
        if (!placed[v]) text << values[v].first << " = " << values[v].second << '\n';
    }
    return WriteAtomically(file, text.str(), why);
}

fs::path DefaultSettingsFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) return fs::path(config) / "airbrawl" / "airbrawl.conf";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".config" / "airbrawl" / "airbrawl.conf";
    return {};
}

}  // namespace host

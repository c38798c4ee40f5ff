#include "host/common/settings_file.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Where a comment after a value starts, with the blanks before it: `;` or `#` after a blank,
// as inih takes `;` there.
size_t InlineComment(const std::string& line, size_t from) {
    for (size_t at = line.find_first_of(";#", from); at != std::string::npos; at = line.find_first_of(";#", at + 1)) {
        if (at == 0 || (line[at - 1] != ' ' && line[at - 1] != '\t')) continue;
        return line.find_last_not_of(" \t", at - 1) + 1;  // `from` is the separator, never a blank
    }
    return std::string::npos;
}

// One line through inih: a setting, nothing (a blank or a comment), or why it is damaged.
// inih is built to take only `;` after a value, so a `#` comment there is cut off first.
std::optional<ParsedLine> ParseLine(const std::string& line, std::string& why) {
    std::string_view text = Trimmed(line);
    if (!text.empty() && text.front() == '[') {
        why = "sections are not used";
        return std::nullopt;
    }
    size_t separator = line.find_first_of("=:");
    std::string uncommented =
        line.substr(0, separator == std::string::npos ? separator : InlineComment(line, separator));
    ParsedLine parsed;
    if (ini_parse_string(uncommented.c_str(), TakeSetting, &parsed) != 0) {
        why = text.size() >= INI_MAX_LINE ? "line too long" : "not a \"key = value\" line";
        return std::nullopt;
    }
    return parsed;
}

enum class Reading { Missing, Whole, Refused };

// The file's bytes: a regular file only, opened without blocking (a FIFO in its place
// is turned away at once), and never more than kMostSettingsBytes of it.
Reading ReadText(const fs::path& file, std::string& text, std::string& why) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        int failure = errno;
        struct stat there;
        // Nothing there, or a folder on the way we may not look in: no file is known to be lost.
        if (failure == ENOENT || failure == ENOTDIR || ::stat(file.c_str(), &there) != 0) return Reading::Missing;
        why = std::strerror(failure);
        return Reading::Refused;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "not a regular file";
    } else if (static_cast<uint64_t>(info.st_size) > kMostSettingsBytes) {
        why = "larger than 1 MiB, more than any settings file holds";
    }
    std::vector<char> bytes(why.empty() ? kMostSettingsBytes + 1 : 0);
    size_t total = 0;
    while (why.empty() && total < bytes.size()) {
        ssize_t got = ::read(fd, bytes.data() + total, bytes.size() - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) why = std::strerror(errno);
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    ::close(fd);
    if (why.empty() && total > kMostSettingsBytes) why = "larger than 1 MiB, more than any settings file holds";
    if (!why.empty()) return Reading::Refused;
    text.assign(bytes.data(), total);
    return Reading::Whole;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The line with its value replaced, its key, separator and inline comment kept.
std::string WithValue(const std::string& line, const std::string& value) {
    size_t separator = line.find_first_of("=:");
    size_t comment = InlineComment(line, separator);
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

// A rewrite keeps the permissions the file had (a private 0600 file stays private).
bool WriteAtomically(const fs::path& file, const std::string& text, std::string& why) {
    std::error_code error;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), error);
    fs::path target = LinkedFile(file);
    fs::file_status old = fs::status(target, error);
    OutputFile out;
    std::string failure;
    if (out.Open(target, OutputFile::Replace::RegularFile, failure)) {
        if (fs::is_regular_file(old)) out.SetPermissions(old.permissions());
        out.Write(text.data(), text.size());
        if (out.Commit(failure)) return true;
    }
    why = "the settings file was not updated: " + failure;
    return false;
}

}  // namespace

SettingsRead ReadSettingsFile(const fs::path& file) {
    SettingsRead read;
    std::string text;
    Reading reading = ReadText(file, text, read.refused);
    read.found = reading == Reading::Whole;
    std::vector<std::string> lines = Lines(text);
    for (size_t i = 0; i < lines.size(); i++) {
        std::string why;
        std::optional<ParsedLine> parsed = ParseLine(lines[i], why);
        int number = static_cast<int>(i + 1);
        if (!parsed) {
            AddSettingsWarning(read, number, why + "; ignored");
        } else if (parsed->setting) {
            read.settings.push_back({number, parsed->key, parsed->value});
        }
    }
    return read;
}

bool UpdateSettingsFile(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& values,
                        std::string& why) {
    std::string old, refused;
    if (ReadText(file, old, refused) == Reading::Refused) {
        why = "the settings file " + file.string() + " was not updated: it cannot be read (" + refused +
              "), so it is left alone";
        return false;
    }
    std::vector<std::string> lines = Lines(old);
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

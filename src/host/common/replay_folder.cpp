/*
 * Names each run's replay file by the local time it started, writes it under a free name and
 * clears out the oldest. ReplayFileName builds a name and ParseReplayName takes it apart again, so
 * the two must change together: PruneReplays passes over a name the parser refuses, and that file
 * stays. The folder is the only state, looked at anew by KeepReplay and PruneReplays.
 */
#include "host/common/replay_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/common/output_file.h"

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNamePrefix = "airbrawl-";
constexpr std::string_view kNameExtension = ".replay";
constexpr size_t kDateDigits = 8, kTimeDigits = 6;
constexpr int kReplayNameAttempts = 100;  // runs started in one second that still get names

bool Digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name of ours: the date and time it stands for, and which taker of that second it was.
struct ReplayName {
    std::string stamp;  // "20261221-104144": sorts as the time does
    uint64_t attempt = 1;
    fs::path path;
};

bool ParseReplayName(std::string_view name, ReplayName& parsed) {
    if (name.substr(0, kNamePrefix.size()) != kNamePrefix || name.size() < kNameExtension.size() ||
        name.substr(name.size() - kNameExtension.size()) != kNameExtension) {
        return false;
    }
    // The prefix has no '.', so a name that passed both tests can't have prefix and extension
    // overlap, and this length can't wrap below zero.
    std::string_view stem = name.substr(kNamePrefix.size(), name.size() - kNamePrefix.size() - kNameExtension.size());
    std::string_view date = stem.substr(0, kDateDigits);
    if (!Digits(date) || date.size() != kDateDigits || stem.size() < kDateDigits + 1 + kTimeDigits ||
        stem[kDateDigits] != '-') {
        return false;
    }
    std::string_view time = stem.substr(kDateDigits + 1, kTimeDigits);
    std::string_view rest = stem.substr(kDateDigits + 1 + kTimeDigits);
    if (!Digits(time)) return false;
    if (!rest.empty()) {
        // At most "-" and three digits without a leading zero: "-12" gives attempt 12, while "-",
        // "-012" and "-1000" are refused.
        if (rest[0] != '-' || !Digits(rest.substr(1)) || rest.size() > 4 || rest[1] == '0') return false;
        parsed.attempt = std::strtoull(std::string(rest.substr(1)).c_str(), nullptr, 10);
    }
    parsed.stamp = std::string(stem.substr(0, kDateDigits + 1 + kTimeDigits));
    return true;
}

}  // namespace

fs::path DefaultReplayFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/') return fs::path(data) / "airbrawl" / "replays";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / "airbrawl" / "replays";
    return {};
}

std::string ReplayFileName(const std::tm& started, int attempt) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &started);
    std::string name = std::string(kNamePrefix) + stamp;
    if (attempt > 1) name += "-" + std::to_string(attempt);
    return name + std::string(kNameExtension);
}

bool IsReplayFileName(std::string_view name) {
    ReplayName parsed;
    return ParseReplayName(name, parsed);
}

bool KeepReplay(const fs::path& folder, const std::string& bytes, const std::tm& started, fs::path& path,
                std::string& error) {
    std::error_code made;
    fs::create_directories(folder, made);
    if (made) {
        error = "cannot make the folder " + folder.string() + " (" + made.message() + ")";
        return false;
    }
    // Another run may take the same name between the look and the write (two windows started in one
    // second): the write never replaces, and then the next name is tried.
    auto taken = [](const fs::path& name) {
        // Looks at the name itself, not through a link, so a dangling link counts as taken; so
        // does a name that can't be looked at.
        std::error_code looked;
        return fs::symlink_status(name, looked).type() != fs::file_type::not_found;
    };
    for (int attempt = 1; attempt <= kReplayNameAttempts; attempt++) {
        path = folder / ReplayFileName(started, attempt);
        if (taken(path)) continue;
        if (WriteWholeFile(path, bytes.data(), bytes.size(), OutputFile::Replace::Nothing, error)) return true;
        // Still free after a failed write: the name was not the trouble, so no other is tried.
        if (!taken(path)) return false;
    }
    error = "no free name left in " + folder.string() + " for " + ReplayFileName(started, 1);
    return false;
}

size_t PruneReplays(const fs::path& folder, size_t kept) {
    std::vector<ReplayName> ours;
    std::error_code error;
    // Removing waits until the listing is over. An error ends the listing early, yet what was seen
    // will do: a file with `kept` newer ones among these has at least as many in the whole folder.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        ReplayName parsed;
        std::error_code looked;
        // is_regular_file follows links, so a link to a file takes the second test to be passed
        // over.
        if (!entry->is_regular_file(looked) || entry->is_symlink(looked)) continue;
        if (!ParseReplayName(entry->path().filename().string(), parsed)) continue;
        parsed.path = entry->path();
        ours.push_back(parsed);
    }
    if (ours.size() <= kept) return 0;
    // Newest first. Attempts compare as numbers, since as text "10" would sort before "2".
    std::sort(ours.begin(), ours.end(), [](const ReplayName& a, const ReplayName& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.attempt > b.attempt;
    });
    size_t removed = 0;
    for (size_t i = kept; i < ours.size(); i++) {
        std::error_code gone;
        // remove gives false for a file it could not remove, so only real removals are counted.
        removed += fs::remove(ours[i].path, gone);
    }
    return removed;
}

}  // namespace host

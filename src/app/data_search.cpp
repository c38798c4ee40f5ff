#include "app/data_search.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDataProbe = "airbrawl.000";  // a directory holding it holds the data

fs::path ExecutableDirectory() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path(".") : self.parent_path();
}

}  // namespace

// A path from outside is only ever looked at through the error_code forms: a looping link or an
// unsearchable directory is a directory without the data, never the end of the program.
DataSearch FindDataDirectory(const Options& options) {
    if (options.data) return {*options.data, "--data " + options.data->string()};
    fs::path executable = ExecutableDirectory();
    DataSearch search{".", ""};
    for (const fs::path& candidate : {fs::path("."), executable, executable / ".." / "share" / "airbrawl",
                                      executable / ".." / "share" / "games" / "airbrawl"}) {
        search.searched += (search.searched.empty() ? "" : ", ") + candidate.lexically_normal().string();
        std::error_code error;
        if (fs::is_regular_file(candidate / kDataProbe, error)) return {candidate, search.searched};
    }
    return search;
}

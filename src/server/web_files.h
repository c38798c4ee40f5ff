#pragma once
// The browser build served from one folder: a request names a file of that
// folder itself, by a plain name, or nothing is served. No path, no dot
// file, no link followed out of it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

constexpr uint64_t kMaxWebFile = 256ull << 20;  // bytes; the page's data and wasm are a few MiB

// The file a request target names in the folder: "/" is index.html, "/name" is name when name is
// letters, digits, '.', '-' and '_' not starting with a dot; the query is dropped. nullopt: none.
std::optional<std::string> WebFileName(std::string_view target);
// The Content-Type for a file name.
std::string_view ContentType(std::string_view name);

// A file opened read-only inside `folder`, never through a link: its descriptor and size; nullopt
// when it is not a regular file there or is larger than kMaxWebFile.
struct OpenWebFile {
    int fd = -1;
    uint64_t size = 0;
};
std::optional<OpenWebFile> OpenInFolder(int folderFd, const std::string& name);

}  // namespace server

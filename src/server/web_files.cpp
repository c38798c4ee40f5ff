/*
 * Turns a request target into a plain file name and opens that name relative to a folder
 * descriptor. WebFileName has to come first: its character set has no slash, and OpenInFolder does
 * not check the name itself. The caller owns the descriptor that comes back.
 */
#include "server/web_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace server {

namespace {

constexpr size_t kMaxNameLength = 64;  // no file of the page has a longer name

bool NameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

}  // namespace

std::optional<std::string> WebFileName(std::string_view target) {
    // Without a '?' find gives npos and the whole target stays; "/a.js?v=2" becomes "/a.js".
    target = target.substr(0, target.find('?'));
    if (!target.starts_with('/')) return std::nullopt;
    std::string_view name = target.substr(1);
    if (name.empty()) return "index.html";
    if (name.size() > kMaxNameLength || name.starts_with('.')) return std::nullopt;
    if (!std::all_of(name.begin(), name.end(), NameCharacter)) return std::nullopt;
    return std::string(name);
}

std::string_view ContentType(std::string_view name) {
    struct Kind {
        std::string_view extension, type;
    };
    static constexpr Kind kKinds[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".json", "application/json"},
    };
    for (const Kind& kind : kKinds) {
        if (name.ends_with(kind.extension)) return kind.type;
    }
    return "application/octet-stream";
}

std::optional<OpenWebFile> OpenInFolder(int folderFd, const std::string& name) {
    // O_NONBLOCK keeps the open from waiting on a FIFO, which the S_ISREG test then turns away.
    int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // Asked of the descriptor, not the name, so the file tested is the file served.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > kMaxWebFile) {
        close(fd);
        return std::nullopt;
    }
    return OpenWebFile{fd, static_cast<uint64_t>(info.st_size)};
}

}  // namespace server

/*
 * Builds a file under a temporary name and puts it at its real name as the last step. Open checks
 * the name and makes the temporary file, Write and WriteAt fill it, and Commit syncs, closes,
 * checks the name again and places it. The first error stays in error_: later writes then do
 * nothing and Commit reports it, so a caller may leave the results of single writes unchecked.
 * Abandon is the shared cleanup, run by Open, Commit and the destructor.
 */
#include "host/common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace host {

namespace {

constexpr const char* kTemporaryMark = ".part-XXXXXX";  // mkstemp fills in the X's
constexpr mode_t kNewFileMode = 0666;                   // as any program's new file, less the umask

// umask() tells the old mask only by setting a new one, so it is set to 0 and put straight back.
// This happens once; a later change of the process's mask is not seen.
mode_t Umask() {
    static const mode_t mask = [] {
        mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

std::string Why(const std::filesystem::path& path, const std::string& what) {
    return "cannot write " + path.string() + ": " + what;
}

// Nothing but a regular file, or nothing at all, may stand where the file goes; else why not.
bool NameIsFree(const std::filesystem::path& path, OutputFile::Replace replace, std::string& why) {
    struct stat info;
    // lstat looks at a link itself, not at its target, so a dangling link counts as something in
    // the way.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return true;
        why = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        why = "it is a directory";
    } else if (S_ISLNK(info.st_mode)) {
        why = "it is a link, which is never written through";
    } else if (!S_ISREG(info.st_mode)) {
        why = "it is not a regular file";
    } else if (replace == OutputFile::Replace::Nothing) {
        why = "it exists";
    }
    // The answer is read from `why`, which must therefore come in empty.
    return why.empty();
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::filesystem::path& path, Replace replace, std::string& error) {
    Abandon();
    path_ = path;
    replace_ = replace;
    error_.clear();
    if (path.filename().empty()) {
        error = Why(path, "it names no file");
        return false;
    }
    std::string why;
    if (!NameIsFree(path, replace, why)) {
        error = Why(path, why);
        return false;
    }
    // The temporary file lies in the target's own directory, hence on one file system with it:
    // neither rename() nor link() can cross to another.
    std::string name = path.string() + kTemporaryMark;
    // mkostemp writes the chosen name over the X's, so it needs a writable copy that ends in a
    // null.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    fd_ = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error = Why(path, errno == ENOENT ? "its directory does not exist" : std::strerror(errno));
        return false;
    }
    // From here on Abandon has a name to remove. mkostemp makes files for the owner alone, so the
    // usual mode is set next: with a umask of 022, 0666 becomes 0644.
    temporary_ = buffer.data();
    ::fchmod(fd_, kNewFileMode & ~Umask());
    return true;
}

void OutputFile::SetPermissions(std::filesystem::perms permissions) {
    if (fd_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(permissions & std::filesystem::perms::mask)) != 0) {
        Fail(std::strerror(errno));
    }
}

// Keeps the first error only, since later ones tend to follow from it; returns false so that
// callers can return the call itself.
bool OutputFile::Fail(const std::string& what) {
    if (error_.empty()) error_ = Why(path_, what);
    return false;
}

bool OutputFile::Write(const void* bytes, size_t size) {
    if (fd_ < 0 || failed()) return false;
    const char* at = static_cast<const char*>(bytes);
    // write() may take only part of the bytes, so the loop goes on from where it stopped. A result
    // of 0 counts as a failure, or the loop could spin forever.
    while (size > 0) {
        ssize_t written = ::write(fd_, at, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return Fail(written < 0 ? std::strerror(errno) : "nothing was written");
        at += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool OutputFile::WriteAt(uint64_t offset, const void* bytes, size_t size) {
    if (fd_ < 0 || failed()) return false;
    // pwrite leaves the file position alone, so a later Write still goes on where the last Write
    // ended.
    ssize_t written = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
    if (written != static_cast<ssize_t>(size)) return Fail(written < 0 ? std::strerror(errno) : "a short write");
    return true;
}

bool OutputFile::Commit(std::string& error) {
    if (fd_ < 0) Fail("it was never opened");
    // Synced before it gets its name, so that the name does not reach the disk ahead of the
    // contents. EINVAL means that this kind of file cannot be synced, which is no failure.
    if (!failed() && ::fsync(fd_) != 0 && errno != EINVAL) Fail(std::strerror(errno));
    if (fd_ >= 0 && ::close(fd_) != 0) Fail(std::strerror(errno));
    fd_ = -1;
    std::string why;
    // Checked again because the name may have been taken since Open.
    if (!failed() && !NameIsFree(path_, replace_, why)) Fail(why);
    if (!failed() && !Place()) Fail(errno == EEXIST ? "it exists" : std::strerror(errno));
    Abandon();
    if (failed()) error = error_;
    return !failed();
}

// link() never replaces anything, and leaves the temporary name to remove; rename() replaces
// only the regular file just checked.
bool OutputFile::Place() {
#ifndef __EMSCRIPTEN__
    if (replace_ == Replace::Nothing) return ::link(temporary_.c_str(), path_.c_str()) == 0;
#endif
    // A page's file system has no hard links, and nothing but the page writes to it: the name
    // just found free stays free, and rename() replaces nothing.
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) return false;
    temporary_.clear();
    return true;
}

void OutputFile::Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool WriteWholeFile(const std::filesystem::path& path, const void* bytes, size_t size, OutputFile::Replace replace,
                    std::string& error) {
    OutputFile file;
    if (!file.Open(path, replace, error)) return false;
    // The result can be dropped: Commit fails if this did.
    file.Write(bytes, size);
    return file.Commit(error);
}

bool CanWriteFile(const std::filesystem::path& path, OutputFile::Replace replace, std::string& why) {
    if (path.filename().empty()) {
        why = "it names no file";
        return false;
    }
    if (!NameIsFree(path, replace, why)) return false;
    return CanWriteInto(path.has_parent_path() ? path.parent_path() : ".", why);
}

bool CanWriteInto(const std::filesystem::path& directory, std::string& error) {
    struct stat info;
    if (::stat(directory.c_str(), &info) != 0) {
        error = directory.string() + ": " + (errno == ENOENT ? "no such directory" : std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = directory.string() + ": not a directory";
        return false;
    }
    // Making a file in a directory takes both write and search permission on it.
    if (::access(directory.c_str(), W_OK | X_OK) != 0) {
        error = directory.string() + ": cannot write there (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

}  // namespace host

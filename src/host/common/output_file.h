#pragma once
// A file the program writes (a capture, a screenshot, the WAV, the recording):
// written under a temporary name beside its own and renamed into place only
// when complete, so that nobody ever reads it half-written. The temporary file
// is created new (O_EXCL: never a link), and the name it takes is never a
// link or anything but a regular file: a link in the way is never written
// through.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace host {

class OutputFile {
public:
    enum class Replace {
        RegularFile,  // a regular file of that name is replaced
        Nothing,      // the name must be free: a dangling link takes it too
    };

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // a file never committed is removed

    // Makes the temporary file; false, with `error` saying why, when the name cannot be written.
    bool Open(const std::filesystem::path& path, Replace replace, std::string& error);
    // Gives the file-to-be these permissions instead of a new file's (a rewrite keeps the old one's).
    void SetPermissions(std::filesystem::perms permissions);
    // False, with error() saying why, once any write has failed.
    bool Write(const void* bytes, size_t size);
    bool WriteAt(uint64_t offset, const void* bytes, size_t size);
    // Closes the file and gives it its name; false, with `error` set, when that fails (the file is removed).
    bool Commit(std::string& error);
    // Removes the temporary file: a failed write leaves nothing behind.
    void Abandon();

    bool open() const { return fd_ >= 0; }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }

private:
    bool Fail(const std::string& what);
    bool Place();

    std::filesystem::path path_;
    std::filesystem::path temporary_;
    Replace replace_ = Replace::RegularFile;
    int fd_ = -1;
    std::string error_;
};

// A whole file at once, through an OutputFile.
bool WriteWholeFile(const std::filesystem::path& path, const void* bytes, size_t size, OutputFile::Replace replace,
                    std::string& error);

// Whether Open could make `path` now, found without touching it (a check at start for a
// file written at exit); else `why` says what stands in the way.
bool CanWriteFile(const std::filesystem::path& path, OutputFile::Replace replace, std::string& why);

// Whether `directory` exists and files may be made in it; else `error` says why.
bool CanWriteInto(const std::filesystem::path& directory, std::string& error);

}  // namespace host

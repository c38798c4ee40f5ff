#pragma once
// The files a run reads and writes, checked before the first frame: an output
// (--record, --wav, --stats) may be one file with no other output, capture or
// the script being read, or one would overwrite the other.
#include <filesystem>
#include <string>
#include <vector>

#include "host/common/script.h"

namespace host {

struct RunFile {
    enum class Kind {
        Input,    // read during the run (the script)
        Output,   // written once (--record, --wav, --stats)
        Capture,  // a script's capture or screenshot: a later one of a name replaces an earlier, as asked
    };
    std::string what;  // how the player named it: "--record r.txt", "capture menu (script line 3)"
    std::filesystem::path path;
    Kind kind = Kind::Output;
};

// Every file a script's capture and screenshot lines may write in `captureDirectory`.
std::vector<RunFile> ScriptOutputs(const Script& script, const std::filesystem::path& captureDirectory);

// "A and B are one file" for the first two files that would overwrite each other; empty when none do.
std::string FilesInEachOthersWay(const std::vector<RunFile>& files);

}  // namespace host

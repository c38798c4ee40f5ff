#include "host/common/output_paths.h"

#include <algorithm>

#include "host/common/capture.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// One spelling for one file: absolute, links resolved as far as they exist.
fs::path Identity(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) return path.lexically_normal();
    fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

// Only an output (--record, --wav, --stats) is sure to be written whole. Two inputs are read,
// never written; two captures of one name are the script's own choice; and a capture may share
// the script's name: "capture duel" beside duel.txt writes duel.png in a duel, the text only in
// a text mode, which a run cannot know at start.
bool MayShare(const RunFile& a, const RunFile& b) {
    return a.kind != RunFile::Kind::Output && b.kind != RunFile::Kind::Output;
}

}  // namespace

std::vector<RunFile> ScriptOutputs(const Script& script, const fs::path& captureDirectory) {
    std::vector<RunFile> files;
    for (const ScriptEvent& event : script.events) {
        std::string where = " (script line " + std::to_string(event.line) + ")";
        if (event.kind == ScriptEvent::Kind::Capture) {
            // A capture is a picture in mode 13h and text in the text modes: either may be written.
            for (const char* extension : {".png", ".txt"}) {
                files.push_back({"capture " + event.name + where, captureDirectory / (event.name + extension),
                                 RunFile::Kind::Capture});
            }
        } else if (event.kind == ScriptEvent::Kind::Screenshot) {
            files.push_back({"screenshot " + event.name + where, captureDirectory / ScreenshotFileName(event.name),
                             RunFile::Kind::Capture});
        }
    }
    return files;
}

// Each file against the few that are not captures: a script's thousands of captures stay cheap.
std::string FilesInEachOthersWay(const std::vector<RunFile>& files) {
    std::vector<fs::path> identities;
    for (const RunFile& file : files) identities.push_back(Identity(file.path));
    for (size_t i = 0; i < files.size(); i++) {
        if (files[i].kind == RunFile::Kind::Capture) continue;
        for (size_t j = 0; j < files.size(); j++) {
            if (j == i || identities[i] != identities[j] || MayShare(files[i], files[j])) continue;
            const RunFile& first = files[std::min(i, j)];
            const RunFile& second = files[std::max(i, j)];
            return first.what + " and " + second.what + " are one file";
        }
    }
    return {};
}

}  // namespace host

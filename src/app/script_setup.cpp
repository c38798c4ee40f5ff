/*
 * Builds the one script a run plays and gathers the files it reads and writes to compare them. A
 * script file is parsed, its pad changes are moved into a separate list, and both are checked
 * against the options. The sound answer is then merged in, which can create a script where no file
 * was given. The clash check takes that finished script, because its captures count as outputs
 * too.
 */
#include "app/script_setup.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/input_files.h"
#include "host/common/output_paths.h"

namespace fs = std::filesystem;

namespace {

host::Script LoadScript(const fs::path& path) {
    std::string why;
    std::optional<host::Script> script = host::ParseScript(ReadInputFile(path, "script"), why);
    // As with replays, BadInputFile must not return, or the dereference below would read an empty
    // optional.
    if (!script) BadInputFile(path, why);
    return *script;
}

// Lines only some runs can play: a controller needs a window, a step a replay to step through.
void CheckScriptFitsRun(const Options& options, const host::Script& script,
                        const std::vector<host::ScriptEvent>& padChanges) {
    // The pad changes are no longer among the script's events by now, so they are checked through
    // their own list. The first one's line is reported.
    if (options.headless && !padChanges.empty()) {
        BadInputFile(*options.script, "line " + std::to_string(padChanges.front().line) +
                                          ": pad plugs in a controller, and only a window has controllers");
    }
    if (options.replay) return;
    for (const host::ScriptEvent& event : script.events) {
        if (event.kind != host::ScriptEvent::Kind::ReplayStep) continue;
        BadInputFile(*options.script, "line " + std::to_string(event.line) +
                                          ": replay steps through a --replay playback, and there is none");
    }
}

// --sound: the answer typed into the dialog at its first frames, as a script's `type` would.
void TypeSoundAnswer(const std::string& answer, std::optional<host::Script>& script) {
    std::string lower;
    // Holds for capital letters only: 'Y' is 89 - 65 + 97 = 121, which is 'y'.
    for (char c : answer) lower += static_cast<char>(c - 'A' + 'a');
    std::string error;
    std::optional<host::Script> typed = host::ParseScript("1 type " + lower + "\n", error);
    if (!script) script.emplace();
    // Putting the typed events in front and sorting stably lets them go first within a shared
    // frame. With a typed event at frame 1 and script events at frames 1 and 5, the order is
    // typed, script's 1, script's 5.
    script->events.insert(script->events.begin(), typed->events.begin(), typed->events.end());
    std::stable_sort(script->events.begin(), script->events.end(),
                     [](const host::ScriptEvent& a, const host::ScriptEvent& b) { return a.frame < b.frame; });
}

}  // namespace

std::optional<host::Script> ScriptOfRun(const Options& options, std::vector<host::ScriptEvent>& padChanges) {
    std::optional<host::Script> script;
    if (options.script) {
        script = LoadScript(*options.script);
        // Must come before the check, which reads `padChanges`. Without a script file the caller's
        // list is left as it was.
        padChanges = host::TakePadChanges(*script);
        CheckScriptFitsRun(options, *script, padChanges);
    }
    if (!options.soundAnswer.empty()) TypeSoundAnswer(options.soundAnswer, script);
    return script;
}

std::string FilesInEachOthersWay(const Options& options, const std::optional<host::Script>& script) {
    using Kind = host::RunFile::Kind;
    std::vector<host::RunFile> files;
    // The script is the only input listed; the rest are outputs. Each label built here joins
    // option and path, so that a clash can be named in the user's own terms.
    if (options.script) files.push_back({"--script " + options.script->string(), *options.script, Kind::Input});
    for (const auto& [name, path] : {std::pair{"--record", options.record}, std::pair{"--wav", options.wav},
                                     std::pair{"--stats", options.stats}}) {
        if (path) files.push_back({std::string(name) + " " + path->string(), *path, Kind::Output});
    }
    if (script) {
        std::vector<host::RunFile> captures = host::ScriptOutputs(*script, options.captureDirectory);
        files.insert(files.end(), captures.begin(), captures.end());
    }
    return host::FilesInEachOthersWay(files);
}

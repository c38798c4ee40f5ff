// airbrawl-mkdata --assets DIR [--out DIR --rom-font FILE] [--preview FILE.png]
// Compiles the game's data files airbrawl.000 .. airbrawl.006 from the text
// sources in assets/, and the emulated PC's ROM font as a C++ fragment; or
// draws every battlefield on one preview sheet. Either way every check runs.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "mkdata.h"
#include "preview.h"
#include "source.h"

namespace {

const char* const kUsage = "usage: airbrawl-mkdata --assets DIR [--out DIR --rom-font FILE] [--preview FILE.png]\n";

struct Arguments {
    const char* assets = nullptr;
    const char* out = nullptr;
    const char* romFont = nullptr;
    const char* preview = nullptr;
};

bool ReadArguments(int argc, char** argv, Arguments& args) {
    if (argc % 2 == 0) return false;
    for (int i = 1; i < argc; i += 2) {
        const char** slot = nullptr;
        if (!std::strcmp(argv[i], "--assets")) {
            slot = &args.assets;
        } else if (!std::strcmp(argv[i], "--out")) {
            slot = &args.out;
        } else if (!std::strcmp(argv[i], "--rom-font")) {
            slot = &args.romFont;
        } else if (!std::strcmp(argv[i], "--preview")) {
            slot = &args.preview;
        }
        if (!slot || *slot) return false;
        *slot = argv[i + 1];
    }
    bool dataFiles = args.out && args.romFont;
    bool halfOfThem = !args.out != !args.romFont;
    return args.assets && !halfOfThem && (dataFiles || args.preview);
}

bool WriteOutputs(const mkdata::DataFiles& files, const Arguments& args, std::string& error) {
    if (args.out && !mkdata::WriteAll(files, args.out, args.romFont, error)) return false;
    return !args.preview || mkdata::WritePreview(files, args.preview, error);
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!ReadArguments(argc, argv, args)) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    try {
        mkdata::DataFiles files = mkdata::CompileAll(args.assets);
        std::string error;
        if (!WriteOutputs(files, args, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception& fault) {
        std::fprintf(stderr, "%s\n", fault.what());
        return 1;
    }
    return 0;
}

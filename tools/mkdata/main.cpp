// airbrawl-mkdata --assets DIR --out DIR --rom-font FILE
// Compiles the game's data files airbrawl.000 .. airbrawl.006 from the text
// sources in assets/, and the emulated PC's ROM font as a C++ fragment.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "mkdata.h"
#include "source.h"

struct Arguments {
    const char* assets = nullptr;
    const char* out = nullptr;
    const char* romFont = nullptr;
};

static bool ReadArguments(int argc, char** argv, Arguments& args) {
    if (argc != 7) return false;
    for (int i = 1; i < argc; i += 2) {
        if (!std::strcmp(argv[i], "--assets")) {
            args.assets = argv[i + 1];
        } else if (!std::strcmp(argv[i], "--out")) {
            args.out = argv[i + 1];
        } else if (!std::strcmp(argv[i], "--rom-font")) {
            args.romFont = argv[i + 1];
        } else {
            return false;
        }
    }
    return args.assets && args.out && args.romFont;
}

int main(int argc, char** argv) {
    Arguments args;
    if (!ReadArguments(argc, argv, args)) {
        std::fprintf(stderr, "usage: airbrawl-mkdata --assets DIR --out DIR --rom-font FILE\n");
        return 1;
    }
    try {
        mkdata::DataFiles files = mkdata::CompileAll(args.assets);
        std::string error;
        if (!mkdata::WriteAll(files, args.out, args.romFont, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception& fault) {
        std::fprintf(stderr, "%s\n", fault.what());
        return 1;
    }
    return 0;
}

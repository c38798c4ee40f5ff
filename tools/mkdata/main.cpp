// airbrawl-mkdata --assets DIR --out DIR --rom-font FILE
// Compiles the game's data files airbrawl.000 .. airbrawl.006 from the text
// sources in assets/, and the emulated PC's ROM font as a C++ fragment.
#include <cstdio>
#include <cstring>
#include <string>

#include "mkdata.h"
#include "source.h"

static void PrintUsage()
{
    std::fprintf(stderr, "usage: airbrawl-mkdata --assets DIR --out DIR --rom-font FILE\n");
}

int main(int argc, char** argv)
{
    const char* assets = nullptr;
    const char* out = nullptr;
    const char* romFont = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--assets"))
            assets = argv[i + 1];
        else if (!std::strcmp(argv[i], "--out"))
            out = argv[i + 1];
        else if (!std::strcmp(argv[i], "--rom-font"))
            romFont = argv[i + 1];
        else
            assets = out = romFont = nullptr, i = argc;
    }
    if (argc != 7 || !assets || !out || !romFont) {
        PrintUsage();
        return 1;
    }
    try {
        mkdata::DataFiles files = mkdata::CompileAll(assets);
        std::string error;
        if (!mkdata::WriteAll(files, out, romFont, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    } catch (const mkdata::Fault& fault) {
        std::fprintf(stderr, "%s\n", fault.what());
        return 1;
    }
    return 0;
}

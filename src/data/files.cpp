#include "data/files.h"

#include <string>

#include "pc/dos.h"
#include "pc/exit.h"

uint8_t SpriteSheet[kSpriteSheetBytes];
PanelAndTitle PanelAndTitleImages;
uint8_t Font[kFontBytes];
uint8_t BattlefieldSet[kBattlefieldSetBytes];

namespace {

struct DataFile {
    const char* name;
    uint8_t* buffer;  // null: the caller's palette
    long size;
    const char* message;  // code page 437: 99h is Ö, 94h is ö
    uint8_t exitCode;
};

const DataFile kDataFiles[] = {
    {kSpriteFileName, SpriteSheet, kSpriteSheetBytes, "\x99\x94y\x94y\x94y\x94y\x94!", pc::kExitFirstDataFile},
    {"airbrawl.001", PanelAndTitleImages.PanelImage, kPanelBytes + kTitleBytes, "\x99\x94y\x94y\x94y\x94y\x94! \x99y!",
     pc::kExitFirstDataFile + 1},
    {"airbrawl.002", nullptr, kPaletteBytes, "\x99\x94y\x94y\x94y\x94y\x94! \x99y! \x99y!", pc::kExitFirstDataFile + 2},
    {kFontFileName, Font, kFontBytes, "\x99\x94y\x94y\x94y\x94y\x94! \x99y! \x99y! \x99y!", pc::kExitFirstDataFile + 3},
    {"airbrawl.004", BattlefieldSet, kBattlefieldSetBytes, "\x99\x94y\x94y\x94y\x94y\x94! \x99y! \x99y! \x99y! \x99y!",
     pc::kExitFirstDataFile + 4},
};

}  // namespace

// The file is opened for reading only, so that a read-only copy loads.
bool LoadDataFile(std::string_view name, uint8_t* buffer, long bufferSize) {
    int handle = pc::dos::OpenFile(name);
    if (handle < 0) return false;
    long size = pc::dos::FileSize(handle);
    if (size < 0) return false;
    long wanted = size < bufferSize ? size : bufferSize;
    if (pc::dos::ReadFile(handle, buffer, wanted) != wanted) return false;
    return pc::dos::CloseFile(handle);
}

void FailWithMessage(std::string_view message, uint8_t exitCode) {
    pc::dos::WriteConsole(std::string(message) + "\r\n");
    pc::dos::Exit(exitCode);
}

void LoadDataFiles(uint8_t* palette) {
    for (const DataFile& file : kDataFiles) {
        uint8_t* buffer = file.buffer ? file.buffer : palette;
        if (!LoadDataFile(file.name, buffer, file.size)) FailWithMessage(file.message, file.exitCode);
    }
}

// Sizes from a directory search, so that no file is opened before its turn to load.
void CheckDataFileSizes() {
    for (const DataFile& file : kDataFiles) {
        long size = pc::dos::FindFileSize(file.name);
        if (size < 0) continue;  // the loader reports a missing file
        if (size != file.size) {
            pc::dos::WriteStandardError(std::string("airbrawl: warning: ") + file.name + " has " +
                                        std::to_string(size) + " bytes, not " + std::to_string(file.size) + "\n");
        }
    }
}

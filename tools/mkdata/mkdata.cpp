/*
 * Runs the compilers over the sources, keeps their results in memory and then writes them to disk.
 * CompileAll fills a DataFiles, and a bad source leaves it by exception before a file is written.
 * WriteAll takes the filled DataFiles and reports trouble through its return value and `error`
 * instead.
 */
#include "mkdata.h"

#include <fstream>
#include <system_error>

#include "battlefields.h"
#include "font.h"
#include "music.h"
#include "palette.h"
#include "pictures.h"
#include "romfont.h"
#include "source.h"
#include "sprites.h"

namespace mkdata {

// CompileModule reports faults by return value; this turns them into the exception that CompileAll
// promises.
static std::vector<uint8_t> CompileMusic(const std::filesystem::path& score) {
    std::vector<uint8_t> mod;
    std::string error;
    if (!CompileModule(score, mod, error)) throw Fault(error);
    return mod;
}

DataFiles CompileAll(const std::filesystem::path& assets) {
    DataFiles files;
    files.bytes[kSpriteFile] = CompileSprites(assets / "sprites");
    files.bytes[kPicturesFile] = CompilePictures(assets / "panel.txt", assets / "title.txt");
    files.bytes[kPaletteFile] = CompilePalette(assets / "palette.txt");
    files.bytes[kFontFile] = CompileFont(assets / "font.txt");
    // Needs the finished sprite sheet, so the sprites must be compiled before this. The ROM font
    // below depends on the font bytes in the same way.
    files.bytes[kBattlefieldsFile] = CompileBattlefields(assets / "battlefields.txt", files.bytes[kSpriteFile]);
    files.bytes[kTitleMusicFile] = CompileMusic(assets / "music" / "title.txt");
    files.bytes[kDuelMusicFile] = CompileMusic(assets / "music" / "duel.txt");
    files.romFont = RomFontFragment(files.bytes[kFontFile]);
    return files;
}

std::string DataFileName(int n) { return "airbrawl.00" + std::to_string(n); }

static bool WriteFile(const std::filesystem::path& path, const char* data, size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data, static_cast<std::streamsize>(size));
    // Closing flushes what is still buffered, so fail() must be asked afterwards or a late write
    // error goes unseen.
    file.close();
    return !file.fail();
}

struct PendingFile {
    std::filesystem::path temporary;
    std::filesystem::path final;
};

// Errors are ignored because some of these files may be gone or were never created, and the caller
// already has its message.
static void RemoveTemporaries(const std::vector<PendingFile>& pending) {
    std::error_code ignored;
    for (const PendingFile& file : pending) std::filesystem::remove(file.temporary, ignored);
}

bool WriteAll(const DataFiles& files, const std::filesystem::path& outDir, const std::filesystem::path& romFontPath,
              std::string& error) {
    std::vector<PendingFile> pending;
    for (int n = 0; n < kDataFileCount; n++) {
        std::filesystem::path final = outDir / DataFileName(n);
        // Listed before it is written, so that a half-written temporary is removed too. It sits
        // beside its final name, which keeps the rename within one directory.
        pending.push_back({final.string() + ".tmp", final});
        const std::vector<uint8_t>& bytes = files.bytes[n];
        if (!WriteFile(pending.back().temporary, reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
            error = pending.back().temporary.string() + ": cannot write";
            RemoveTemporaries(pending);
            return false;
        }
    }
    pending.push_back({romFontPath.string() + ".tmp", romFontPath});
    if (!WriteFile(pending.back().temporary, files.romFont.data(), files.romFont.size())) {
        error = pending.back().temporary.string() + ": cannot write";
        RemoveTemporaries(pending);
        return false;
    }
    for (const PendingFile& file : pending) {
        std::error_code failure;
        std::filesystem::rename(file.temporary, file.final, failure);
        if (failure) {
            error = file.final.string() + ": cannot write (" + failure.message() + ")";
            RemoveTemporaries(pending);
            return false;
        }
    }
    return true;
}

}  // namespace mkdata

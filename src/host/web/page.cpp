#include "host/web/page.h"

#include <emscripten.h>
#include <sys/stat.h>

namespace {
// Emscripten's file system starts with a umask of 0777, under which a file the program
// writes (F12's screenshot) could not be read back to hand over: a page takes the usual 022.
const mode_t kStartingUmask = ::umask(022);
}  // namespace

// The page (index.html) defines Module.page; without it, as under a bare test page, nothing happens.
EM_JS(void, CallPageFullscreen, (), {
    if (Module.page) Module.page.toggleFullscreen();
});

EM_JS(void, CallPageDownload, (const char* path), {
    const name = UTF8ToString(path);
    if (Module.page) Module.page.offerDownload(name.split("/").pop(), FS.readFile(name));
});

namespace host::page {

void ToggleFullscreen() { CallPageFullscreen(); }

void OfferDownload(const char* path) { CallPageDownload(path); }

}  // namespace host::page

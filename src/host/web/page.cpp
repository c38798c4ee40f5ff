#include "host/web/page.h"

#include <emscripten.h>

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

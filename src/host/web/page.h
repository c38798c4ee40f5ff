#pragma once
// What the page around the canvas does for the window host in a browser.
namespace host::page {

// The page's own full screen: the canvas, scaled by the page, fills the screen.
void ToggleFullscreen();
// Hands a file the program wrote to the browser, which saves it as a download.
void OfferDownload(const char* path);

}  // namespace host::page

#include "duel/duel_loop.h"

#include "input/keys.h"
#include "screen/vga_services.h"

// Until the duel's rules land, the battlefield stands until Escape.
void RunDuel() {
    do {
        WaitRetrace();
    } while (!KeyHeld(kScanEscape));
}
void ExplodeChopper(uint8_t) {}
void ResolveHits() {}

#include "app/run_end.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

// Hands the code back unchanged, after forcing the exit first under Emscripten.
int Ended(int code) {
#ifdef __EMSCRIPTEN__
    emscripten_force_exit(code);
#endif
    return code;
}

// libFuzzer target: start-up and a duel on arbitrary data files.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunStartupInput(data, size);
    return 0;
}

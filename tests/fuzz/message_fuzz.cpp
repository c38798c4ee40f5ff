// libFuzzer target: the reader of the messages of an online game.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunMessageInput(data, size);
    return 0;
}

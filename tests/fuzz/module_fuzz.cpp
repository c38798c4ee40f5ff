// libFuzzer target: the module player on an arbitrary module file.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunModuleInput(data, size);
    return 0;
}

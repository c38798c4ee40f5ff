// libFuzzer target: the script parser.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunScriptInput(data, size);
    return 0;
}

#pragma once
// Turns an instrument's settings into 8-bit signed PCM ready for a module.
#include <cstdint>
#include <string>
#include <vector>

#include "score.h"

namespace mkdata::music {

struct Sample {
    std::vector<int8_t> data;  // even length
    int loopStart = 0;         // in bytes, even
    int loopLength = 2;        // in bytes, even; 2 with loopStart 0 marks a one-shot
};

// Period the machine's sound chip uses for note 0..35 (C-1 .. B-3).
int NotePeriod(int note);

// Rate in Hz at which a sample plays when struck with `note`.
double NoteRate(int note);

// Synthesises `in`; `seed` starts its noise so the result never changes.
bool SynthesiseSample(const Instrument& in, uint32_t seed, Sample& sample, std::string& why);

}  // namespace mkdata::music

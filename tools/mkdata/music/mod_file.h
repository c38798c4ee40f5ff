#pragma once
// Lays out a 4-channel "M.K." module: header, order table, patterns, samples.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "score.h"
#include "synth.h"

namespace mkdata::music {

// Builds the module bytes; `samples[i]` belongs to instrument slot i (empty data when unused).
// Fails when the first row played has no room for the speed and tempo commands.
bool WriteModule(const Score& score, const std::array<Sample, kMaxInstruments>& samples, std::vector<uint8_t>& mod,
                 std::string& why);

}  // namespace mkdata::music

// CompileModule: score text in, module bytes out.
#include <fstream>
#include <sstream>

#include "../music.h"
#include "mod_file.h"
#include "score.h"
#include "synth.h"

namespace mkdata {

// Reads the whole score, parses it, synthesises a sample for each defined instrument and lays out
// the module. `mod` is changed only when all of this succeeds.
bool CompileModule(const std::filesystem::path& score, std::vector<uint8_t>& mod, std::string& error) {
    std::string file = score.string();
    std::ifstream in(score, std::ios::binary);
    if (!in) {
        error = file + ":0: cannot read the score";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();

    music::Score parsed;
    if (!music::ParseScore(text.str(), file, parsed, error)) return false;

    // Slots without an instrument keep empty sample data, as WriteModule expects.
    std::array<music::Sample, music::kMaxInstruments> samples{};
    for (int i = 0; i < music::kMaxInstruments; i++) {
        const auto& instrument = parsed.instruments[i];
        if (!instrument) continue;
        std::string why;
        // The multiplier is odd, so the wrapped 32-bit product is nonzero and different for each
        // slot.
        if (!music::SynthesiseSample(*instrument, static_cast<uint32_t>(i + 1) * 2654435761u, samples[i], why)) {
            error = file + ":" + std::to_string(instrument->line) + ": instrument " + instrument->name + ": " + why;
            return false;
        }
    }

    std::string why;
    if (!music::WriteModule(parsed, samples, mod, why)) {
        // WriteModule fails only over the first row played, so the order line is named.
        error = file + ":" + std::to_string(parsed.orderLine) + ": " + why;
        return false;
    }
    return true;
}

}  // namespace mkdata

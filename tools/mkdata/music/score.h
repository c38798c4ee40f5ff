#pragma once
// A module score as read from its text: instruments to synthesise, tracks of
// one channel each, patterns that stack four tracks, and the order they play in.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mkdata::music {

constexpr int kChannels = 4;         // an "M.K." module has four voices
constexpr int kRowsPerPattern = 64;  // rows in every pattern
constexpr int kMaxInstruments = 31;  // sample slots in the module header
constexpr int kMaxOrders = 128;      // entries in the order table
constexpr int kNotes = 36;           // C-1 .. B-3, the three octaves a module can hold
constexpr int kNoNote = -1;          // a row that starts no note

enum class Wave { Square, Saw, Triangle, Sine, Noise };

// How one sample is synthesised. Times in milliseconds, pitches in Hz at the
// rate the sample plays at when struck with `baseNote`.
struct Instrument {
    int line = 0;  // where the definition starts, for errors found later
    std::string name;
    Wave wave = Wave::Square;
    int dutyPercent = 50;    // high part of a square wave
    int baseNote = 12;       // note that plays the sample back at its own rate (C-2)
    int cycle = 0;           // samples per wave period for a held tone; 0 when pitched in Hz
    double freqFrom = 0;     // pitch in Hz of a swept sound at its start...
    double freqTo = 0;       // ...and at the end of the sweep
    double sweepMs = 0;      // how long the sweep takes
    int noisePercent = 0;    // share of white noise mixed into the wave
    int detune = 0;          // second voice gains one period every `detune` periods
    double attackMs = 0;     // rise from silence to full level
    double decayMs = 0;      // fall from full level to the sustain level
    int sustainPercent = 0;  // held level; 0 makes a one-shot sample
    int loopCycles = 0;      // periods in the held loop; 0 picks the shortest
    double lowpassFrom = 0;  // low-pass cutoff at the start, 0 for none...
    double lowpassTo = 0;    // ...swept to this by the end of the decay
    double highpass = 0;     // high-pass cutoff, 0 for none
    int resonance = 0;       // filter peak, 0..100
    int volume = 64;         // default playback volume, 0..64
};

// One row of one channel, in module terms.
struct Cell {
    int note = kNoNote;  // 0 = C-1 .. 35 = B-3
    int instrument = 0;  // 1..31 with a note, 0 without
    int effect = 0;      // effect command 0x0..0xF
    int param = 0;       // its parameter byte
    bool HasEffect() const { return effect != 0 || param != 0; }
};

using Rows = std::array<Cell, kRowsPerPattern>;

struct Track {
    std::string name;
    int line = 0;
    Rows rows;
};

// A channel of a pattern: a track, moved up or down by some semitones.
struct Voice {
    int track = -1;  // index into Score::tracks, -1 for a silent channel
    int transpose = 0;
};

struct Pattern {
    std::string name;
    int line = 0;
    std::array<Voice, kChannels> voices;
};

struct Score {
    std::string title;
    int speed = 6;    // ticks per row
    int tempo = 125;  // beats per minute in the tracker sense: 125 makes a 50 Hz tick
    std::array<std::optional<Instrument>, kMaxInstruments> instruments;  // slot i is sample i+1
    std::vector<Track> tracks;
    std::vector<Pattern> patterns;
    std::vector<int> order;  // indices into patterns
    int orderLine = 0;
};

// Reads score text. `file` names it in errors, which read "file:line: reason".
bool ParseScore(const std::string& text, const std::string& file, Score& score, std::string& error);

// "C-2" -> 12; returns kNoNote for anything that is not a note name.
int ParseNoteName(const std::string& name);

}  // namespace mkdata::music

// Sample synthesis: oscillator, noise, filter, envelope, then 8-bit quantising.
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace mkdata::music {
namespace {

constexpr double kPaulaClock = 7093789.2;   // PAL master clock the period divides
constexpr double kMiddleCRate = 8287.1369;  // playback rate of C-2 (period 428)
constexpr int kMaxSampleBytes = 65535 * 2;  // a sample length is stored in 16-bit words
constexpr double kPi = 3.14159265358979323846;
constexpr double kPlainQ = 0.7071;     // filter Q with no resonant peak
constexpr double kMaxResonantQ = 8.0;  // filter Q at resonance 100
constexpr double kSettleMs = 25;       // held tone after the decay before its loop, for the filter to ring out

double Oscillator(Wave wave, double phase, double duty) {
    switch (wave) {
        case Wave::Square:
            return phase < duty ? 1.0 : -1.0;
        case Wave::Saw:
            return 2.0 * phase - 1.0;
        case Wave::Triangle:
            return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
        case Wave::Sine:
            return std::sin(2.0 * kPi * phase);
        case Wave::Noise:
            return 0.0;
    }
    return 0.0;
}

// White noise from a fixed linear congruential generator, in [-1, 1).
double NextNoise(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int32_t>(state) / 2147483648.0;
}

// Two-pole state-variable filter in trapezoidal form: stable at any cutoff.
struct StateVariableFilter {
    double ic1 = 0, ic2 = 0;
    double low = 0, high = 0;
    void Run(double in, double cutoff, double rate, double q) {
        double g = std::tan(kPi * std::min(cutoff, rate * 0.49) / rate);
        double k = 1.0 / q;
        double a1 = 1.0 / (1.0 + g * (g + k)), a2 = g * a1, a3 = g * a2;
        double v3 = in - ic2;
        double v1 = a1 * ic1 + a2 * v3;
        double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        low = v2;
        high = in - k * v1 - v2;
    }
};

// Level at sample `i`: linear attack, curved fall to the sustain level, then held.
double Envelope(const Instrument& in, int i, int attack, int decay) {
    double sustain = in.sustainPercent / 100.0;
    if (i < attack) return static_cast<double>(i) / attack;
    if (i < attack + decay) {
        double left = 1.0 - static_cast<double>(i - attack) / decay;
        return sustain + (1.0 - sustain) * left * left;
    }
    return sustain;
}

// Phase of the main voice at sample `i`, kept exact for held tones so loops join.
struct Phases {
    double main = 0, second = 0;
};

Phases PhaseAt(const Instrument& in, int i, double rate, double& sweptPhase) {
    Phases p;
    if (in.cycle > 0) {
        p.main = static_cast<double>(i % in.cycle) / in.cycle;
        if (in.detune > 0) {
            long span = static_cast<long>(in.detune) * in.cycle;
            p.second = static_cast<double>((static_cast<long>(i) * (in.detune + 1)) % span) / span;
        }
        return p;
    }
    double t = in.sweepMs > 0 ? std::min(1.0, i * 1000.0 / (rate * in.sweepMs)) : 1.0;
    double freq = in.freqFrom * std::pow(in.freqTo / in.freqFrom, t);
    p.main = sweptPhase;
    sweptPhase += freq / rate;
    sweptPhase -= std::floor(sweptPhase);
    return p;
}

std::vector<double> Render(const Instrument& in, int length, int shaped, double rate, uint32_t seed) {
    int attack = static_cast<int>(std::lround(in.attackMs * rate / 1000.0));
    int decay = shaped - attack;
    double duty = in.dutyPercent / 100.0;
    double noise = in.wave == Wave::Noise ? 1.0 : in.noisePercent / 100.0;
    double q = kPlainQ + (kMaxResonantQ - kPlainQ) * in.resonance / 100.0;
    StateVariableFilter lowpass, highpass;
    double sweptPhase = 0;
    std::vector<double> out(length);
    for (int i = 0; i < length; i++) {
        Phases p = PhaseAt(in, i, rate, sweptPhase);
        double v = Oscillator(in.wave, p.main, duty);
        if (in.detune > 0) v = 0.5 * (v + Oscillator(in.wave, p.second, duty));
        v = v * (1.0 - noise) + NextNoise(seed) * noise;
        if (in.lowpassFrom > 0) {
            double t = shaped > 0 ? std::min(1.0, static_cast<double>(i) / shaped) : 1.0;
            lowpass.Run(v, in.lowpassFrom * std::pow(in.lowpassTo / in.lowpassFrom, t), rate, q);
            v = lowpass.low;
        }
        if (in.highpass > 0) {
            highpass.Run(v, in.highpass, rate, kPlainQ);
            v = highpass.high;
        }
        out[i] = v * Envelope(in, i, attack, decay);
    }
    return out;
}

}  // namespace

int NotePeriod(int note) {
    double rate = kMiddleCRate * std::pow(2.0, (note - 12) / 12.0);
    return static_cast<int>(std::lround(kPaulaClock / (2.0 * rate)));
}

double NoteRate(int note) { return kPaulaClock / (2.0 * NotePeriod(note)); }

bool SynthesiseSample(const Instrument& in, uint32_t seed, Sample& sample, std::string& why) {
    double rate = NoteRate(in.baseNote);
    int shaped = static_cast<int>(std::lround((in.attackMs + in.decayMs) * rate / 1000.0));
    bool held = in.sustainPercent > 0;
    int loopLength = 0, loopStart = 0, length = shaped;
    if (held) {
        int cycles = in.loopCycles > 0 ? in.loopCycles : (in.detune > 0 ? in.detune : 1);
        loopLength = cycles * in.cycle;
        int settle = static_cast<int>(std::ceil(kSettleMs * rate / 1000.0 / loopLength)) * loopLength;
        loopStart = (shaped + 1) / 2 * 2 + settle;
        length = loopStart + loopLength;
    }
    int bytes = held ? length : (2 + length + 1) / 2 * 2;
    if (bytes > kMaxSampleBytes) {
        why = "sample is longer than 131070 bytes";
        return false;
    }

    std::vector<double> wave = Render(in, length, shaped, rate, seed);
    double peak = 0;
    for (double v : wave) peak = std::max(peak, std::fabs(v));
    if (peak == 0) {
        why = "sample is silent";
        return false;
    }

    sample = Sample();
    if (!held) sample.data = {0, 0};  // a one-shot rests on its first word once it ends
    for (double v : wave) {
        sample.data.push_back(static_cast<int8_t>(std::clamp(std::lround(v * 127.0 / peak), -128L, 127L)));
    }
    if (sample.data.size() % 2) sample.data.push_back(0);
    sample.loopStart = held ? loopStart : 0;
    sample.loopLength = held ? loopLength : 2;
    return true;
}

}  // namespace mkdata::music

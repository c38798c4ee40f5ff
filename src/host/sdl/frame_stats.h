#pragma once
// How well the window host kept real time. With --stats FILE the host writes
// this text into FILE at exit, one "name value" a line: retrace starts, those
// shown in the window, the pictures presented (only changed ones are drawn
// again), wall seconds from the first retrace start to the last, the largest
// wall-clock gap between two retrace starts and the frame it ended at, the
// largest once the window has settled (from frame 70 on: the first frames
// wait for the window to map), and the audio: blocks the device asked for,
// those with music in them, and those it could not fill in time; last, the
// presenter path that drew the window (the one line whose value is a word).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

class FrameStats {
public:
    void RetraceStart(uint64_t frame, bool shown);
    void Presented() { presents_++; }
    void SetPresenter(const char* name) { presenter_ = name; }
    // A pause is no gap: the clock stood still.
    void SkipPause(std::chrono::steady_clock::duration paused) {
        if (last_) *last_ += paused;
    }
    struct AudioCounts {
        uint64_t blocks, blocksWithMusic, underruns;
    };
    std::string Text(const AudioCounts& audio) const;

private:
    uint64_t retraceStarts_ = 0;
    uint64_t shown_ = 0;
    uint64_t presents_ = 0;
    const char* presenter_ = "none";
    std::optional<std::chrono::steady_clock::time_point> first_, last_;
    std::chrono::steady_clock::duration largestGap_{};
    uint64_t largestGapFrame_ = 0;
    std::chrono::steady_clock::duration largestSettledGap_{};
};

}  // namespace host

/*
 * Gathers timing as the host runs and formats it as text on request. Each RetraceStart measures
 * the gap since the previous one, and SkipPause moves that previous time forward so that a pause
 * does not count as a gap.
 */
#include "host/sdl/frame_stats.h"

#include <cassert>
#include <cstdio>

namespace host {

namespace {
constexpr uint64_t kSettledFrame = 70;  // a second in: the window is up and drawn
constexpr size_t kMostText = 1024;      // eleven short lines, each number at most 20 digits
}  // namespace

void FrameStats::RetraceStart(uint64_t frame, bool shown) {
    auto now = std::chrono::steady_clock::now();
    // The first retrace start has nothing to measure from. Of equal gaps the earliest keeps its
    // frame number.
    if (last_ && now - *last_ > largestGap_) {
        largestGap_ = now - *last_;
        largestGapFrame_ = frame;
    }
    // The frame that ends the gap decides: one from frame 69 to 70 already counts.
    if (last_ && frame >= kSettledFrame && now - *last_ > largestSettledGap_) largestSettledGap_ = now - *last_;
    if (!first_) first_ = now;
    last_ = now;
    retraceStarts_++;
    if (shown) shown_++;
}

std::string FrameStats::Text(const AudioCounts& audio) const {
    using Seconds = std::chrono::duration<double>;
    using Milliseconds = std::chrono::duration<double, std::milli>;
    // RetraceStart sets both times together, so testing first_ covers last_ too.
    double seconds = first_ ? Seconds(*last_ - *first_).count() : 0;
    char text[kMostText];
    int length = std::snprintf(
        text, sizeof text,
        "retrace_starts %llu\nshown %llu\npresents %llu\nseconds %.3f\nlargest_gap_ms %.3f\n"
        "largest_gap_frame %llu\nlargest_settled_gap_ms %.3f\naudio_blocks %llu\nmusic_blocks %llu\n"
        "underruns %llu\npresenter %s\n",
        static_cast<unsigned long long>(retraceStarts_), static_cast<unsigned long long>(shown_),
        static_cast<unsigned long long>(presents_), seconds, Milliseconds(largestGap_).count(),
        static_cast<unsigned long long>(largestGapFrame_), Milliseconds(largestSettledGap_).count(),
        static_cast<unsigned long long>(audio.blocks), static_cast<unsigned long long>(audio.blocksWithMusic),
        static_cast<unsigned long long>(audio.underruns), presenter_);
    // snprintf returns the length it wanted, so a result cut short would show here.
    assert(length > 0 && length < static_cast<int>(sizeof text));
    return std::string(text, static_cast<size_t>(length));
}

}  // namespace host

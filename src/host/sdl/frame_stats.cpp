#include "host/sdl/frame_stats.h"

#include <cstdio>
#include <cstdlib>

namespace host {

void FrameStats::RetraceStart(uint64_t frame, bool shown) {
    auto now = std::chrono::steady_clock::now();
    if (last_ && now - *last_ > largestGap_) largestGap_ = now - *last_, largestGapFrame_ = frame;
    if (!first_) first_ = now;
    last_ = now;
    retraceStarts_++;
    if (shown) shown_++;
}

void FrameStats::WriteIfAsked(uint64_t underruns) const {
    const char* path = std::getenv("AIRBRAWL_STATS");
    if (!path) return;
    FILE* file = std::fopen(path, "w");
    if (!file) {
        std::fprintf(stderr, "airbrawl: cannot write the stats file %s\n", path);
        return;
    }
    using Seconds = std::chrono::duration<double>;
    double seconds = first_ ? Seconds(*last_ - *first_).count() : 0;
    std::fprintf(file,
                 "retrace_starts %llu\nshown %llu\npresents %llu\nseconds %.3f\nlargest_gap_ms %.3f\n"
                 "largest_gap_frame %llu\nunderruns %llu\n",
                 static_cast<unsigned long long>(retraceStarts_), static_cast<unsigned long long>(shown_),
                 static_cast<unsigned long long>(presents_), seconds,
                 std::chrono::duration<double, std::milli>(largestGap_).count(),
                 static_cast<unsigned long long>(largestGapFrame_), static_cast<unsigned long long>(underruns));
    std::fclose(file);
}

}  // namespace host

/*
 * Keeps the input that entered one machine as lines of script, and writes them out as a script
 * that replays it up to the frame where the two sides disagreed. Add turns events into text at
 * once; Text picks the lines by frame and closes with the capture. Nothing is sorted, so the
 * script runs in the order of the Add calls.
 */
#include "net/disagreement_report.h"

namespace net {

namespace {

std::string EventText(const host::InputEvent& event) {
    if (event.kind == host::InputEvent::Kind::Key) {
        return std::string(event.down ? "down " : "up ") + host::KeyName(event.key);
    }
    if (!event.stick.present) return "joy off";
    // Position, then buttons, as in "joy 120 98 1 0".
    return "joy " + std::to_string(event.stick.x) + ' ' + std::to_string(event.stick.y) + ' ' +
           std::to_string(event.stick.button1) + ' ' + std::to_string(event.stick.button2);
}

}  // namespace

void DisagreementReport::Add(uint64_t frame, int side, const std::vector<host::InputEvent>& events) {
    for (const host::InputEvent& event : events) {
        // `side` counts from 0 and the note from 1: "joy off" from side 1 ends in "# player 2".
        lines_.push_back({frame, EventText(event) + "  # player " + std::to_string(side + 1)});
    }
}

std::string DisagreementReport::Text(uint64_t frame, int ownSide, uint8_t delay) const {
    std::string at = std::to_string(frame), player = std::to_string(ownSide + 1);
    std::string text = "# The two sides disagreed at frame " + at + "; input delay " + std::to_string(delay) +
                       " frames. What entered player " + player +
                       "'s machine before it, as a script:\n"
                       "# airbrawl --headless --script plays it to that frame and captures the picture there.\n";
    // The machine at a frame's retrace start has taken the input of the frames before it only.
    for (const Line& line : lines_) {
        // For a disagreement at frame 120, input of frame 119 is kept and that of 120 left out.
        if (line.frame < frame) text += std::to_string(line.frame) + ' ' + line.text + '\n';
    }
    text += at + " capture disagreement-player" + player + '\n';
    text += at + " close\n";
    return text;
}

}  // namespace net

#pragma once
// Fixed plans a person might fly against a bot, for bench-bots: each is the
// bench's own player, reading the duel's state straight from the game and
// pressing its player's scheme keys at each retrace start.
#include <array>
#include <cstdint>

#include "pc/host.h"
#include "pc/vga.h"

namespace bench {

enum class Plan : uint8_t {
    Hover,  // hover where it (re)appears, facing the other, and fire steadily
    Top,    // climb against the top of the screen and fire
    Low,    // hover over the floor below its start and fire on the way up
    Chase,  // fly at the other chopper's height close behind it and fire when level
    Dodge,  // never fire; climb or dive out of every shot's way
};
constexpr Plan kPlans[] = {Plan::Hover, Plan::Top, Plan::Low, Plan::Chase, Plan::Dodge};
const char* PlanName(Plan plan);

class PlanPilot {
public:
    PlanPilot(Plan plan, int player) : plan_(plan), player_(player) {}
    // The keys for this frame: flown on a frame of a duel that is on, all let go on any other.
    void RetraceStart(const pc::Vga& vga, bool duelOn, pc::HostInput& input);

private:
    struct Wanted {
        int row = 0, column = 0;  // the box's top-left to keep to
        bool fire = false;
        bool climb = false;  // hold up whatever the height says
    };
    void StartDuel(const uint8_t* screen);
    void Reappeared();
    Wanted Decide();
    int DodgeRow(int row) const;
    void Press(int control, bool down, pc::HostInput& input);

    Plan plan_;
    int player_;
    bool inDuel_ = false;
    uint8_t lastPhase_ = 0;
    int frames_ = 0;
    int home_ = 0;  // the column it (re)appeared at, where it hovers
    int lastColumn_ = 0;
    int lowRows_[2] = {};  // below the start on the left and on the right
    int lowRow_ = 0;
    int dodgeRow_ = 0;
    int dodgeFrames_ = 0;
    std::array<bool, 5> held_{};
};

}  // namespace bench

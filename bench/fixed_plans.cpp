#include "fixed_plans.h"

#include <algorithm>
#include <cstdlib>

#include "duel/state.h"
#include "host/common/keys.h"
#include "input/controls.h"

namespace bench {

namespace {

constexpr int kUp = 0, kRight = 1, kDown = 2, kLeft = 3, kFire = 4;
constexpr int kStartRow = 12;                     // where ResetDuel and a respawn put a box's top
constexpr int kTopRow = 9;                        // the highest a box's top goes
constexpr int kStartColumn[kPlayers] = {4, 300};  // and a respawn's on either side
constexpr int kJump = 8;                          // columns a chopper never moves in a frame: it was respawned
constexpr int kFirePeriod = 10;                   // frames between two presses of fire: a steady thumb
constexpr int kHeightGain = 6;                    // wanted vertical speed a row off the wanted row
constexpr int kWidthGain = 4;                     // the same across
constexpr int kTopSpeed = 64;                     // never near the 97 that crashes into scenery
constexpr int kChaseDistance = 40;                // columns kept behind the chased chopper
constexpr int kLevelRows = 5;                     // rows apart that count as level for a chaser's shot
constexpr int kHopFrames = 48, kHopClimb = 20;    // the low plan's rhythm: up for 20 frames of 48
constexpr int kHopFire = 18;                      // and fire on the way up, the shot climbing with it
constexpr int kFloorMargin = 4;                   // rows kept above the floor by the low plan
constexpr int kDodgeSight = 100;                  // columns a dodger watches a shot coming from
constexpr int kDodgeStep = 24;                    // rows a dodger moves away from a shot's row
constexpr int kDodgeHold = 30;                    // frames a dodger keeps a new row before looking again

int Signed(uint8_t speed, Heading heading) { return heading == Heading::TowardsSmaller ? -speed : speed; }

}  // namespace

const char* PlanName(Plan plan) {
    switch (plan) {
        case Plan::Hover:
            return "hover";
        case Plan::Top:
            return "top";
        case Plan::Low:
            return "low";
        case Plan::Chase:
            return "chase";
        case Plan::Dodge:
            return "dodge";
    }
    return "?";
}

// Below each side's start, the rows a box fits in without a gap down to the floor.
void PlanPilot::StartDuel(const uint8_t* screen) {
    home_ = lastColumn_ = kStartColumn[player_];
    for (int side = 0; side < kPlayers; side++) {
        int column = kStartColumn[side];
        int row = kStartRow + kChopperHeight;
        auto skyRow = [&](int y) {
            return std::all_of(screen + y * 320 + column, screen + y * 320 + column + kChopperWidth,
                               [](uint8_t pixel) { return pixel == 0; });
        };
        while (row < 200 && skyRow(row)) row++;
        lowRows_[side] = std::max(kStartRow, row - kChopperHeight - kFloorMargin);
    }
    Reappeared();
    frames_ = 0;
}

// At the start or a respawn: the floor below where it is now.
void PlanPilot::Reappeared() {
    home_ = lastColumn_ = PixelOf(Duel.Choppers[player_].X);
    lowRow_ = lowRows_[home_ < kStartColumn[1] ? 0 : 1];
    dodgeRow_ = (kStartRow + lowRow_) / 2;
    dodgeFrames_ = 0;
}

// A row kDodgeStep away from a shot that will cross `row`, within the rows the plan knows open.
int PlanPilot::DodgeRow(int row) const {
    const Chopper& own = Duel.Choppers[player_];
    int x = PixelOf(own.X);
    for (const Shot& shot : Duel.Shots[1 - player_]) {
        if (!shot.Active) continue;
        int shotX = PixelOf(shot.X), shotY = PixelOf(shot.Y);
        bool towards = shot.HorizontalDirection == ShotHeading::TowardsLarger ? shotX < x : shotX > x + kChopperWidth;
        int distance = shotX < x ? x - shotX : shotX - x - kChopperWidth;
        if (!towards || distance > kDodgeSight) continue;
        int drop = shot.VerticalDirection == ShotHeading::TowardsSmaller ? -shot.VerticalSpeed : shot.VerticalSpeed;
        int arrives = shotY + drop * distance / 128;
        if (arrives < row - 3 || arrives > row + kChopperHeight + 2) continue;
        int away = arrives < row + kChopperHeight / 2 ? kDodgeStep : -kDodgeStep;
        int next = row + away;
        if (next < kStartRow || next > lowRow_) next = row - away;
        return std::clamp(next, kStartRow, lowRow_);
    }
    return row;
}

PlanPilot::Wanted PlanPilot::Decide() {
    const Chopper& own = Duel.Choppers[player_];
    const Chopper& other = Duel.Choppers[1 - player_];
    Wanted wanted{kStartRow, home_, true, false};
    switch (plan_) {
        case Plan::Hover:
            break;
        case Plan::Top:
            wanted.row = kTopRow;
            wanted.climb = true;
            break;
        case Plan::Low: {
            int phase = frames_ % kHopFrames;
            wanted.row = lowRow_;
            wanted.climb = phase < kHopClimb;
            wanted.fire = phase == kHopFire;
            break;
        }
        case Plan::Chase: {
            int side = own.X < other.X ? -1 : 1;
            wanted.column = std::clamp(PixelOf(other.X) + side * kChaseDistance, 1, 303);
            wanted.row = PixelOf(other.Y);
            wanted.fire = std::abs(PixelOf(own.Y) - PixelOf(other.Y)) < kLevelRows;
            break;
        }
        case Plan::Dodge:
            if (--dodgeFrames_ <= 0) {
                int next = DodgeRow(dodgeRow_);
                if (next != dodgeRow_) dodgeFrames_ = kDodgeHold;
                dodgeRow_ = next;
            }
            wanted.row = dodgeRow_;
            wanted.fire = false;
            break;
    }
    return wanted;
}

void PlanPilot::Press(int control, bool down, pc::HostInput& input) {
    if (held_[control] == down) return;
    held_[control] = down;
    uint8_t code = kKeyboardLayouts[SchemeNumber(Duel.Choppers[player_].Scheme)][control];
    std::vector<uint8_t> bytes = host::KeyBytes(host::PressedKey(code), down);
    input.keyboardBytes.insert(input.keyboardBytes.end(), bytes.begin(), bytes.end());
}

void PlanPilot::RetraceStart(const pc::Vga& vga, bool duelOn, pc::HostInput& input) {
    bool duelFrame = duelOn && Duel.PadLightPhase != lastPhase_;
    lastPhase_ = Duel.PadLightPhase;
    if (!duelFrame) {
        for (int control = kUp; control <= kFire; control++) Press(control, false, input);
        inDuel_ = false;
        return;
    }
    if (!inDuel_) StartDuel(vga.memory());
    inDuel_ = true;
    frames_++;
    const Chopper& own = Duel.Choppers[player_];
    if (std::abs(PixelOf(own.X) - lastColumn_) > kJump) Reappeared();
    lastColumn_ = PixelOf(own.X);
    const Chopper& other = Duel.Choppers[1 - player_];
    Wanted wanted = Decide();

    int vy = Signed(own.VerticalSpeed, own.VerticalDirection);
    int wantedVy = std::clamp((wanted.row - PixelOf(own.Y)) * kHeightGain, -kTopSpeed, kTopSpeed);
    bool up = wanted.climb || vy > wantedVy + 2;
    Press(kUp, up, input);
    Press(kDown, !up && vy < wantedVy - 10, input);

    int vx = Signed(own.HorizontalSpeed, own.HorizontalDirection);
    int wantedVx = std::clamp((wanted.column - PixelOf(own.X)) * kWidthGain, -kTopSpeed, kTopSpeed);
    bool right = vx<wantedVx - 4, left = vx> wantedVx + 4;
    bool otherRight = other.X > own.X;
    bool facingOther = (own.Facing == Facing::Right) == otherRight;
    if (plan_ != Plan::Dodge && !facingOther && std::abs(wanted.column - PixelOf(own.X)) < 12) {
        right = otherRight;
        left = !otherRight;
    }
    Press(kRight, right, input);
    Press(kLeft, left, input);

    bool steady = plan_ == Plan::Low || frames_ % kFirePeriod == 0;
    Press(kFire, wanted.fire && steady && facingOther && !held_[kFire], input);
}

}  // namespace bench

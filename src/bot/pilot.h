#pragma once
// One player's flying, a duel frame at a time: from what it has seen so far,
// the controls to hold now. It refuels when its gauge runs low, keeps its side
// of the other chopper at a distance on the same rows, fires when its shot would
// meet where the other will be, and climbs or dives out of a shot's way.
#include <array>
#include <cstdint>
#include <vector>

#include "bot/eyes.h"
#include "bot/level.h"
#include "bot/terrain_map.h"

namespace bot {

struct Controls {
    std::array<bool, kControls> held{};
    bool operator==(const Controls&) const = default;
    bool& operator[](Control control) { return held[static_cast<int>(control)]; }
    bool operator[](Control control) const { return held[static_cast<int>(control)]; }
};

// A velocity in the duel's units: 128 a pixel a frame.
struct Velocity {
    int x = 0, y = 0;
};

class Pilot {
public:
    Pilot(int player, const Level& level, uint32_t seed);
    // A new duel: the battlefield as its first picture shows it.
    void StartDuel(const uint8_t* memory, const Look& look, const Sight& sight);
    // One duel frame has passed; the controls for the next.
    Controls Fly(const Sight& now);

private:
    enum class Errand : uint8_t { Fight, Refuel };
    struct ShotTrack {
        Point at;
        int direction = 0;     // -1 left, +1 right, 0 not known yet
        int verticalStep = 0;  // rows a frame, in 1/128
        int age = 0;
        bool noticed = false;
    };
    static constexpr int kMemory = 64;  // duel frames remembered

    uint32_t Chance();
    bool Roll(int percent);
    void Remember(const Sight& now);
    void TrackShots(const Sight& now);
    const Sight& Seen(int framesAgo) const;
    Velocity VelocityOf(int player, int framesAgo) const;
    void PlanNewTank();
    void PlanTank(int fuel);
    Point FightPlace(Point own, Point other) const;
    Velocity SteerTo(Point own, Point goal, int cruise);
    Velocity Refuel(Point own);
    bool Dodge(Point own, Velocity velocity, Velocity& wanted);
    Controls Thrust(Velocity velocity, Velocity wanted) const;
    void Aim(Point own, Velocity velocity, bool facingRight, Controls& controls);
    bool ShotWouldHit(Point own, Velocity velocity, bool facingRight, Point other, Velocity otherVelocity) const;

    int player_;
    Level level_;
    uint32_t random_;
    TerrainMap map_;
    std::array<Sight, kMemory> seen_{};
    int frames_ = 0;    // duel frames seen in this duel
    int ownSince_ = 0;  // the frame from which the own chopper was seen without a jump
    int otherSince_ = 0;
    std::vector<ShotTrack> shots_;
    Errand errand_ = Errand::Fight;
    int fullTank_ = 0;
    int refuelAt_ = 0;
    int lastFuel_ = 0;
    int landing_ = -1;
    std::optional<Point> routed_;  // the goal the map's way leads to
    int aimOffset_ = 0;
    int fireReleased_ = 0;  // frames since fire was let go
    bool fireHeld_ = false;
};

}  // namespace bot

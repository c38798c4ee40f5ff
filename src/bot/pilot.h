#pragma once
// One player's flying, a duel frame at a time: from what it has seen so far,
// the controls to hold now. It refuels when its gauge runs low; it keeps a
// band of rows above or below the other chopper at a distance, out of its
// firing line and clear of the top of the screen, and from there swoops so
// that a shot, slanting with its own climb or dive, meets where the other will
// be; it flies the way that no shot's projected path crosses; and when the
// other keeps winning, it changes its band, distance and patience.
#include <array>
#include <cstdint>
#include <optional>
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

// How a bot fights: which band of rows it keeps, how far off, how long it waits between swoops.
struct Tactic {
    int band;         // rows between its box's top and the other's
    int distance;     // columns between the two boxes
    bool above;       // the band above the other first, where there is room
    int pauseFrames;  // frames kept still in the band between two swoops
};

class Pilot {
public:
    Pilot(int player, const Level& level, uint32_t seed);
    // A new duel: the battlefield as its first picture shows it.
    void StartDuel(const uint8_t* memory, const Look& look, const Sight& sight);
    // One duel frame has passed; the controls for the next.
    Controls Fly(const Sight& now);
    // The way it fights now; it changes when the other keeps winning.
    const Tactic& tactic() const;

private:
    enum class Errand : uint8_t { Fight, Refuel };
    struct ShotTrack {
        Point at;
        Point first;           // where it was first seen
        int direction = 0;     // -1 left, +1 right, 0 not known yet
        int verticalStep = 0;  // rows a frame, in 1/128, over its whole flight so far
        int age = 0;
        bool noticed = false;
    };
    // A shot's path as the pilot projects it: where it stands `delay` frames from now.
    struct Threat {
        int x, y128, direction, verticalStep, delay, ends;
        bool fired;  // seen in flight, not only feared from the other's nose
    };
    static constexpr int kMemory = 64;  // duel frames remembered

    uint32_t Chance();
    bool Roll(int percent);
    void Remember(const Sight& now);
    void TrackShots(const Sight& now);
    void Adapt(const Sight& now);
    const Sight& Seen(int framesAgo) const;
    Velocity VelocityOf(int player, int framesAgo) const;
    Velocity OwnVelocity() const;
    void PlanTank(int fuel);
    void PlanNewTank();
    Point FightPlace(Point own, Point other) const;
    Velocity Fight(Point own, const ChopperSeen& other, Velocity otherVelocity);
    Velocity SteerTo(Point own, Point goal, int cruise);
    Velocity Refuel(Point own);
    bool Landed(Point own) const;
    std::vector<Threat> Threats(Point own) const;
    int Danger(Point own, Velocity velocity, Velocity wanted, const std::vector<Threat>& threats,
               bool checkScenery) const;
    Velocity Evade(Point own, Velocity velocity, Velocity wanted);
    Controls Thrust(Velocity velocity, Velocity wanted) const;
    void Aim(Point own, Velocity velocity, bool facingRight, Controls& controls);
    bool ShotWouldHit(Point own, int shotStep, bool facingRight, Point other, Velocity otherVelocity) const;

    int player_;
    Level level_;
    uint32_t random_;
    TerrainMap map_;
    std::array<Sight, kMemory> seen_{};
    std::array<int, kMemory> lift_{};  // the vertical speed each frame's controls added
    int frames_ = 0;                   // duel frames seen in this duel
    int ownSince_ = 0;                 // the frame from which the own chopper was seen without a jump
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
    bool swooping_ = false;
    int swoopFrames_ = 0;
    int stillFrames_ = 0;  // frames in the band since the last swoop
    int tactic_ = 0;
    int lostWithTactic_ = 0;
    int unfiredFrames_ = 0;  // the other's points less its own since the tactic was taken
    int lamps_[kPlayers] = {};
};

}  // namespace bot

#include "bot/pilot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bot {

namespace {

constexpr int kUnit = 128;                       // a pixel a frame
constexpr int kCruise = 60;                      // below the 97 that crashes, whatever the error of a guess
constexpr int kCareful = 24;                     // close to scenery: below the 32 that bounces
constexpr int kVelocityFrames = 6;               // the frames a velocity is measured over
constexpr int kJump = 8;                         // pixels a chopper never moves in a frame: it was respawned
constexpr int kRange = 64;                       // columns kept from the other chopper while fighting
constexpr int kShotLead = 2;                     // frames from a picture to the shot its keys fire
constexpr int kShotRow = 7;                      // a shot leaves seven rows below the box's top
constexpr int kShotAhead = 18, kShotBehind = 3;  // its column after its first move, facing right or left
constexpr int kFireRelease = 4;                  // frames fire is let go between two shots (the duel needs three)
constexpr int kThreatFrames = 90;                // how far ahead a shot is feared
constexpr int kDodgeSpeed = 64;                  // half a pixel a frame up or down, away from a shot
constexpr int kAbovePad = 10;                    // rows above a landing to come down from
constexpr int kRouteAhead = 3;                   // grid steps ahead the way is steered at
constexpr int kRouteSlack = 8;                   // pixels a goal moves before the way to it is found again
constexpr double kBrakingPixels = 48;            // pixels a full pixel a frame takes to brake from, with room to spare
constexpr uint32_t kSeedForZero = 0x9E3779B9u;   // any odd pattern of bits will do

// The slope of positions over frames, least squares, in 1/128 pixel a frame.
int Slope(const std::vector<int>& positions) {
    int n = static_cast<int>(positions.size());
    if (n < 2) return 0;
    double meanT = (n - 1) / 2.0, meanP = 0;
    for (int p : positions) meanP += p;
    meanP /= n;
    double num = 0, den = 0;
    for (int t = 0; t < n; t++) {
        num += (t - meanT) * (positions[t] - meanP);
        den += (t - meanT) * (t - meanT);
    }
    return static_cast<int>(std::lround(num / den * kUnit));
}

}  // namespace

// xorshift never leaves 0, so seed 0 starts from another number.
Pilot::Pilot(int player, const Level& level, uint32_t seed)
    : player_(player), level_(level), random_(seed ? seed : kSeedForZero) {}

// xorshift32: the bot's only chance, seeded, so the same pictures give the same keys.
uint32_t Pilot::Chance() {
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    return random_;
}

bool Pilot::Roll(int percent) { return static_cast<int>(Chance() % 100) < percent; }

void Pilot::StartDuel(const uint8_t* memory, const Look& look, const Sight& sight) {
    map_.Learn(memory, look, sight);
    fullTank_ = look.gaugeCells;
    PlanNewTank();
    frames_ = ownSince_ = otherSince_ = 0;
    shots_.clear();
    errand_ = Errand::Fight;
    lastFuel_ = 0;
    routed_.reset();
    fireReleased_ = kFireRelease;
    fireHeld_ = false;
}

const Sight& Pilot::Seen(int framesAgo) const {
    int frame = std::max(frames_ - 1 - framesAgo, 0);
    return seen_[frame % kMemory];
}

void Pilot::Remember(const Sight& now) {
    const Sight& last = Seen(0);
    auto jumped = [&](int player) {
        const ChopperSeen& before = last.choppers[player];
        const ChopperSeen& after = now.choppers[player];
        return !before.seen || !after.seen || std::abs(before.at.x - after.at.x) > kJump ||
               std::abs(before.at.y - after.at.y) > kJump;
    };
    if (frames_ == 0 || jumped(player_)) ownSince_ = frames_;
    if (frames_ == 0 || jumped(1 - player_)) otherSince_ = frames_;
    seen_[frames_ % kMemory] = now;
    frames_++;
    TrackShots(now);
}

// A shot moves one column a frame; the one it was is a column away and a row at most.
void Pilot::TrackShots(const Sight& now) {
    std::vector<ShotTrack> tracks;
    for (int i = 0; i < now.shotCount; i++) {
        Point at = now.shots[i];
        ShotTrack track{at, 0, 0, 0, Roll(level_.dodgePercent)};
        for (const ShotTrack& before : shots_) {
            int dx = at.x - before.at.x;
            bool follows = before.direction ? dx == before.direction : std::abs(dx) == 1;
            if (!follows || std::abs(at.y - before.at.y) > 1) continue;
            int step = (at.y - before.at.y) * kUnit;
            track = {at, dx, before.age ? (before.verticalStep * 3 + step) / 4 : step, before.age + 1, before.noticed};
            break;
        }
        tracks.push_back(track);
    }
    shots_ = std::move(tracks);
}

Velocity Pilot::VelocityOf(int player, int framesAgo) const {
    int since = player == player_ ? ownSince_ : otherSince_;
    int newest = frames_ - 1 - framesAgo;
    int oldest = std::max({newest - kVelocityFrames + 1, since, frames_ - kMemory + 1, 0});
    std::vector<int> xs, ys;
    for (int frame = oldest; frame <= newest; frame++) {
        const ChopperSeen& chopper = seen_[frame % kMemory].choppers[player];
        if (!chopper.seen) continue;
        xs.push_back(chopper.at.x);
        ys.push_back(chopper.at.y);
    }
    return {Slope(xs), Slope(ys)};
}

// Whether this tank is refuelled late is chosen when it is new.
void Pilot::PlanNewTank() { refuelAt_ = Roll(level_.latePercent) ? level_.refuelAt / 2 : level_.refuelAt; }

// A tank filled up is a new one.
void Pilot::PlanTank(int fuel) {
    if (fuel > lastFuel_ && fuel == fullTank_) {
        PlanNewTank();
        if (errand_ == Errand::Refuel) errand_ = Errand::Fight;
    }
    if (fuel <= refuelAt_ && errand_ == Errand::Fight && !map_.landings().empty()) {
        errand_ = Errand::Refuel;
        landing_ = -1;
    }
    lastFuel_ = fuel;
}

// On the same rows as the other chopper, kRange columns away on this side of it.
Point Pilot::FightPlace(Point own, Point other) const {
    int side = own.x < other.x ? -1 : 1;
    int x = other.x + side * kRange;
    if (x < kLeftmost || x > kRightmost) x = other.x - side * kRange;
    return {x, other.y};
}

// Along the map's way, at a speed it can brake from before the goal.
Velocity Pilot::SteerTo(Point own, Point goal, int cruise) {
    std::optional<Point> place = map_.NearestOpen(goal, 8);
    auto moved = [&] { return std::abs(routed_->x - place->x) + std::abs(routed_->y - place->y) > kRouteSlack; };
    if (place && (!routed_ || moved())) {
        map_.RouteTo(*place);
        routed_ = place;
    }
    Point towards = goal;
    if (place) {
        std::optional<int> steps = map_.StepsFrom(own);
        if (steps && *steps > 1) towards = *map_.Ahead(own, kRouteAhead);
    }
    int dx = towards.x - own.x, dy = towards.y - own.y;
    double length = std::hypot(dx, dy);
    double distance = std::hypot(goal.x - own.x, goal.y - own.y);
    if (length < 1) return {};
    double speed = std::min<double>(cruise, kUnit * std::sqrt(distance / kBrakingPixels));
    if (!map_.Open(own, kRouteMargin)) speed = std::min<double>(speed, kCareful);
    return {static_cast<int>(speed * dx / length), static_cast<int>(speed * dy / length)};
}

// Above the nearest pad, then straight down, slowly; at rest until the tank is full.
Velocity Pilot::Refuel(Point own) {
    const std::vector<Point>& landings = map_.landings();
    if (landing_ < 0) {
        int best = 0;
        for (int i = 1; i < static_cast<int>(landings.size()); i++) {
            auto far = [&](Point p) { return std::abs(p.x - own.x) + std::abs(p.y - own.y); };
            if (far(landings[i]) < far(landings[best])) best = i;
        }
        landing_ = best;
    }
    Point landing = landings[landing_];
    Point above{landing.x, landing.y - kAbovePad};
    if (std::abs(own.x - landing.x) > 2 || own.y < above.y - 2) return SteerTo(own, above, kCruise);
    if (own.y >= landing.y) return {};
    return {std::clamp((landing.x - own.x) * 8, -12, 12), 16};
}

// A shot that will cross the box, seen `reactionFrames` late: away from it, up or down.
bool Pilot::Dodge(Point own, Velocity velocity, Velocity& wanted) {
    for (const ShotTrack& shot : shots_) {
        if (!shot.noticed || shot.direction == 0 || shot.age < level_.reactionFrames) continue;
        Point at{shot.at.x - shot.direction * level_.reactionFrames,
                 shot.at.y - shot.verticalStep * level_.reactionFrames / kUnit};
        int enter = shot.direction > 0 ? own.x - 1 - at.x : at.x - (own.x + kBoxWidth);
        int leave = enter + kBoxWidth + 1;
        if (leave < 0 || enter > kThreatFrames) continue;
        bool blocked = false;
        for (int t = 1; t < std::max(enter, 0) && !blocked; t++) {
            blocked = map_.Solid(at.x + shot.direction * t, at.y + shot.verticalStep * t / kUnit);
        }
        if (blocked) continue;
        for (int t = std::max(enter, 0); t <= leave; t++) {
            int shotY = at.y + shot.verticalStep * t / kUnit;
            int ownY = own.y + velocity.y * t / kUnit;
            if (shotY < ownY - 2 || shotY > ownY + kBoxHeight + 1) continue;
            int away = shotY < ownY + kBoxHeight / 2 ? 1 : -1;
            if (!map_.Open({own.x, own.y + away * kBoxHeight}, 0)) away = -away;
            wanted.y = away * kDodgeSpeed;
            return true;
        }
    }
    return false;
}

// Thrusts towards the wanted velocity. Released, the rotor gives way to gravity: hovering is a rhythm.
Controls Pilot::Thrust(Velocity velocity, Velocity wanted) const {
    Controls controls;
    if (velocity.y > wanted.y + 4) controls[Control::Up] = true;
    if (velocity.y < wanted.y - 14) controls[Control::Down] = true;
    if (velocity.x < wanted.x - 6) controls[Control::Right] = true;
    if (velocity.x > wanted.x + 6) controls[Control::Left] = true;
    return controls;
}

// The shot's flight frame by frame against where the other chopper will be, until scenery stops it.
bool Pilot::ShotWouldHit(Point own, Velocity velocity, bool facingRight, Point other, Velocity otherVelocity) const {
    int direction = facingRight ? 1 : -1;
    int x = own.x + (facingRight ? kShotAhead : -kShotBehind);
    int y128 = (own.y + kShotRow) * kUnit;
    for (int t = 0; t < pc::kScreenWidth; t++, x += direction, y128 += velocity.y) {
        int y = y128 / kUnit;
        if (x < 0 || x >= pc::kScreenWidth || map_.Solid(x, y)) return false;
        int otherX = other.x + otherVelocity.x * (t + kShotLead) / kUnit;
        int otherY = other.y + aimOffset_ + otherVelocity.y * (t + kShotLead) / kUnit;
        if (x >= otherX && x < otherX + kBoxWidth && y >= otherY && y < otherY + kBoxHeight) return true;
    }
    return false;
}

// Fire at a sure hit; turn to face the other chopper when on its rows.
void Pilot::Aim(Point own, Velocity velocity, bool facingRight, Controls& controls) {
    const ChopperSeen& other = Seen(level_.reactionFrames).choppers[1 - player_];
    fireReleased_ = fireHeld_ ? 0 : fireReleased_ + 1;
    fireHeld_ = false;
    if (!other.seen) return;
    Velocity otherVelocity = VelocityOf(1 - player_, level_.reactionFrames);
    bool wantRight = other.at.x > own.x;
    if (wantRight != facingRight) {
        if (std::abs(other.at.y - own.y) < kBoxHeight && errand_ == Errand::Fight) {
            controls[Control::Right] = wantRight;
            controls[Control::Left] = !wantRight;
        }
        return;
    }
    if (fireReleased_ < kFireRelease) return;
    if (!ShotWouldHit(own, velocity, facingRight, other.at, otherVelocity)) return;
    controls[Control::Fire] = fireHeld_ = true;
    aimOffset_ = level_.aimError ? static_cast<int>(Chance() % (2 * level_.aimError + 1)) - level_.aimError : 0;
}

Controls Pilot::Fly(const Sight& now) {
    Remember(now);
    const ChopperSeen& own = now.choppers[player_];
    if (!own.seen) return {};
    Velocity velocity = VelocityOf(player_, 0);
    PlanTank(now.fuel[player_]);
    Velocity wanted;
    const ChopperSeen& other = Seen(level_.reactionFrames).choppers[1 - player_];
    if (errand_ == Errand::Refuel) {
        wanted = Refuel(own.at);
    } else if (other.seen) {
        wanted = SteerTo(own.at, FightPlace(own.at, other.at), kCruise);
    }
    bool dodging = Dodge(own.at, velocity, wanted);
    Controls controls = Thrust(velocity, wanted);
    if (errand_ == Errand::Refuel && !dodging && own.at.y >= map_.landings()[landing_].y) controls = {};
    Aim(own.at, velocity, own.facingRight, controls);
    return controls;
}

}  // namespace bot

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
constexpr int kShotLead = 2;                     // frames from a picture to the shot its keys fire
constexpr int kShotRow = 7;                      // a shot leaves seven rows below the box's top
constexpr int kShotAhead = 18, kShotBehind = 3;  // its column after its first move, facing right or left
constexpr int kFireRelease = 4;                  // frames fire is let go between two shots (the duel needs three)
constexpr int kAbovePad = 10;                    // rows above a landing to come down from
constexpr int kRouteAhead = 3;                   // grid steps ahead the way is steered at
constexpr int kRouteSlack = 8;                   // pixels a goal moves before the way to it is found again
constexpr double kBrakingPixels = 48;            // pixels a full pixel a frame takes to brake from, with room to spare
constexpr uint32_t kSeedForZero = 0x9E3779B9u;   // any odd pattern of bits will do
constexpr int kHighest = kTopRow + 14;           // the top rows are where a stream of fire waits: kept below them
constexpr int kSwoopSpeed = 80;                  // the fastest climb or dive a swoop's shot is given
constexpr int kSwoopFrames = 70;                 // a swoop that has not fired by then is given up
constexpr int kSwoopCloseRows = 6;               // nor does it come nearer the other's rows than this
constexpr int kLineMargin = 4;                   // rows kept off the other's nose row while it faces this way
constexpr int kInPlace = 12;                     // pixels from its place in the band that count as there
constexpr int kHorizon = 90;                     // frames ahead a path is projected
constexpr int kFeared = 3;                       // shots feared from the other's nose, one every kFearedEvery
constexpr int kFearedEvery = 10;
constexpr int kHitCost = 10000, kFearedCost = 400, kSceneryCost = 3000;
constexpr int kClearRows = 12, kNearMissCost = 30;  // a shot passing closer than 12 rows costs 30 a row
constexpr int kLossesToChange = 2;                  // the other's points beyond its own before it tries another tactic
constexpr int kGravity = 1, kLift = 2, kDive = 2;   // speed a frame: falling, climbing, diving on top of the fall
constexpr int kTurnSpeed = 2;                       // the speed a frame of left or right adds
constexpr int kTurnDistance = 24;  // columns apart before it turns to face: nearer, turning pins them together

constexpr Tactic kTactics[] = {
    {28, 100, false, 10}, {28, 100, true, 10}, {20, 70, false, 0},
    {0, 60, false, 0},    {40, 140, true, 25}, {34, 120, false, 40},
};
constexpr int kStaleFrames = 700;  // frames without a shot fired before it tries another tactic
constexpr int kTacticCount = static_cast<int>(std::size(kTactics));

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

// The vertical speed a frame of these controls adds in the air.
int LiftOf(const Controls& controls) {
    if (controls[Control::Up]) return -kLift;
    return controls[Control::Down] ? kGravity + kDive : kGravity;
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

const Tactic& Pilot::tactic() const { return kTactics[tactic_]; }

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
    swooping_ = false;
    stillFrames_ = 0;
    lamps_[0] = lamps_[1] = 0;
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
    lift_[frames_ % kMemory] = 0;
    frames_++;
    TrackShots(now);
}

// A shot moves one column a frame; the one it was is a column away and a row at most. Its
// vertical step is measured from where it was first seen, which grows exact as it flies.
void Pilot::TrackShots(const Sight& now) {
    std::vector<ShotTrack> tracks;
    for (int i = 0; i < now.shotCount; i++) {
        Point at = now.shots[i];
        ShotTrack track{at, at, 0, 0, 0, Roll(level_.dodgePercent)};
        for (const ShotTrack& before : shots_) {
            int dx = at.x - before.at.x;
            bool follows = before.direction ? dx == before.direction : std::abs(dx) == 1;
            if (!follows || std::abs(at.y - before.at.y) > 1) continue;
            int age = before.age + 1;
            track = {at, before.first, dx, (at.y - before.first.y) * kUnit / age, age, before.noticed};
            break;
        }
        tracks.push_back(track);
    }
    shots_ = std::move(tracks);
}

// A lamp lit for the other is a point lost with the tactic flown; two more lost than won, or
// ten seconds without a chance to fire, and it tries the next.
void Pilot::Adapt(const Sight& now) {
    int own = now.lampsLit[player_], other = now.lampsLit[1 - player_];
    lostWithTactic_ += std::max(other - lamps_[1 - player_], 0) - std::max(own - lamps_[player_], 0);
    lamps_[player_] = own;
    lamps_[1 - player_] = other;
    if (lostWithTactic_ < kLossesToChange && ++unfiredFrames_ < kStaleFrames) return;
    tactic_ = (tactic_ + 1) % kTacticCount;
    lostWithTactic_ = 0;
    unfiredFrames_ = 0;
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

// The slope of the last frames lags behind the speed by half of them: what its own controls
// have added since is put back.
Velocity Pilot::OwnVelocity() const {
    Velocity velocity = VelocityOf(player_, 0);
    int frames = std::min(frames_ - ownSince_, kVelocityFrames);
    int lag = (frames - 1) / 2;
    for (int i = 1; i <= lag; i++) velocity.y += lift_[(frames_ - i - 1 + kMemory) % kMemory];
    return velocity;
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

// The tactic's band of rows off the other's, on the side with room, the tactic's distance away on
// this side of it; never in the top rows. Where scenery leaves no room for the band, half of it,
// and in a tunnel the other's own rows.
Point Pilot::FightPlace(Point own, Point other) const {
    const Tactic& tactic = kTactics[tactic_];
    int side = own.x < other.x ? -1 : 1;
    int x = other.x + side * tactic.distance;
    if (x < kLeftmost || x > kRightmost) x = other.x - side * tactic.distance;
    x = std::clamp(x, kLeftmost, kRightmost);
    int lowest = pc::kScreenHeight - kBoxHeight;
    int first = tactic.above ? -1 : 1;
    for (int offset : {first * tactic.band, -first * tactic.band, first * tactic.band / 2, -first * tactic.band / 2}) {
        Point place{x, other.y + offset};
        if (place.y < kHighest || place.y > lowest) continue;
        if (map_.Open(place, 0)) return place;
    }
    return {x, other.y};
}

// In the band; when it has been there a while with fire ready, a swoop: a climb or dive at the
// speed that slants a shot onto the other's box, until it fires or comes too near its rows.
Velocity Pilot::Fight(Point own, const ChopperSeen& other, Velocity otherVelocity) {
    Point place = FightPlace(own, other.at);
    Velocity wanted = SteerTo(own, place, kCruise);
    place = routed_.value_or(place);
    bool there = std::abs(own.x - place.x) + std::abs(own.y - place.y) < kInPlace;
    bool facing = other.facingRight == (own.x < other.at.x);
    int line = other.at.y + kShotRow - own.y;  // the other's nose row, from its own box's top
    if (facing && line >= -kLineMargin && line < kBoxHeight + kLineMargin) {
        // In its firing line: out of it first, across only once clear.
        wanted.y = place.y > own.y || (place.y == own.y && line < kBoxHeight / 2) ? kCruise : -kCruise;
        wanted.x /= 2;
    }
    stillFrames_ = there ? stillFrames_ + 1 : 0;
    if (!swooping_ && there && fireReleased_ >= kFireRelease && stillFrames_ > kTactics[tactic_].pauseFrames) {
        swooping_ = true;
        swoopFrames_ = 0;
    }
    if (!swooping_) return wanted;
    int across = std::max(std::abs(other.at.x - own.x) - kBoxWidth / 2, kBoxWidth);
    int targetRow = other.at.y + kBoxHeight / 2 + otherVelocity.y * across / kUnit;
    int shotRow = own.y + kShotRow;
    wanted.y = std::clamp((targetRow - shotRow) * kUnit / across, -kSwoopSpeed, kSwoopSpeed);
    bool close = std::abs(own.y - other.at.y) < kSwoopCloseRows + (facing ? kBoxHeight : 0);
    if (++swoopFrames_ > kSwoopFrames || close) {
        swooping_ = false;
        stillFrames_ = 0;
    }
    return wanted;
}

// Along the map's way, at a speed it can brake from before the goal.
Velocity Pilot::SteerTo(Point own, Point goal, int cruise) {
    std::optional<Point> place = map_.NearestOpen(goal, 8);
    if (place && !map_.Open(goal, 0)) goal = *place;  // in scenery: the nearest place with room instead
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
    while (above.y < landing.y && !map_.Open(above, 0)) above.y++;  // under a low roof, less high
    if (std::abs(own.x - landing.x) > kLandingSlack || own.y < above.y - 2) return SteerTo(own, above, kCruise);
    if (Landed(own)) return {};
    return {std::clamp((landing.x - own.x) * 8, -12, 12), 16};
}

// On its landing, near enough above the pad to refuel.
bool Pilot::Landed(Point own) const {
    Point landing = map_.landings()[landing_];
    return own.y >= landing.y && std::abs(own.x - landing.x) <= kLandingSlack;
}

// Every shot coming its way, seen `reactionFrames` late and so thought further off than it is,
// each followed until scenery stops it; and the shots the other could fire along its nose's rows.
std::vector<Pilot::Threat> Pilot::Threats(Point own) const {
    std::vector<Threat> threats;
    for (const ShotTrack& shot : shots_) {
        if (!shot.noticed || shot.direction == 0 || shot.age < level_.reactionFrames) continue;
        int x = shot.at.x - shot.direction * level_.reactionFrames;
        int y128 = shot.at.y * kUnit - shot.verticalStep * level_.reactionFrames;
        bool coming = shot.direction > 0 ? x < own.x + kBoxWidth : x >= own.x;
        if (!coming) continue;
        int ends = 0;
        while (ends < kHorizon && !map_.Solid(x + shot.direction * ends, (y128 + shot.verticalStep * ends) / kUnit)) {
            ends++;
        }
        threats.push_back({x, y128, shot.direction, shot.verticalStep, 0, ends, true});
    }
    const ChopperSeen& other = Seen(level_.reactionFrames).choppers[1 - player_];
    if (!other.seen || errand_ != Errand::Fight) return threats;
    int direction = other.facingRight ? 1 : -1;
    if ((own.x > other.at.x) != (direction > 0)) return threats;
    Velocity otherVelocity = VelocityOf(1 - player_, level_.reactionFrames);
    int x = other.at.x + (other.facingRight ? kShotAhead : -kShotBehind);
    for (int i = 0; i < kFeared; i++) {
        threats.push_back(
            {x, (other.at.y + kShotRow) * kUnit, direction, otherVelocity.y, i * kFearedEvery, kHorizon, false});
    }
    return threats;
}

// The cost of holding towards `wanted` for the next frames: a shot met, the sooner the worse;
// a feared shot met; scenery run into; and how far `wanted` is from what the errand asked.
int Pilot::Danger(Point own, Velocity velocity, Velocity wanted, const std::vector<Threat>& threats,
                  bool checkScenery) const {
    int x128 = own.x * kUnit, y128 = own.y * kUnit, vx = velocity.x, vy = velocity.y;
    int cost = 0;
    std::vector<bool> met(threats.size(), false);
    std::vector<int> clearance(threats.size(), kClearRows);  // the fewest rows between a shot and the box
    for (int t = 1; t <= kHorizon; t++) {
        Controls controls = Thrust({vx, vy}, wanted);
        vy = std::clamp(vy + LiftOf(controls), -kUnit, kUnit);
        vx = std::clamp(vx + (controls[Control::Right] ? kTurnSpeed : 0) - (controls[Control::Left] ? kTurnSpeed : 0),
                        -kUnit, kUnit);
        x128 = std::clamp(x128 + vx, kLeftmost * kUnit, kRightmost * kUnit);
        y128 = std::max(y128 + vy, kTopRow * kUnit);
        Point at{x128 / kUnit, y128 / kUnit};
        if (checkScenery && !map_.Open(at, 0)) return cost + kSceneryCost + (kHorizon - t) * 10;
        for (size_t i = 0; i < threats.size(); i++) {
            const Threat& threat = threats[i];
            int flown = t - threat.delay;
            if (met[i] || flown < 0 || flown > threat.ends) continue;
            int shotX = threat.x + threat.direction * flown;
            int shotY = (threat.y128 + threat.verticalStep * flown) / kUnit;
            if (shotX < at.x - 1 || shotX > at.x + kBoxWidth) continue;
            int apart = std::max(at.y - shotY, shotY - (at.y + kBoxHeight - 1));
            clearance[i] = std::min(clearance[i], apart);
            if (apart > level_.careRows) continue;
            met[i] = true;
            cost += threat.fired ? kHitCost + (kHorizon - t) * 50 : kFearedCost;
        }
    }
    for (size_t i = 0; i < threats.size(); i++) {
        if (threats[i].fired && !met[i]) cost += std::max(kClearRows - clearance[i], 0) * kNearMissCost;
    }
    return cost;
}

// What the errand wants, unless a shot's path meets its own on the way: then the climb or dive,
// and the way across, that meets none, the nearest to what was wanted.
Velocity Pilot::Evade(Point own, Velocity velocity, Velocity wanted) {
    std::vector<Threat> threats = Threats(own);
    if (threats.empty()) return wanted;
    int best = Danger(own, velocity, wanted, threats, false);
    if (best == 0) return wanted;
    Velocity chosen = wanted;
    for (int vertical : {-96, -64, -32, 0, 32, 64, 96}) {
        for (int across : {wanted.x, 0}) {
            Velocity candidate{across, vertical};
            int cost = Danger(own, velocity, candidate, threats, true) +
                       (std::abs(candidate.x - wanted.x) + std::abs(candidate.y - wanted.y)) / 4;
            if (cost < best) {
                best = cost;
                chosen = candidate;
            }
        }
    }
    if (chosen.x != wanted.x || chosen.y != wanted.y) swooping_ = false;
    return chosen;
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
bool Pilot::ShotWouldHit(Point own, int shotStep, bool facingRight, Point other, Velocity otherVelocity) const {
    int direction = facingRight ? 1 : -1;
    int x = own.x + (facingRight ? kShotAhead : -kShotBehind);
    int y128 = (own.y + kShotRow) * kUnit + shotStep;
    for (int t = 0; t < pc::kScreenWidth; t++, x += direction, y128 += shotStep) {
        int y = y128 / kUnit;
        if (x < 0 || x >= pc::kScreenWidth || map_.Solid(x, y)) return false;
        int otherX = other.x + otherVelocity.x * (t + kShotLead) / kUnit;
        int otherY = other.y + aimOffset_ + otherVelocity.y * (t + kShotLead) / kUnit;
        if (x >= otherX && x < otherX + kBoxWidth && y >= otherY && y < otherY + kBoxHeight) return true;
    }
    return false;
}

// Face the other chopper while fighting, unless right above or below it; fire at a sure hit, the shot slanting as it
// climbs or dives.
void Pilot::Aim(Point own, Velocity velocity, bool facingRight, Controls& controls) {
    const ChopperSeen& other = Seen(level_.reactionFrames).choppers[1 - player_];
    fireReleased_ = fireHeld_ ? 0 : fireReleased_ + 1;
    fireHeld_ = false;
    if (!other.seen) return;
    Velocity otherVelocity = VelocityOf(1 - player_, level_.reactionFrames);
    bool wantRight = other.at.x > own.x;
    if (wantRight != facingRight) {
        if (errand_ == Errand::Fight && std::abs(other.at.x - own.x) > kTurnDistance) {
            controls[Control::Right] = wantRight;
            controls[Control::Left] = !wantRight;
        }
        return;
    }
    if (fireReleased_ < kFireRelease) return;
    int shotStep = std::clamp(velocity.y + LiftOf(controls), -kUnit, kUnit);
    if (!ShotWouldHit(own, shotStep, facingRight, other.at, otherVelocity)) return;
    controls[Control::Fire] = fireHeld_ = true;
    unfiredFrames_ = 0;
    swooping_ = false;
    stillFrames_ = 0;
    aimOffset_ = level_.aimError ? static_cast<int>(Chance() % (2 * level_.aimError + 1)) - level_.aimError : 0;
}

Controls Pilot::Fly(const Sight& now) {
    Remember(now);
    Adapt(now);
    const ChopperSeen& own = now.choppers[player_];
    if (!own.seen) return {};
    Velocity velocity = OwnVelocity();
    PlanTank(now.fuel[player_]);
    Velocity wanted;
    const ChopperSeen& other = Seen(level_.reactionFrames).choppers[1 - player_];
    if (errand_ == Errand::Refuel) {
        wanted = Refuel(own.at);
    } else if (other.seen) {
        wanted = Fight(own.at, other, VelocityOf(1 - player_, level_.reactionFrames));
    }
    Velocity chosen = Evade(own.at, velocity, wanted);
    bool dodging = chosen.x != wanted.x || chosen.y != wanted.y;
    Controls controls = Thrust(velocity, chosen);
    if (errand_ == Errand::Refuel && !dodging && Landed(own.at)) controls = {};
    Aim(own.at, velocity, own.facingRight, controls);
    lift_[(frames_ - 1) % kMemory] = LiftOf(controls);
    return controls;
}

}  // namespace bot

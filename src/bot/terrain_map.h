#pragma once
// The battlefield as a bot learns it when a duel starts: which pixels are
// scenery, where a chopper fits with room to spare, where it can set down on a
// pad, and the way from anywhere to a goal over a coarse grid of places.
#include <cstdint>
#include <optional>
#include <vector>

#include "bot/eyes.h"

namespace bot {

constexpr int kTopRow = 9;                      // no chopper's box goes above it
constexpr int kGridStep = 4;                    // pixels between two places of the route grid
constexpr int kLeftmost = 1, kRightmost = 303;  // the columns the duel keeps a box's left edge in
constexpr int kRouteMargin = 2;                 // sky kept around a box on the way
constexpr int kLandingSlack = 3;                // columns a box may set down off its landing and still refuel

class TerrainMap {
public:
    // Scenery is every pixel not sky, but the choppers and the shots in `sight`.
    void Learn(const uint8_t* memory, const Look& look, const Sight& sight);
    bool Solid(int x, int y) const;
    // A box at `at` with `margin` pixels of sky around it, inside the bounds the duel keeps.
    bool Open(Point at, int margin) const;
    // Boxes resting on a pad with the middle column over it, from left to right.
    const std::vector<Point>& landings() const { return landings_; }

    // Fills the way to `goal`; the steps of the grid from each place to it.
    void RouteTo(Point goal);
    // A place a few steps along the way from `from`; nullopt when `from` cannot reach the goal.
    std::optional<Point> Ahead(Point from, int steps) const;
    // Grid steps from `from` to the goal, or nullopt.
    std::optional<int> StepsFrom(Point from) const;
    // The nearest place of the grid with room around it, within `radius` places.
    std::optional<Point> NearestOpen(Point near, int radius) const;

private:
    int SolidIn(int left, int top, int right, int bottom) const;  // inclusive, clipped
    int Place(Point at) const;                                    // the grid place holding `at`, or -1
    Point PlaceAt(int place) const;
    void FindLandings(const uint8_t* memory, const Look& look);

    std::vector<uint8_t> solid_;
    std::vector<int> sums_;  // solid pixels above and left of each corner
    std::vector<uint8_t> open_;
    std::vector<int> steps_;
    std::vector<Point> landings_;
};

}  // namespace bot

/*
 * Turns one picture of the battlefield into a map of solid pixels, a table of running sums over
 * it, and a coarse grid marking where a chopper's box fits with room around it. Learn builds all
 * of these and must run first. RouteTo then floods step counts outward from a goal into steps_;
 * StepsFrom and Ahead read those counts, so their answers concern the goal of the latest RouteTo.
 * Both first snap their start to an open place through NearestOpen.
 */
#include "bot/terrain_map.h"

#include <algorithm>
#include <cstdlib>
#include <deque>

namespace bot {

namespace {

constexpr int kWidth = pc::kScreenWidth;
constexpr int kHeight = pc::kScreenHeight;
constexpr int kLowest = kHeight - kBoxHeight;
// 302 / 4 + 1 makes 76 columns, the last of them at pixel 301.
constexpr int kColumns = (kRightmost - kLeftmost) / kGridStep + 1;
constexpr int kRows = (kLowest - kTopRow) / kGridStep + 1;
constexpr int kPadProbeColumn = 8;  // the column of the box whose pixel below must be a pad
constexpr int kUnreached = -1;

bool Inside(const Point& at, const ChopperSeen& chopper) {
    return chopper.seen && at.x >= chopper.at.x && at.x < chopper.at.x + kBoxWidth && at.y >= chopper.at.y &&
           at.y < chopper.at.y + kBoxHeight;
}

}  // namespace

void TerrainMap::Learn(const uint8_t* memory, const Look& look, const Sight& sight) {
    solid_.assign(kWidth * kHeight, 0);
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            Point at{x, y};
            uint8_t colour = memory[y * kWidth + x];
            // Below the panel, a seen chopper's whole box and every shot pixel count as sky,
            // because they move on and must not block a route for the rest of the duel.
            bool moving = colour == look.shot || Inside(at, sight.choppers[0]) || Inside(at, sight.choppers[1]);
            solid_[y * kWidth + x] = y < look.panelRows || (colour != look.sky && !moving);
        }
    }
    // A leading row and column of zeros spare the sums and the box queries a special case at the
    // top and left edges.
    sums_.assign((kWidth + 1) * (kHeight + 1), 0);
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            sums_[(y + 1) * (kWidth + 1) + x + 1] = solid_[y * kWidth + x] + sums_[y * (kWidth + 1) + x + 1] +
                                                    sums_[(y + 1) * (kWidth + 1) + x] - sums_[y * (kWidth + 1) + x];
        }
    }
    // Open reads sums_, so the grid can only be filled now; resetting steps_ drops any way left
    // from an earlier duel.
    open_.assign(kColumns * kRows, 0);
    for (int place = 0; place < kColumns * kRows; place++) open_[place] = Open(PlaceAt(place), kRouteMargin);
    steps_.assign(kColumns * kRows, kUnreached);
    FindLandings(memory, look);
}

bool TerrainMap::Solid(int x, int y) const {
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return true;
    return solid_[y * kWidth + x] != 0;
}

// Pixels off the screen count as empty here, though Solid calls them solid, so a margin that hangs
// over the edge does not close a place.
int TerrainMap::SolidIn(int left, int top, int right, int bottom) const {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, kWidth - 1);
    bottom = std::min(bottom, kHeight - 1);
    if (left > right || top > bottom) return 0;
    auto sum = [&](int x, int y) { return sums_[y * (kWidth + 1) + x]; };
    // For columns 2 to 4, corner 5 less corner 2 leaves just those three; the last term restores
    // the area that was subtracted twice.
    return sum(right + 1, bottom + 1) - sum(left, bottom + 1) - sum(right + 1, top) + sum(left, top);
}

bool TerrainMap::Open(Point at, int margin) const {
    if (at.x < kLeftmost || at.x > kRightmost || at.y < kTopRow || at.y > kLowest) return false;
    return SolidIn(at.x - margin, at.y - margin, at.x + kBoxWidth - 1 + margin, at.y + kBoxHeight - 1 + margin) == 0;
}

int TerrainMap::Place(Point at) const {
    // Rounds to the nearest place: x = 6 gives (5 + 2) / 4 = 1, at pixel 5, while x = 7 gives 2,
    // at pixel 9.
    int column = (at.x - kLeftmost + kGridStep / 2) / kGridStep;
    int row = (at.y - kTopRow + kGridStep / 2) / kGridStep;
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return -1;
    return row * kColumns + column;
}

// Place 77 is column 1 of row 1, so its box stands at (5, 13).
Point TerrainMap::PlaceAt(int place) const {
    return {kLeftmost + place % kColumns * kGridStep, kTopRow + place / kColumns * kGridStep};
}

// A pad pixel with sky above it, under the middle of a box that fits there, and pad on either
// side of it as far as a landing may be off.
void TerrainMap::FindLandings(const uint8_t* memory, const Look& look) {
    landings_.clear();
    // Only x is checked against the screen; y must already be a valid row.
    auto pad = [&](int x, int y) {
        uint8_t colour = x >= 0 && x < kWidth ? memory[y * kWidth + x] : 0;
        return colour >= look.padFirst && colour <= look.padLast;
    };
    for (int x = 0; x < kWidth; x++) {
        for (int y = look.panelRows + 1; y < kHeight; y++) {
            // The test of the pixel above accepts only a pad's top surface, not the pad pixels
            // beneath it.
            if (!pad(x - kLandingSlack, y) || !pad(x, y) || !pad(x + kLandingSlack, y) || Solid(x, y - 1)) continue;
            Point box{x - kPadProbeColumn, y - kBoxHeight};
            // Thins out neighbours: after a landing at column 95, the next on the same row is at
            // 99 or beyond. Only the last landing is compared.
            bool apart =
                landings_.empty() || std::abs(landings_.back().x - box.x) >= kGridStep || landings_.back().y != box.y;
            // The margin is 0 because a box resting on its pad touches solid pixels, which
            // kRouteMargin would refuse.
            if (apart && Open(box, 0)) landings_.push_back(box);
        }
    }
}

// Breadth first from the goal over places with room; a diagonal step needs both its sides open.
void TerrainMap::RouteTo(Point goal) {
    std::fill(steps_.begin(), steps_.end(), kUnreached);
    // A landing lies too close to its pad to be an open place, so the way ends at an open place
    // near the goal. With none within 6 places, every step stays unreached and later queries
    // return nullopt.
    std::optional<Point> start = NearestOpen(goal, 6);
    if (!start) return;
    std::deque<int> queue{Place(*start)};
    steps_[queue.front()] = 0;
    while (!queue.empty()) {
        int place = queue.front();
        queue.pop_front();
        int column = place % kColumns, row = place / kColumns;
        for (int dy = -1; dy <= 1; dy++) {
            for (int dx = -1; dx <= 1; dx++) {
                int c = column + dx, r = row + dy;
                if ((dx == 0 && dy == 0) || c < 0 || c >= kColumns || r < 0 || r >= kRows) continue;
                int next = r * kColumns + c;
                bool corner = dx != 0 && dy != 0 && (!open_[row * kColumns + c] || !open_[r * kColumns + column]);
                if (!open_[next] || corner || steps_[next] != kUnreached) continue;
                // Setting the count on queueing lets each place in only once; a diagonal costs one
                // step, like a straight move.
                steps_[next] = steps_[place] + 1;
                queue.push_back(next);
            }
        }
    }
}

std::optional<Point> TerrainMap::NearestOpen(Point near, int radius) const {
    int centre = Place({std::clamp(near.x, kLeftmost, kRightmost), std::clamp(near.y, kTopRow, kLowest)});
    int column = centre % kColumns, row = centre / kColumns;
    std::optional<Point> best;
    int bestDistance = 0;
    for (int r = std::max(0, row - radius); r <= std::min(kRows - 1, row + radius); r++) {
        for (int c = std::max(0, column - radius); c <= std::min(kColumns - 1, column + radius); c++) {
            if (!open_[r * kColumns + c]) continue;
            int distance = (r - row) * (r - row) + (c - column) * (c - column);
            // Distances are squared grid steps; on a tie the first found stays, the upper row
            // before the left column.
            if (!best || distance < bestDistance) {
                best = PlaceAt(r * kColumns + c);
                bestDistance = distance;
            }
        }
    }
    return best;
}

std::optional<int> TerrainMap::StepsFrom(Point from) const {
    std::optional<Point> start = NearestOpen(from, 3);
    // Two cases give nullopt: no open place within 3 places, or one that the flood did not reach.
    if (!start) return std::nullopt;
    int steps = steps_[Place(*start)];
    return steps == kUnreached ? std::nullopt : std::optional(steps);
}

// Downhill over the steps to the goal, `steps` times.
std::optional<Point> TerrainMap::Ahead(Point from, int steps) const {
    std::optional<Point> start = NearestOpen(from, 3);
    if (!start || steps_[Place(*start)] == kUnreached) return std::nullopt;
    int place = Place(*start);
    // Stops early at the goal, whose count is 0; any other reached place has a neighbour with a
    // smaller count, so each pass moves.
    for (int i = 0; i < steps && steps_[place] > 0; i++) {
        int column = place % kColumns, row = place / kColumns, best = place;
        for (int dy = -1; dy <= 1; dy++) {
            for (int dx = -1; dx <= 1; dx++) {
                int c = column + dx, r = row + dy;
                if (c < 0 || c >= kColumns || r < 0 || r >= kRows) continue;
                int next = r * kColumns + c;
                // Unreached is -1 and would otherwise pass for the smallest count.
                if (steps_[next] != kUnreached && steps_[next] < steps_[best]) best = next;
            }
        }
        place = best;
    }
    return PlaceAt(place);
}

}  // namespace bot

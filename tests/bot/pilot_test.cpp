// A pilot's decisions on small pictures: what it holds once it has watched the
// same few things for some frames.
#include <gtest/gtest.h>

#include <functional>

#include "bot/eyes.h"
#include "bot/pilot.h"
#include "picture.h"

namespace {

using bot::Control;
using bot_test::Picture;

constexpr bot::Level kHard = bot::kLevels[2];
constexpr int kPlayer2 = 1;

// The pilot learns the battlefield from `scenery`, then sees `draw`'s pictures frame by frame.
class PilotTest : public testing::Test {
protected:
    void Start(int player, const bot::Level& level, const std::function<void(Picture&)>& scenery) {
        pilot_.emplace(player, level, 7);
        scenery_ = scenery;
        Picture empty;
        scenery_(empty);
        pilot_->StartDuel(empty.vga.memory(), bot_test::GameLook(), eyes_.See(empty.vga));
    }
    // The controls of each of `frames` frames; `draw` gets the frame's number.
    std::vector<bot::Controls> Fly(int frames, const std::function<void(Picture&, int)>& draw) {
        std::vector<bot::Controls> held;
        for (int frame = 0; frame < frames; frame++) {
            Picture picture;
            scenery_(picture);
            draw(picture, frame);
            held.push_back(pilot_->Fly(eyes_.See(picture.vga)));
        }
        return held;
    }
    static bool Ever(const std::vector<bot::Controls>& held, Control control) {
        return std::any_of(held.begin(), held.end(), [&](const bot::Controls& c) { return c[control]; });
    }

    bot::Eyes eyes_{bot_test::GameLook()};
    std::optional<bot::Pilot> pilot_;
    std::function<void(Picture&)> scenery_;
};

void OpenSky(Picture&) {}

TEST_F(PilotTest, FiresWhenItsShotWouldMeetTheOtherAndNotThroughAWall) {
    for (bool wall : {false, true}) {
        Start(kPlayer2, kHard, [&](Picture& p) {
            if (wall) p.Fill(150, 60, 8, 100, bot_test::kWall);
        });
        auto held = Fly(12, [](Picture& p, int) {
            p.Chopper(0, true, 100, 100);
            p.Chopper(1, false, 200, 100);
        });
        EXPECT_EQ(Ever(held, Control::Fire), !wall) << (wall ? "a wall between" : "open sky between");
    }
}

TEST_F(PilotTest, TurnsToFaceTheOtherOnItsRowsBeforeFiring) {
    Start(kPlayer2, kHard, OpenSky);
    auto held = Fly(8, [](Picture& p, int) {
        p.Chopper(0, true, 100, 100);
        p.Chopper(1, true, 200, 102);
    });
    EXPECT_TRUE(Ever(held, Control::Left));
    EXPECT_FALSE(Ever(held, Control::Fire)) << "its shots would fly away from the other";
}

// A shot coming at the box, above its middle, is dived under; below it, climbed over: the first
// climb or dive it holds is away from the shot, and a shot flying away moves it neither way.
TEST_F(PilotTest, DodgesAShotComingAtItsRowsAndNotOneFlyingAway) {
    struct Case {
        int shotRow, direction;
        std::optional<Control> first;
    } cases[] = {{102, 1, Control::Down}, {109, 1, Control::Up}, {105, -1, std::nullopt}};
    for (const Case& c : cases) {
        Start(kPlayer2, kHard, OpenSky);
        auto held = Fly(10, [&](Picture& p, int frame) {
            p.Chopper(1, false, 200, 100);
            p.Shot(c.direction > 0 ? 120 + frame : 180 - frame, c.shotRow);
        });
        std::optional<Control> first;
        for (const bot::Controls& controls : held) {
            if (!first && controls[Control::Up]) first = Control::Up;
            if (!first && controls[Control::Down]) first = Control::Down;
        }
        EXPECT_EQ(first, c.first) << "shot at row " << c.shotRow;
    }
}

// The other hovers 40 rows above; only a climb slants the shot up onto it, so only a climbing pilot
// fires (one row every two frames: half a pixel a frame, as the shot will climb).
TEST_F(PilotTest, FiresASlantingShotOnlyWhenItsClimbMeetsTheOther) {
    struct Case {
        int rowsEveryTwoFrames;
        bool fires;
    } cases[] = {{-1, true}, {0, false}, {1, false}};
    for (const Case& c : cases) {
        Start(kPlayer2, kHard, OpenSky);
        auto held = Fly(12, [&](Picture& p, int frame) {
            p.Chopper(0, false, 100, 100);
            p.Chopper(1, false, 200, 145 + c.rowsEveryTwoFrames * (frame / 2));
        });
        EXPECT_EQ(Ever(held, Control::Fire), c.fires) << c.rowsEveryTwoFrames << " rows every two frames";
    }
}

// Points lost with a tactic make it try another; points won keep it.
TEST_F(PilotTest, ChangesItsTacticWhenTheOtherKeepsScoring) {
    for (int scorer : {0, kPlayer2}) {
        Start(kPlayer2, kHard, OpenSky);
        bot::Tactic before = pilot_->tactic();
        Fly(30, [&](Picture& p, int frame) {
            p.Chopper(0, true, 60, 100);
            p.Chopper(1, false, 230, 130);
            p.Lamps(scorer, frame / 10);
        });
        bot::Tactic after = pilot_->tactic();
        bool changed = after.band != before.band || after.distance != before.distance || after.above != before.above;
        EXPECT_EQ(changed, scorer == 0) << "player " << scorer + 1 << " scoring";
    }
}

// Ground along the bottom, a pad on the left of it.
void PadOnTheLeft(Picture& p) {
    p.Fill(0, 180, pc::kScreenWidth, 20, bot_test::kWall);
    p.Fill(40, 178, 32, 2, kFirstPadColour);
}
constexpr int kOnThePad = 178 - bot::kBoxHeight;  // the box's top row when it stands on the pad

TEST_F(PilotTest, LowOnFuelItHeadsForAPadAndWaitsThereUntilFull) {
    Start(0, kHard, PadOnTheLeft);
    auto heading = Fly(10, [](Picture& p, int) {
        p.Gauges(4, 32);
        p.Chopper(0, true, 200, 100);
    });
    EXPECT_TRUE(Ever(heading, Control::Left));
    EXPECT_FALSE(Ever(heading, Control::Right));

    Start(0, kHard, PadOnTheLeft);
    auto resting = Fly(20, [](Picture& p, int frame) {
        p.Gauges(4 + frame, 32);
        p.Chopper(0, false, 48, kOnThePad);
        p.Chopper(1, false, 250, 40);
    });
    EXPECT_TRUE(std::all_of(resting.begin(), resting.end(), [](const bot::Controls& c) {
        return c == bot::Controls{};
    })) << "it stands still while the tank fills";
    auto full = Fly(10, [](Picture& p, int) {
        p.Gauges(32, 32);
        p.Chopper(0, false, 48, kOnThePad);
        p.Chopper(1, false, 250, 40);
    });
    EXPECT_TRUE(Ever(full, Control::Up)) << "a full tank takes it back up to fight";
}

// Down on the ground beside the pad, as low as a landing on it: it does not wait there for a
// tank that never fills, but lifts off towards the pad.
TEST_F(PilotTest, LowOnFuelBesideThePadItMovesOverIt) {
    Start(0, kHard, [](Picture& p) {
        PadOnTheLeft(p);
        p.Fill(80, 178, 40, 2, bot_test::kWall);
    });
    auto beside = Fly(20, [](Picture& p, int) {
        p.Gauges(4, 32);
        p.Chopper(0, false, 90, kOnThePad);
        p.Chopper(1, false, 250, 40);
    });
    EXPECT_TRUE(Ever(beside, Control::Up) || Ever(beside, Control::Left)) << "it held nothing, off the pad";
}

}  // namespace

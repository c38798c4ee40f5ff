// The duel as the display shows it, retrace by retrace: the order of two explosions
// in one frame, and the wait for Escape after the last kill.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "duel/duel_loop.h"
#include "duel/state.h"
#include "duel_fixture.h"
#include "host/common/session.h"
#include "pc/machine.h"
#include "screen/draw.h"
#include "support/watched_script_host.h"

namespace {

using duel_test::kFloor;

// Runs duel code inside the test process on an emulated machine and judges it by the display
// memory and palette seen at each retrace. A test rests the choppers, plants motionless shots
// inside them, sets host_.onRetrace and runs one frame or a whole duel while that hook collects
// what is shown. The hooks refer to the test's locals, so each test clears its hook once the run
// returns.
class WatchedDuel : public ::testing::Test {
protected:
    WatchedDuel() : session_(host::SessionOptions{}), host_(session_), machine_(host_, AIRBRAWL_DATA_DIR) {
        duel_test::StartEmptyDuel();
        InstallKeyboardHandler();
    }
    // Members are built in declaration order and each is passed to the next one's constructor, so
    // this order must stay.
    host::Session session_;
    test::WatchedScriptHost host_;
    pc::Machine machine_;
};

// The explosion image shown in a 16 x 11 box, or -1 for none.
int ExplosionShown(const pc::Vga& vga, int x, int y) {
    // The first image matching in every pixel wins; a single differing pixel rejects an image.
    for (int image = 40; image < 52; image++) {
        bool same = true;
        for (int r = 0; r < kChopperRows && same; r++) {
            for (int j = 0; j < 16 && same; j++) {
                same = vga.memory()[(y + r) * 320 + x + j] == SpriteSheet[image * kSpriteBytes + r * 16 + j];
            }
        }
        if (same) return image;
    }
    return -1;
}

// The DAC holds three components per entry, so entry 96, player 1's first lamp, is read from bytes
// 288 to 290.
bool LampLit(const pc::Vga& vga, int entry) {
    return vga.dac()[entry * 3] == 63 && vga.dac()[entry * 3 + 1] == 15 && vga.dac()[entry * 3 + 2] == 7;
}

void PlaceAtRest(int player, int column, int row) {
    Chopper& c = Duel.Choppers[player];
    // Positions count 128ths of a pixel: column 60 is stored as 7680. Equal current and previous
    // positions leave no movement between them.
    c.X = c.PreviousX = static_cast<uint16_t>(column << 7);
    c.Y = c.PreviousY = static_cast<uint16_t>(row << 7);
    c.VerticalDirection = Heading::TowardsLarger;
}

// A shot of the other player's just inside the chopper's box.
void ShotInto(int player) {
    const Chopper& c = Duel.Choppers[player];
    // Four pixels right of the chopper's left edge: at column 60 that is 7680 + 512 = 8192, column
    // 64.
    Duel.Shots[1 - player][0] = Shot{.X = static_cast<uint16_t>(c.X + 4 * 128),
                                     .Y = static_cast<uint16_t>(c.Y),
                                     .HorizontalSpeed = 0,
                                     .VerticalSpeed = 0,
                                     .HorizontalDirection = ShotHeading::TowardsSmaller,
                                     .VerticalDirection = ShotHeading::TowardsSmaller,
                                     .Active = 1};
}

// Player 1's twelve images, four frames each, then player 2's lamp, then player 2's explosion.
TEST_F(WatchedDuel, BothDestroyedInOneFrameExplodePlayerOneFirst) {
    PlaceAtRest(0, 60, 100);
    PlaceAtRest(1, 200, 100);
    // Row 111 is the first one below an 11-row box placed at row 100, so both choppers have floor
    // directly under them.
    std::memset(&Screen()[111 * 320], kFloor, 320);
    ShotInto(0);
    ShotInto(1);
    std::vector<int> one, two;
    std::optional<size_t> lampTwoAt, lampOneAt;
    host_.onRetrace = [&](uint64_t, const pc::Vga& vga, pc::HostInput&) {
        one.push_back(ExplosionShown(vga, 60, 100));
        two.push_back(ExplosionShown(vga, 200, 100));
        // The pictures were pushed just above, so size() - 1 is this retrace's index and lamps and
        // pictures share one time scale.
        if (!lampTwoAt && LampLit(vga, 112)) lampTwoAt = one.size() - 1;
        if (!lampOneAt && LampLit(vga, 96)) lampOneAt = one.size() - 1;
    };
    RunDuelFrame();
    WaitRetrace();  // one more picture, after the frame's end
    host_.onRetrace = nullptr;

    std::vector<int> explosion;
    for (int image = 40; image < 52; image++) explosion.insert(explosion.end(), 4, image);
    auto shown = [](const std::vector<int>& frames) {
        std::vector<int> images;
        for (int image : frames) {
            if (image >= 0) images.push_back(image);
        }
        return images;
    };
    EXPECT_EQ(shown(one), explosion);
    EXPECT_EQ(shown(two), explosion);
    auto first = [](const std::vector<int>& frames) {
        for (size_t i = 0; i < frames.size(); i++) {
            if (frames[i] >= 0) return i;
        }
        return frames.size();
    };
    ASSERT_TRUE(lampTwoAt && lampOneAt);
    // Twelve images of four frames fill 48 retraces: an explosion first seen at index 5 is last
    // seen at 52, so the lamp may light from 53 on.
    EXPECT_LE(first(one) + 48, *lampTwoAt) << "player 1's explosion ends before player 2 scores";
    EXPECT_LE(*lampTwoAt, first(two)) << "player 2 scores before its own explosion starts";
    EXPECT_GT(*lampOneAt, first(two) + 47);
    EXPECT_EQ(Duel.Choppers[0].Score, 1);
    EXPECT_EQ(Duel.Choppers[1].Score, 1);
}

// The message stands over the battlefield until Escape comes, and then the duel returns.
TEST_F(WatchedDuel, AfterTheTenthKillTheMessageWaitsForEscape) {
    PlaceAtRest(0, 60, 100);
    PlaceAtRest(1, 200, 100);
    std::memset(&Screen()[111 * 320], kFloor, 320);
    // One short of ten, so the single shot planted below decides the duel.
    Duel.Choppers[1].Score = 9;
    ShotInto(0);
    constexpr uint64_t kEscapeFrame = 400;
    std::optional<uint64_t> messageFrom;
    host_.onRetrace = [&](uint64_t frame, const pc::Vga& vga, pc::HostInput& input) {
        if (frame == kEscapeFrame) input.keyboardBytes.push_back(pc::scan::kEscape);
        // Row 95 cuts through the text that starts at row 92; twelve centred 8-pixel letters span
        // columns 112 to 207.
        for (int x = 112; x < 208 && !messageFrom; x++) {
            if (vga.memory()[95 * 320 + x] == kTextColour) messageFrom = frame;
        }
    };
    RunDuel();
    host_.onRetrace = nullptr;
    EXPECT_EQ(machine_.frame(), kEscapeFrame);
    ASSERT_TRUE(messageFrom);
    EXPECT_LT(*messageFrom, 60u) << "drawn right after the explosion";
    EXPECT_TRUE(duel_test::CentredTextShown("PLAYER 2 WON", 92));
    EXPECT_TRUE(duel_test::CentredTextShown("PRESS ESC", 100));
}

}  // namespace

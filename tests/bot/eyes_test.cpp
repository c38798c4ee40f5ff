// Reading a picture: the duel from its panel, each chopper's box and facing,
// the shots, the gauges and lamps from the palette, and the menu's schemes.
#include <gtest/gtest.h>

#include "bot/eyes.h"
#include "picture.h"

namespace {

using bot_test::Picture;

TEST(Eyes, FindEachChopperItsFacingAndTheShots) {
    Picture picture;
    picture.Chopper(0, true, 40, 100);
    picture.Chopper(1, false, 200, 60);
    picture.Shot(120, 107);
    picture.Shot(3, 190);
    bot::Sight sight = bot::Eyes(bot_test::GameLook()).See(picture.vga);
    ASSERT_TRUE(sight.duel);
    ASSERT_TRUE(sight.choppers[0].seen && sight.choppers[1].seen);
    EXPECT_EQ(sight.choppers[0].at, (bot::Point{40, 100}));
    EXPECT_TRUE(sight.choppers[0].facingRight);
    EXPECT_EQ(sight.choppers[1].at, (bot::Point{200, 60}));
    EXPECT_FALSE(sight.choppers[1].facingRight);
    ASSERT_EQ(sight.shotCount, 2);
    EXPECT_EQ(sight.shots[0], (bot::Point{120, 107}));
    EXPECT_EQ(sight.shots[1], (bot::Point{3, 190}));
}

// A chopper overlapped by the other, or half under a wall, is still found where most of it shows.
TEST(Eyes, AChopperPartlyCoveredIsFoundAndOneGoneIsNot) {
    Picture picture;
    picture.Chopper(0, false, 100, 100);
    picture.Fill(100, 104, 2, 2, bot_test::kWall);
    bot::Sight sight = bot::Eyes(bot_test::GameLook()).See(picture.vga);
    EXPECT_TRUE(sight.choppers[0].seen);
    EXPECT_EQ(sight.choppers[0].at, (bot::Point{100, 100}));
    EXPECT_FALSE(sight.choppers[1].seen) << "player 2 is exploding, or not drawn yet";
}

TEST(Eyes, ReadTheGaugesAndLampsFromThePalette) {
    Picture picture;
    picture.Gauges(12, 32);
    picture.Lamps(1, 3);
    bot::Sight sight = bot::Eyes(bot_test::GameLook()).See(picture.vga);
    EXPECT_EQ(sight.fuel[0], 12);
    EXPECT_EQ(sight.fuel[1], 32);
    EXPECT_EQ(sight.lampsLit[0], 0);
    EXPECT_EQ(sight.lampsLit[1], 3);
}

// The menu names the schemes in its fields; any other screen is no duel and names none.
TEST(Eyes, ReadTheSchemesTheMenuShows) {
    const bot::Look& look = bot_test::GameLook();
    Picture picture;
    picture.Fill(0, 0, pc::kScreenWidth, pc::kScreenHeight, 0);
    picture.SchemeName(0, bot::kJoystickScheme);
    picture.SchemeName(1, 0);
    bot::Sight sight = bot::Eyes(look).See(picture.vga);
    EXPECT_FALSE(sight.duel);
    EXPECT_EQ(sight.scheme[0], bot::kJoystickScheme);
    EXPECT_EQ(sight.scheme[1], 0);
    picture.vga.memory()[look.schemeFieldY[1] * pc::kScreenWidth + look.schemeFieldX + 3] ^= kShotColour;
    EXPECT_FALSE(bot::Eyes(look).See(picture.vga).scheme[1]) << "one pixel off is no name";
}

}  // namespace

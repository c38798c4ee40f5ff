// The hosts' one reader of words and numbers, shared by the script and the test joystick file.
#include "host/common/words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// Checks how host::Words splits a line and which words host::ParseNumber accepts as numbers.
TEST(Words, AreSplitAtSpacesTabsAndCarriageReturns) {
    using W = std::vector<std::string_view>;
    EXPECT_EQ(host::Words("10 axis\t0  -5\r"), (W{"10", "axis", "0", "-5"}));
    EXPECT_EQ(host::Words(" \t\r"), W{});
    EXPECT_EQ(host::Words("one"), W{"one"});
}

TEST(Numbers, AreWholeDecimalWordsThatFitTheirType) {
    struct Case {
        std::string_view text;
        bool good;
        // Compared only when the word is good. The longest case, 18446744073709551616, is 2 to the
        // 64th, one more than uint64_t holds.
        uint64_t value;
    };
    const Case cases[] = {
        {"0", true, 0},    {"4200", true, 4200}, {"-1", false, 0},   {"+5", false, 0},
        {"12x", false, 0}, {"", false, 0},       {"0x10", false, 0}, {"18446744073709551616", false, 0}};
    for (const Case& c : cases) {
        uint64_t value = 0;
        EXPECT_EQ(host::ParseNumber(c.text, value), c.good) << c.text;
        if (c.good) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // A minus sign is accepted for a signed type, while "-1" is refused above for an unsigned one.
    int axis = 0;
    EXPECT_TRUE(host::ParseNumber("-32768", axis));
    EXPECT_EQ(axis, -32768);
}

}  // namespace

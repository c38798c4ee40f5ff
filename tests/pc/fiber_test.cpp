// The program's own stack: entered and left, and its used top saved and put back, so
// that a local of the program comes back with the value it had when it was saved.
#include "pc/fiber.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Counting {
    std::unique_ptr<pc::Fiber> fiber;
    int seen = 0;  // what the body last said, kept outside its stack
    int steps = 0;
};

// Counts on its own stack, in a local and down a few calls deep, and yields at each count.
int CountDown(Counting& c, int depth, int count) {
    if (depth > 0) return CountDown(c, depth - 1, count) + 1;
    for (int i = 0; i < c.steps; i++) {
        count++;
        c.seen = count;
        c.fiber->Yield();
    }
    return count;
}

void Body(void* argument) {
    Counting& c = *static_cast<Counting*>(argument);
    c.seen = CountDown(c, 5, 0);
}

TEST(Fiber, RunsUntilEachYieldAndFinishesWhenItsBodyReturns) {
    Counting c;
    c.steps = 3;
    c.fiber = std::make_unique<pc::Fiber>(&Body, &c);
    for (int expected = 1; expected <= 3; expected++) {
        c.fiber->Resume();
        EXPECT_EQ(c.seen, expected);
        EXPECT_FALSE(c.fiber->finished());
    }
    c.fiber->Resume();
    EXPECT_TRUE(c.fiber->finished());
    EXPECT_EQ(c.seen, 3 + 5) << "each of the five calls above the loop added one on the way out";
}

TEST(Fiber, ARestoredStackResumesWhereItWasSavedAndCanBeRestoredAgain) {
    Counting c;
    c.steps = 100;
    c.fiber = std::make_unique<pc::Fiber>(&Body, &c);
    for (int i = 0; i < 10; i++) c.fiber->Resume();
    ASSERT_EQ(c.seen, 10);
    auto state = std::make_unique<pc::FiberState>();
    auto stack = std::make_unique<pc::SavedStack>();
    c.fiber->Save(*state, *stack);
    EXPECT_GT(stack->bytes, 0u);
    EXPECT_EQ(stack->bytes, c.fiber->usedStackBytes());
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < 25; i++) c.fiber->Resume();
        ASSERT_EQ(c.seen, 35);
        c.fiber->Restore(*state, *stack);
        c.fiber->Resume();
        EXPECT_EQ(c.seen, 11) << "the loop's local came back as it was at the save, round " << round;
        c.fiber->Restore(*state, *stack);
    }
}

TEST(Fiber, AFinishedFiberRestoredFromBeforeItsEndRunsAgain) {
    Counting c;
    c.steps = 2;
    c.fiber = std::make_unique<pc::Fiber>(&Body, &c);
    c.fiber->Resume();
    auto state = std::make_unique<pc::FiberState>();
    auto stack = std::make_unique<pc::SavedStack>();
    c.fiber->Save(*state, *stack);
    c.fiber->Resume();
    c.fiber->Resume();
    ASSERT_TRUE(c.fiber->finished());
    c.fiber->Restore(*state, *stack);
    EXPECT_FALSE(c.fiber->finished());
    c.fiber->Resume();
    EXPECT_EQ(c.seen, 2);
}

}  // namespace

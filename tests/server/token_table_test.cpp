// The flat table of seats by token, against std::map: random tokens taken,
// looked up and given back in a table that grows and wraps, so that every
// probe sequence, the holes an erase leaves and their mending are tried.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "server/token_table.h"

namespace {

using server::TokenTable;

TEST(TokenTable, AgreesWithAMapThroughGrowthAndErasures) {
    std::mt19937_64 random(23);
    // Few distinct tokens, so that the same ones come back after they were erased.
    std::vector<uint64_t> pool(3000);
    for (uint64_t& token : pool) token = random() | 1;
    TokenTable<int> table;
    std::map<uint64_t, int> expected;
    for (int step = 0; step < 200'000; step++) {
        uint64_t token = pool[random() % pool.size()];
        switch (random() % 3) {
            case 0:
                table.Insert(token, step);
                expected[token] = step;
                break;
            case 1:
                table.Erase(token);
                expected.erase(token);
                break;
            default: {
                int* found = table.Find(token);
                auto held = expected.find(token);
                ASSERT_EQ(found != nullptr, held != expected.end()) << "step " << step;
                if (found) {
                    ASSERT_EQ(*found, held->second) << "step " << step;
                }
            }
        }
        ASSERT_EQ(table.size(), expected.size()) << "step " << step;
    }
    for (uint64_t token : pool) EXPECT_EQ(table.Contains(token), expected.count(token) == 1);
    EXPECT_FALSE(table.Contains(0)) << "0 marks a free slot and is never a token";
}

}  // namespace

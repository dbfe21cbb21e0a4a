#include "animation/PermutationGenerator.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> take(PermutationGenerator<std::string>& generator, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(generator.nextObject().value_or("<none>"));
    return out;
}

TEST(PermutationGenerator, WithoutShufflingHandsOutInOrderAndWraps) {
    PermutationGenerator<std::string> generator({"a", "b", "c"}, false, false);
    EXPECT_EQ(generator.currentObject(), "a");
    EXPECT_EQ(take(generator, 5), (std::vector<std::string>{"a", "b", "c", "a", "b"}));
    EXPECT_EQ(generator.currentObject(), "c");
    EXPECT_TRUE(generator.containsObject("b"));
    EXPECT_FALSE(generator.containsObject("d"));
}

TEST(PermutationGenerator, ShufflesWithTwoDrawsPerSwapAndStartsAtARandomPlace) {
    // Six rounds for three elements: (0,1) b a c; (2,2) no swap; (0,2) c a b; (1,2) c b a;
    // (0,0) no swap; (5,4) = (2,1) c a b. Then the start: 7 % 3 = 1.
    testenv::ScriptedRandom random({0, 1, 2, 2, 0, 2, 1, 2, 0, 0, 5, 4, 7});
    PermutationGenerator<std::string> generator({"a", "b", "c"}, true, true);
    EXPECT_EQ(generator.elements(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(take(generator, 4), (std::vector<std::string>{"a", "b", "c", "a"}));
}

TEST(PermutationGenerator, EmptyListPicksNothingAndDrawsNothing) {
    testenv::ScriptedRandom random({});
    PermutationGenerator<std::string> generator({}, true, true);
    EXPECT_FALSE(generator.nextObject());
    EXPECT_FALSE(generator.currentObject());

    PermutationGenerator<int> zero;
    EXPECT_EQ(zero.nextObject(), 0);
    EXPECT_EQ(zero.nextObject(), 0);
}

} // namespace

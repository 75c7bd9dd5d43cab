// The shared 15-bit generator: a reserved run gives exactly the draws the
// same number of single calls would have, and the shared sequence goes on
// after them as if they had been drawn one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/system/random15.h"

namespace random15_test {

TEST(Random15Test, AReservedRunIsTheSequenceOfSingleDraws) {
    struct Case {
        std::uint32_t seed;
        std::uint32_t count;
    };
    // Counts with every bit pattern the jump composes, and a long one.
    const Case cases[] = {{1, 0}, {1, 1}, {7, 2}, {7, 3}, {0xFFFFFFFFu, 5}, {12345, 64}, {99, 103680}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        platform::SeedRandom15(c.seed);
        std::vector<int> single(c.count);
        for (int& value : single) value = platform::Random15();
        const int after = platform::Random15();

        platform::SeedRandom15(c.seed);
        platform::Random15Run run = platform::ReserveRandom15(c.count);
        for (std::uint32_t i = 0; i < c.count; ++i) ASSERT_EQ(run.Next(), single[i]) << i;
        EXPECT_EQ(platform::Random15(), after);

        // Taken five at a time (a partial batch drawn singly).
        platform::SeedRandom15(c.seed);
        platform::Random15Run batches = platform::ReserveRandom15(c.count);
        std::uint32_t i = 0;
        for (; i + 5 <= c.count; i += 5) {
            int values[5];
            batches.Take(values);
            for (std::uint32_t j = 0; j < 5; ++j) ASSERT_EQ(values[j], single[i + j]) << i + j;
        }
        for (; i < c.count; ++i) ASSERT_EQ(batches.Next(), single[i]) << i;
    }
    platform::SeedRandom15(1);
}

}  // namespace random15_test

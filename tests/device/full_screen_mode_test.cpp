// The display mode an exclusive full-screen switch takes.
#include <gtest/gtest.h>

#include "device/display/full_screen_mode.h"

namespace {

TEST(FullScreenModeTest, TheBestDepthWithTheLeastExcessIsTaken) {
    using Modes = std::vector<FullScreenModeCandidate>;
    struct Row {
        const char* what;
        Modes modes;
        std::int32_t bits;
        // Index into modes, or -1 when no mode fits.
        std::int32_t expected;
    };
    // Every row asks for 1920 x 1080. In the row on smaller excess, 2560 x 1440 at 32 bits is
    // taken first with 640 x 360 to spare; the exact 16-bit mode after it does not displace it, so
    // the result is index 0.
    const Row rows[] = {
        {"16 taken first, replaced by 32; the larger mode never",
         {{1920, 1080, 16}, {1920, 1080, 32}, {2560, 1440, 16}, {2560, 1440, 32}}, 32, 1},
        {"a 24-bit mode after the 32-bit one does not replace it", {{1920, 1080, 16}, {1920, 1080, 32}, {1920, 1080, 24}},
         32, 1},
        {"a 16-bit request on 32-bit modes only", {{1280, 720, 32}, {1920, 1080, 32}, {2560, 1440, 32}}, 16, 1},
        {"a 16-bit request prefers 16", {{1920, 1080, 32}, {1920, 1080, 16}}, 16, 1},
        {"nothing large enough", {{1280, 720, 32}, {1600, 900, 32}}, 32, -1},
        {"8-bit modes never count", {{1920, 1080, 8}}, 32, -1},
        {"depths outside the request's row never count", {{1920, 1080, 15}}, 32, -1},
        {"an unknown requested depth keeps the first fit", {{2560, 1440, 32}, {1920, 1080, 16}}, 0, 0},
        {"a smaller excess alone does not replace a better depth", {{2560, 1440, 32}, {1920, 1080, 16}}, 32, 0},
        {"no modes", {}, 32, -1},
    };
    for (const Row& row : rows) {
        // Names the row in a failure message, since the rows share one EXPECT_EQ.
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ChooseFullScreenMode(row.modes, 1920, 1080, row.bits), row.expected);
    }
}

}  // namespace

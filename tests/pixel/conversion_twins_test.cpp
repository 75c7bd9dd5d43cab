// The twins of the conversions, the delta-plane rows and the premultiplied
// levels: the portable kernels' results, bit for bit, on rows of every
// length the harness tries, both phases of each row, and long rows.
#include "pixel/conversion_twins.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pixel/adjust_kernels.h"
#include "pixel/conversion_kernels.h"
#include "pixel/pixel_library.h"
#include "pixel/row_decoders.h"
#include "tests/fixtures/simd_harness.h"

namespace {

#if defined(__x86_64__)

using simd_harness::GuardedRow;
using simd_harness::PixelRow;

// The fixture's tests hand the same input to an Mmx kernel and to its portable namesake and
// compare the output rows element by element. Buffers are sized for the pixels a call may write,
// while both kernels receive the raw count, so negative counts are exercised too.
class ConversionTwins : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelLibrary(); }

    static std::vector<int> Counts() {
        std::vector<int> counts = simd_harness::RowCounts();
        // A negative count has to behave like an empty row; 31, 32 and 33 straddle a power of two,
        // and 100 and 131 make longer rows.
        for (int extra : {-3, 31, 32, 33, 100, 131}) counts.push_back(extra);
        return counts;
    }
};

// Copies out the row's own elements, without its guards, so that gtest can compare two rows and
// print them. Writes beyond the row are invisible to that comparison and need the GuardIntact
// check.
template <typename T>
std::vector<T> Elements(const GuardedRow<T>& row) {
    return std::vector<T>(row.data(), row.data() + row.size());
}

TEST_F(ConversionTwins, TwentyFourBitRows) {
    std::mt19937 random(1);
    for (int count : Counts())
        for (int phase : simd_harness::kPhases) {
            const int n = count > 0 ? count : 0;
            // Three bytes per pixel and no padding: 33 pixels give 99 source bytes, so a kernel
            // that loads whole 32-bit words has to treat the end of the row specially.
            GuardedRow<std::uint8_t> src(3 * n, phase);
            for (int i = 0; i < 3 * n; ++i) src[i] = static_cast<std::uint8_t>(random());
            PixelRow twin(n, phase), port(n, phase);
            Rgb24ToArgb32LineMmx(twin.data(), src.data(), count);
            portable::Rgb24ToArgb32Line(port.data(), src.data(), count);
            ASSERT_EQ(Elements(twin), Elements(port)) << "count " << count << ", phase " << phase;
            ASSERT_TRUE(twin.GuardIntact());
        }
}

TEST_F(ConversionTwins, DitheredRowsAtEveryPhase) {
    simd_harness::EdgeWeightedSource source(2);
    for (int count : Counts())
        for (int phase : simd_harness::kPhases)
            for (int x = -1; x < 5; ++x)
                for (int y = 0; y < 4; ++y) {
                    const int n = count > 0 ? count : 0;
                    PixelRow src(n, phase);
                    source.Fill(src);
                    // Both formats write into the same pair of rows. The 555 pass starts from the
                    // 565 results, which the assertion between them has shown equal, so the pair
                    // still starts out alike.
                    GuardedRow<std::uint16_t> twin(n, phase), port(n, phase);
                    Argb32ToRgb565DitherLineMmx(twin.data(), src.data(), count, x, y);
                    portable::Argb32ToRgb565DitherLine(port.data(), src.data(), count, x, y);
                    ASSERT_EQ(Elements(twin), Elements(port)) << "565, count " << count << " at " << x << ", " << y;
                    Argb32ToRgb555DitherLineMmx(twin.data(), src.data(), count, x, y);
                    portable::Argb32ToRgb555DitherLine(port.data(), src.data(), count, x, y);
                    ASSERT_EQ(Elements(twin), Elements(port)) << "555, count " << count << " at " << x << ", " << y;
                    ASSERT_TRUE(twin.GuardIntact());
                }
}

TEST_F(ConversionTwins, DeltaPlaneRows) {
    std::mt19937 random(3);
    simd_harness::EdgeWeightedSource source(4);
    for (int count : Counts())
        for (int phase : simd_harness::kPhases) {
            const int n = count > 0 ? count : 0;
            // Each row is held through a unique_ptr so that growing the vector moves pointers, not
            // rows; the raw addresses stored in planes stay valid until both forms have run.
            std::vector<std::unique_ptr<GuardedRow<std::uint8_t>>> planeRows;
            const std::uint8_t* planes[4];
            for (auto& plane : planes) {
                planeRows.push_back(std::make_unique<GuardedRow<std::uint8_t>>(n, phase));
                for (int i = 0; i < n; ++i) (*planeRows.back())[i] = static_cast<std::uint8_t>(random());
                plane = planeRows.back()->data();
            }
            PixelRow prev(n, phase);
            source.Fill(prev);
            for (bool four : {false, true}) {
                PixelRow twin(n, phase), port(n, phase);
                (four ? DeltaPlanes4LineMmx : DeltaPlanes3LineMmx)(twin.data(), prev.data(), planes, count);
                (four ? portable::DeltaPlanes4Line : portable::DeltaPlanes3Line)(port.data(), prev.data(), planes,
                                                                                  count);
                ASSERT_EQ(Elements(twin), Elements(port)) << (four ? "four" : "three") << " planes, count " << count;
                ASSERT_TRUE(twin.GuardIntact());
            }
        }
}

TEST_F(ConversionTwins, PremultipliedLevels) {
    std::mt19937 random(5);
    simd_harness::EdgeWeightedSource source(6);
    std::vector<std::uint8_t> table(768);
    for (int round = 0; round < 3; ++round) {
        // Round 0 is a flat table of 255s, the largest entry; the later rounds draw each entry at
        // random.
        for (auto& entry : table) entry = static_cast<std::uint8_t>(round == 0 ? 255 : random());
        for (int count : Counts())
            for (int phase : simd_harness::kPhases) {
                PixelRow twin(count > 0 ? count : 0, phase), port(count > 0 ? count : 0, phase);
                // These kernels work in place, so the row is both input and output. About a third
                // of its pixels then have their colour bytes masked to 63 or less while alpha
                // stays: 0x80FFFFFF with random bits 0x123456 becomes 0x80123416.
                source.Fill(twin);
                // Premultiplied pixels, with colour bytes above the alpha too.
                for (int i = 0; i < twin.size(); ++i)
                    if (random() % 3 == 0) twin[i] &= 0xff000000u | (random() & 0x3f3f3f);
                // The copy has to follow the masking and precede both calls, or the two kernels
                // would start from different pixels.
                port.CopyFrom(twin);
                LevelsPmLineMmx(twin.data(), count, table.data());
                portable::LevelsPmLine(port.data(), count, table.data());
                ASSERT_EQ(Elements(twin), Elements(port)) << "count " << count << ", round " << round;
            }
    }
}

#endif

}  // namespace

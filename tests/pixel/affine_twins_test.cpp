// The six transformed-row twins against their portable kernels, bit for bit:
// random paths through a random picture, every row length the harness tries,
// both phases of the destination row.
#include "pixel/affine_twins.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pixel/affine_kernels.h"
#include "pixel/pixel_library.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/pixel/affine_model.h"

namespace {

#if defined(__x86_64__)

// One row of the comparison. Either the plain pair or the pair taking an opacity is filled in and
// the other stays null; the test branches on whether twin is null, so an entry for an opacity
// kernel must leave the first two pointers null.
struct Pair {
    const char* name;
    AffineKernel twin = nullptr, portable = nullptr;
    AffineOpaKernel twinOpa = nullptr, portableOpa = nullptr;
    bool bilinear = false;
};

const Pair kPairs[] = {
    {"CopyAffineLine", CopyAffineLineMmx, portable::CopyAffineLine},
    {"CopyAffineOpaLine", nullptr, nullptr, CopyAffineOpaLineMmx, portable::CopyAffineOpaLine},
    {"CopyAffineBilinearLine", CopyAffineBilinearLineMmx, portable::CopyAffineBilinearLine, nullptr, nullptr, true},
    {"CopyAffineBilinearOpaLine", nullptr, nullptr, CopyAffineBilinearOpaLineMmx, portable::CopyAffineBilinearOpaLine,
     true},
    {"PremulAlphaAffineBilinearLine", PremulAlphaAffineBilinearLineMmx, portable::PremulAlphaAffineBilinearLine,
     nullptr, nullptr, true},
    {"PremulAlphaAffineBilinearOpaLine", nullptr, nullptr, PremulAlphaAffineBilinearOpaLineMmx,
     portable::PremulAlphaAffineBilinearOpaLine, true},
};

TEST(AffineTwins, GiveThePortableRows) {
    InitPixelLibrary();
    // The fixed seed makes each run repeat the same cases. Picture, paths and opacities all draw
    // from this one generator, so adding or reordering pairs changes the cases that later pairs
    // get.
    std::mt19937 random(51);
    const affine_model::Picture src = affine_model::RandomPicture(random, 29, 21);
    simd_harness::EdgeWeightedSource pixels(52);
    std::vector<int> counts = simd_harness::RowCounts();
    // A negative count gets rows of size 0 below, so the pixel loop compares nothing and the guard
    // check alone shows that the twin wrote nothing outside its row.
    counts.push_back(simd_harness::kNegativeCount);
    for (const Pair& p : kPairs)
        for (int count : counts)
            for (int phase : simd_harness::kPhases)
                for (int round = 0; round < 4; ++round) {
                    const affine_model::Path path = affine_model::RandomPath(random, src, count, p.bilinear);
                    // Drawn for the plain kernels too, though they don't take it. The modulus
                    // relies on kOpacities holding at least eight entries.
                    const int opacity = simd_harness::kOpacities[random() % 8];
                    simd_harness::PixelRow twin(count > 0 ? count : 0, phase), port(count > 0 ? count : 0, phase);
                    pixels.Fill(twin);
                    // Both rows must start from the same destination pixels, since a kernel may
                    // blend with them or leave them alone; a difference afterwards then comes from
                    // the kernels.
                    port.CopyFrom(twin);
                    if (p.twin) {
                        p.twin(twin.data(), count, src.pixels.data(), path.u, path.v, path.du, path.dv, src.Pitch());
                        p.portable(port.data(), count, src.pixels.data(), path.u, path.v, path.du, path.dv,
                                   src.Pitch());
                    } else {
                        p.twinOpa(twin.data(), count, src.pixels.data(), path.u, path.v, path.du, path.dv, src.Pitch(),
                                  opacity);
                        p.portableOpa(port.data(), count, src.pixels.data(), path.u, path.v, path.du, path.dv,
                                      src.Pitch(), opacity);
                    }
                    ASSERT_TRUE(twin.GuardIntact()) << p.name;
                    for (int i = 0; i < twin.size(); ++i)
                        ASSERT_EQ(twin[i], port[i]) << p.name << ", pixel " << i << " of " << count << ", phase "
                                                    << phase << ", opacity " << opacity;
                }
}

#endif

}  // namespace

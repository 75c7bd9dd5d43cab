// Which entries the box, arithmetic, scaled and row-doubling twins take:
// with the processor's own word each sits in its entries (the subtract
// opacity twin in both opacity entries), with the word 0 every entry keeps
// its portable kernel.
#include <gtest/gtest.h>

#include <cstdint>

#include "pixel/arith_kernels_simd.h"
#include "pixel/arithmetic_kernels.h"
#include "pixel/box_kernels.h"
#include "pixel/box_kernels_simd.h"
#include "pixel/cpu_features.h"
#include "pixel/fill_channel_kernels.h"
#include "pixel/kernel_table.h"
#include "pixel/scaled_kernels.h"
#include "pixel/simd_selection.h"
#include "pixel/stretch_kernels_simd.h"

#if defined(__x86_64__)

namespace {

// Applies check(entry, twin, its AVX2 body or null, portable kernel) to
// every entry of these twins.
template <typename Check>
void ForEachTwin(Check&& check) {
// The empty braces make a null pointer of the twin's own type. A bare nullptr would have another
// type, and the callers could not choose between the two bodies in one expression.
#define TWIN(entry, twin) check(#entry, &PixelKernelTable::entry, twin, decltype(&twin){}, portable::entry)
// For twins with an AVX2 body, found by pasting Avx2 onto the twin's name.
#define TWIN_AVX2(entry, twin) check(#entry, &PixelKernelTable::entry, twin, twin##Avx2, portable::entry)
    TWIN_AVX2(BoxColumnUpdateLine, BoxColumnUpdateLineMmx);
    TWIN_AVX2(BoxColumnUpdateDaLine, BoxColumnUpdateDaLineMmx);
    TWIN_AVX2(BoxColumnUpdate32Line, BoxColumnUpdate32LineMmx);
    TWIN_AVX2(BoxColumnUpdate32DaLine, BoxColumnUpdate32DaLineMmx);
    TWIN_AVX2(BoxAverageLine, BoxAverageLineMmx);
    TWIN_AVX2(BoxAverageDaLine, BoxAverageDaLineMmx);
    TWIN_AVX2(BoxAverage32Line, BoxAverage32LineMmx);
    TWIN_AVX2(BoxAverage32DaLine, BoxAverage32DaLineMmx);
    TWIN(SubtractLine, SubtractLineMmx);
    TWIN(SubtractDaLine, SubtractDaLineMmx);
    TWIN(SubtractOpaLine, SubtractOpaLineMmx);
    // Written out because the names don't follow the macro's pattern: both subtract opacity
    // entries share one twin and one portable kernel.
    check("SubtractDaOpaLine", &PixelKernelTable::SubtractDaOpaLine, SubtractOpaLineMmx, decltype(&SubtractOpaLineMmx){},
          portable::SubtractOpaLine);
    TWIN(MultiplyLine, MultiplyLineMmx);
    TWIN(MultiplyDaLine, MultiplyDaLineMmx);
    TWIN(MultiplyOpaLine, MultiplyOpaLineMmx);
    TWIN(MultiplyDaOpaLine, MultiplyDaOpaLineMmx);
    TWIN(DarkenLine, DarkenLineMmx);
    TWIN(DarkenDaLine, DarkenDaLineMmx);
    TWIN(LightenLine, LightenLineMmx);
    TWIN(LightenDaLine, LightenDaLineMmx);
    TWIN(ScreenLine, ScreenLineMmx);
    TWIN(ScreenDaLine, ScreenDaLineMmx);
    TWIN(ScreenOpaLine, ScreenOpaLineMmx);
    TWIN(ScreenDaOpaLine, ScreenDaOpaLineMmx);
    TWIN(CopyStretchLine, CopyStretchLineMmx);
    TWIN(CopyStretchOpaLine, CopyStretchOpaLineMmx);
    TWIN(AlphaStretchLine, AlphaStretchLineMmx);
    TWIN(PremulAlphaStretchLine, PremulAlphaStretchLineMmx);
    // Of the bilinear twins only the forms without opacity have an AVX2 body; the opacity forms
    // keep the same twin either way.
    TWIN_AVX2(CopyBilinearLine, CopyBilinearLineMmx);
    TWIN(CopyBilinearOpaLine, CopyBilinearOpaLineMmx);
    TWIN_AVX2(PremulAlphaBilinearLine, PremulAlphaBilinearLineMmx);
    TWIN(PremulAlphaBilinearOpaLine, PremulAlphaBilinearOpaLineMmx);
    TWIN(AverageRowsLine, AverageRowsLineMmx);
    TWIN(DoubleWidthLine, DoubleWidthLineMmx);
    TWIN(DoubleWidthMirrorLine, DoubleWidthMirrorLineMmx);
#undef TWIN
#undef TWIN_AVX2
}

TEST(BlitTwinSelection, TheDetectedWordInstallsTheTwins) {
    const std::uint32_t word = DetectCpuFeaturesGuarded();
    // Everything below expects twins in the table, which takes the MMX bit, so the test stops here
    // without it.
    ASSERT_TRUE((word & kCpuMmx) != 0);
    // AVX2 is a separate argument and not read from the word. Both values can be tried on any
    // processor, as the table is only compared and no kernel is called.
    for (bool avx2 : {false, true}) {
        const PixelKernelTable table = MakePixelKernelTable(word, avx2);
        ForEachTwin([&](const char* name, auto entry, auto twin, auto avx2Body, auto) {
            // Where the AVX2 body is null the ordinary twin is expected even with AVX2 on.
            EXPECT_EQ(table.*entry, avx2 && avx2Body ? avx2Body : twin) << name << (avx2 ? ", AVX2" : "");
        });
    }
}

TEST(BlitTwinSelection, WordZeroKeepsThePortableKernels) {
    const PixelKernelTable table = MakePixelKernelTable(0, false);
    // Checks the same entries from the other side: the portable kernel must be there, which would
    // catch a twin installed without its feature bit.
    ForEachTwin([&](const char* name, auto entry, auto, auto, auto kernel) { EXPECT_EQ(table.*entry, kernel) << name; });
}

// The MMX word alone installs them too, and the SSE bit the 16-bit averages'.
TEST(BlitTwinSelection, EveryTierTakesTheSameRoutines) {
    // Each word adds one bit to the one before, and the entries must hold the same twins at every
    // step.
    for (std::uint32_t word : {kCpuMmx, kCpuMmx | kCpuMmxExt, kCpuMmx | kCpuMmxExt | kCpuSse}) {
        // AVX2 stays off, so the ordinary twin is the expected body throughout and the fourth
        // argument goes unused.
        const PixelKernelTable table = MakePixelKernelTable(word, false);
        ForEachTwin([&](const char* name, auto entry, auto twin, auto, auto) {
            EXPECT_EQ(table.*entry, twin) << name << ", word " << word;
        });
    }
}

}  // namespace

#endif

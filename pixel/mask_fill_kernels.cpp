/*
 * Paints a row of pixels in one colour, weighted by a coverage byte per pixel, a constant opacity
 * or both. FillMaskRow turns each byte into a level and FillPixel blends it: the Coverage type
 * translates the level into weights, the Destination value decides what happens to alpha. The
 * macro generates the public mask fills from these templates, while the three fills at the end
 * take only an opacity and run their own loops.
 */
#include "pixel/mask_fill_kernels.h"

#include "pixel/packed.h"
#include "pixel/pixel_helpers.h"
#include "pixel/pixel_tables.h"

namespace {

using std::uint32_t;
using std::uint8_t;

// The clamp keeps 255 - o from wrapping in unsigned arithmetic and lets the opacity serve as a
// table index.
uint32_t ClampedOpacity(int opacity) { return static_cast<uint32_t>(opacity < 0 ? 0 : opacity > 255 ? 255 : opacity); }

// 8-bit coverage: the level is the byte, a weight out of 256 as it is.
struct Coverage8 {
    static uint32_t Level(uint8_t m) { return m; }
    // Full coverage is 255 of 256, so it can stop one short of the colour: from 0 towards 255 it
    // gives 255 * 255 >> 8 = 254.
    static uint32_t MixWeight(uint32_t c) { return c; }
    static uint32_t PremulAlpha(uint32_t c) { return c; }
    static uint32_t OverWeight(uint32_t c, uint32_t a) { return OverWeightTable[c][a]; }
    static uint32_t OverAlpha(uint32_t c, uint32_t a) { return OverAlphaTable[c][a]; }
};

// 65-level coverage: a level out of 64, so the weight out of 256 is 4c and
// full coverage (64) gives the colour exactly. A byte above 64 would read past
// the 65-row over tables and push the weight past the colour: it counts as 64.
struct Coverage65 {
    static uint32_t Level(uint8_t m) { return m > 64 ? 64 : m; }
    static uint32_t MixWeight(uint32_t c) { return 4 * c; }
    // Only level 64 loses the 1: 256 - 1 = 255, while 63 stays 252. The result fits a byte, so 255
    // - e in FillPixel cannot wrap.
    static uint32_t PremulAlpha(uint32_t c) { return 4 * c - (4 * c >> 8); }  // 64 gives 255
    static uint32_t OverWeight(uint32_t c, uint32_t a) { return OverWeight65Table[c][a]; }
    static uint32_t OverAlpha(uint32_t c, uint32_t a) { return OverAlpha65Table[c][a]; }
};

enum class Destination {
    NoAlpha,   // alpha written 0
    Keep,      // alpha kept
    Straight,  // straight-alpha over, through the over tables
    Premul,    // premultiplied over
};

template <typename Coverage, Destination kDestination>
uint32_t FillPixel(uint32_t d, uint32_t colour, uint32_t c) {
    if constexpr (kDestination == Destination::NoAlpha) {
        // Zero coverage leaves the colour bytes as they were but still clears alpha.
        return packed::Mix(d, colour, Coverage::MixWeight(c));
    } else if constexpr (kDestination == Destination::Keep) {
        return packed::Mix(d, colour, Coverage::MixWeight(c)) | (d & packed::kAlpha);
    } else if constexpr (kDestination == Destination::Straight) {
        const uint32_t a = AlphaOf(d);
        // Mix leaves the alpha byte 0, so the new alpha can simply be ORed in.
        return packed::Mix(d, colour, Coverage::OverWeight(c, a)) | Coverage::OverAlpha(c, a) << 24;
    } else {
        const uint32_t e = Coverage::PremulAlpha(c);
        // The colour is scaled by the weight out of 256, not by e, so level 64 keeps it whole
        // while e is 255.
        return PremulColorOverPixel(d, e, 255 - e, packed::Scale(colour, Coverage::MixWeight(c)));
    }
}

template <typename Coverage, Destination kDestination, bool kOpacity>
void FillMaskRow(uint32_t* dst, const uint8_t* coverage, int count, uint32_t colour, int opacity) {
    const uint32_t o = ClampedOpacity(opacity);
    for (int i = 0; i < count; ++i) {
        const uint32_t level = Coverage::Level(coverage[i]);
        // Opacity 255 is not neutral here: level 64 becomes 64 * 255 >> 8 = 63. The forms without
        // opacity therefore skip the multiplication. The product never exceeds the level, so table
        // indices stay in range.
        const uint32_t c = kOpacity ? level * o >> 8 : level;
        dst[i] = FillPixel<Coverage, kDestination>(dst[i], colour, c);
    }
}

}  // namespace

#define PIXEL_DEFINE_MASK_FILLS(kind, destination)                                                                    \
    void FillMask##kind##Line(uint32_t* dst, const uint8_t* coverage, int count, uint32_t colour) {                   \
        FillMaskRow<Coverage8, Destination::destination, false>(dst, coverage, count, colour, 255);                   \
    }                                                                                                                 \
    void FillMask##kind##OpaLine(uint32_t* dst, const uint8_t* coverage, int count, uint32_t colour, int opacity) {   \
        FillMaskRow<Coverage8, Destination::destination, true>(dst, coverage, count, colour, opacity);                \
    }                                                                                                                 \
    void FillMask65##kind##Line(uint32_t* dst, const uint8_t* coverage, int count, uint32_t colour) {                 \
        FillMaskRow<Coverage65, Destination::destination, false>(dst, coverage, count, colour, 255);                  \
    }                                                                                                                 \
    void FillMask65##kind##OpaLine(uint32_t* dst, const uint8_t* coverage, int count, uint32_t colour, int opacity) { \
        FillMaskRow<Coverage65, Destination::destination, true>(dst, coverage, count, colour, opacity);               \
    }
// The empty kind yields the plain names, such as FillMaskLine and FillMask65OpaLine.
PIXEL_DEFINE_MASK_FILLS(, NoAlpha)
PIXEL_DEFINE_MASK_FILLS(Keep, Keep)
PIXEL_DEFINE_MASK_FILLS(Da, Straight)
PIXEL_DEFINE_MASK_FILLS(Pm, Premul)
#undef PIXEL_DEFINE_MASK_FILLS

void FillKeepOpaLine(uint32_t* dst, int count, uint32_t colour, int opacity) {
    const uint32_t o = ClampedOpacity(opacity);
    // Each channel's sum stays below 65536, so the pairs never carry.
    const uint32_t blueRed = (colour & packed::kBlueRed) * o;
    const uint32_t green = (colour & packed::kGreen) * o;
    for (int i = 0; i < count; ++i) {
        const uint32_t d = dst[i];
        // The weights sum to 255, not 256, so a byte of 200 becomes 199 even at opacity 0. The
        // mask drops the fraction bits that red shifts down between the two channels.
        const uint32_t outBlueRed = ((d & packed::kBlueRed) * (255 - o) + blueRed) >> 8 & packed::kBlueRed;
        const uint32_t outGreen = ((d & packed::kGreen) * (255 - o) + green) >> 8 & packed::kGreen;
        dst[i] = outBlueRed | outGreen | (d & packed::kAlpha);
    }
}

void FillDaOpaLine(uint32_t* dst, int count, uint32_t colour, int opacity) {
    const uint32_t o = ClampedOpacity(opacity);
    for (int i = 0; i < count; ++i) {
        const uint32_t d = dst[i];
        const uint32_t a = AlphaOf(d);
        // The two transparencies multiply: a = 128 and o = 128 give 255 - (127 * 127 >> 8) = 192.
        // Alpha never drops below a.
        dst[i] = packed::Mix(d, colour, OverWeightTable[o][a]) | (255 - ((255 - a) * (255 - o) >> 8)) << 24;
    }
}

void FillPmOpaLine(uint32_t* dst, int count, uint32_t colour, int opacity) {
    const uint32_t o = ClampedOpacity(opacity);
    // The source term is the same for every pixel, so it is scaled once before the loop.
    const uint32_t premultiplied = packed::Scale(colour, o);
    for (int i = 0; i < count; ++i) dst[i] = PremulColorOverPixel(dst[i], o, 255 - o, premultiplied);
}

/*
 * Blends a row of 32-bit source pixels into a destination row in plain integer arithmetic. Apart
 * from the mask eraser, which runs its own loop, the row functions hand BlendRow a function of the
 * old destination pixel d and the source pixel s that yields the new pixel. Multiply, Dodge and
 * Screen go through PerColourChannel, which leaves alpha 0 for the row function to accept or fill
 * in. The other methods work on packed bytes, and their Da forms without opacity keep alpha by
 * presetting the source's alpha byte. An opacity is clamped once per row and captured as k.
 */
#include "pixel/arithmetic_kernels.h"

#include "pixel/opacity.h"
#include "pixel/packed.h"
#include "pixel/pixel_helpers.h"
#include "pixel/pixel_tables.h"

namespace {

using packed::kAlpha;
using packed::kColour;

// The colour channels of d and s through channel(d_c, s_c); alpha byte 0.
template <typename Channel>
std::uint32_t PerColourChannel(std::uint32_t d, std::uint32_t s, Channel channel) {
    std::uint32_t out = 0;
    // A channel result must lie in 0..255: it is ORed in unmasked, so a larger value would spill
    // into the next channel, or from the top colour into alpha. The shifts stop at 16, which is
    // why alpha stays 0.
    for (int shift = 0; shift < 24; shift += 8) out |= channel(d >> shift & 0xFF, s >> shift & 0xFF) << shift;
    return out;
}

// Each colour channel of s moved towards 255 by the opacity:
// 255 - floor((255 - s_c) * k / 256); alpha byte 0.
std::uint32_t TowardsWhite(std::uint32_t s, std::uint32_t k) { return ~packed::Scale(~s, k) & kColour; }

std::uint32_t Multiply(std::uint32_t d, std::uint32_t s) {
    // The product is at most 255 * 255 = 65025, and 65025 >> 8 is 254, so the result fits a byte
    // without a clamp.
    return PerColourChannel(d, s, [](std::uint32_t dc, std::uint32_t sc) { return dc * sc >> 8; });
}

std::uint32_t Dodge(std::uint32_t d, std::uint32_t s) {
    return PerColourChannel(d, s, [](std::uint32_t dc, std::uint32_t sc) {
        // The index runs from 255 for a source channel of 0 down to 0 for one of 255, so the table
        // needs an entry for the zero divisor too.
        const std::uint32_t v = dc * ReciprocalTable[255 - sc] >> 8;
        // A quotient above 255 must be cut here, since PerColourChannel would let it run into the
        // next channel.
        return v < 255 ? v : 255u;
    });
}

// The floored product of the complements is no larger than either complement, so the result is
// never darker than d or s: 100 and 200 give 155 * 55 >> 8 = 33, hence 222.
std::uint32_t Screen(std::uint32_t d, std::uint32_t s) {
    return PerColourChannel(d, s,
                            [](std::uint32_t dc, std::uint32_t sc) { return 255 - ((255 - dc) * (255 - sc) >> 8); });
}

std::uint32_t KeepAlpha(std::uint32_t colour, std::uint32_t d) { return (colour & kColour) | (d & kAlpha); }

}  // namespace

namespace portable {

void AddLine(std::uint32_t* dst, const std::uint32_t* src, int count) { BlendRow(dst, src, count, packed::SatAdd); }

void AddDaLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // With the source alpha cleared, the add puts 0 on the alpha byte and the destination alpha
    // passes through.
    BlendRow(dst, src, count, [](std::uint32_t d, std::uint32_t s) { return packed::SatAdd(d, s & kColour); });
}

void AddOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    // Keeping the destination alpha rests on Scale returning 0 in the alpha byte; nothing masks it
    // here.
    BlendRow(dst, src, count,
             [k](std::uint32_t d, std::uint32_t s) { return packed::SatAdd(d, packed::Scale(s, k)); });
}

void SubtractLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // Per byte this is d + s - 255, floored at 0: 100 and 200 give 45, while 100 and 100 give 0.
    BlendRow(dst, src, count, packed::SumSub255);
}

void SubtractDaLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // A source alpha of 255 has the complement 0, so nothing is taken from the destination alpha.
    BlendRow(dst, src, count, [](std::uint32_t d, std::uint32_t s) { return packed::SumSub255(d, s | kAlpha); });
}

void SubtractOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    // The complement is scaled, not s itself, so a lower opacity subtracts less: s = 55 at k = 128
    // takes 200 * 128 / 256 = 100 instead of 200.
    BlendRow(dst, src, count,
             [k](std::uint32_t d, std::uint32_t s) { return packed::SatSub(d, packed::Scale(~s, k)); });
}

void MultiplyLine(std::uint32_t* dst, const std::uint32_t* src, int count) { BlendRow(dst, src, count, Multiply); }

void MultiplyDaLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    BlendRow(dst, src, count, [](std::uint32_t d, std::uint32_t s) { return KeepAlpha(Multiply(d, s), d); });
}

void MultiplyOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    // Scaling s itself would darken more as the opacity falls, so it is moved towards 255 instead:
    // 55 at k = 128 becomes 255 - 100 = 155.
    BlendRow(dst, src, count, [k](std::uint32_t d, std::uint32_t s) { return Multiply(d, TowardsWhite(s, k)); });
}

void MultiplyDaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count,
             [k](std::uint32_t d, std::uint32_t s) { return KeepAlpha(Multiply(d, TowardsWhite(s, k)), d); });
}

void DodgeLine(std::uint32_t* dst, const std::uint32_t* src, int count) { BlendRow(dst, src, count, Dodge); }

void DodgeDaLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    BlendRow(dst, src, count, [](std::uint32_t d, std::uint32_t s) { return KeepAlpha(Dodge(d, s), d); });
}

void DodgeOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    // Scaling s towards 0 widens the divisor 255 - s: a source of 200 at k = 128 becomes 100, so
    // the divisor grows from 55 to 155 and the brightening weakens.
    BlendRow(dst, src, count, [k](std::uint32_t d, std::uint32_t s) { return Dodge(d, packed::Scale(s, k)); });
}

void DodgeDaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count,
             [k](std::uint32_t d, std::uint32_t s) { return KeepAlpha(Dodge(d, packed::Scale(s, k)), d); });
}

void DarkenLine(std::uint32_t* dst, const std::uint32_t* src, int count) { BlendRow(dst, src, count, packed::ByteMin); }

void DarkenDaLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // No alpha exceeds 255, so the minimum returns the destination alpha; LightenDaLine does the
    // same with 0 and the maximum.
    BlendRow(dst, src, count, [](std::uint32_t d, std::uint32_t s) { return packed::ByteMin(d, s | kAlpha); });
}

void DarkenOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    // The opacity cannot be applied to s first, as a smaller s would lower the minimum further.
    // The full minimum is taken, then d is moved towards it by k.
    BlendRow(dst, src, count,
             [k](std::uint32_t d, std::uint32_t s) { return packed::Mix(d, packed::ByteMin(d, s), k); });
}

void DarkenDaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count, [k](std::uint32_t d, std::uint32_t s) {
        // An OR can only set bits, so this form depends on Mix adding no alpha bits that d lacks.
        return packed::Mix(d, packed::ByteMin(d, s), k) | (d & kAlpha);
    });
}

void LightenLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    BlendRow(dst, src, count, packed::ByteMax);
}

void LightenDaLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    BlendRow(dst, src, count, [](std::uint32_t d, std::uint32_t s) { return packed::ByteMax(d, s & kColour); });
}

void LightenOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count,
             [k](std::uint32_t d, std::uint32_t s) { return packed::Mix(d, packed::ByteMax(d, s), k); });
}

void LightenDaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count, [k](std::uint32_t d, std::uint32_t s) {
        return packed::Mix(d, packed::ByteMax(d, s), k) | (d & kAlpha);
    });
}

void ScreenLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // Screen leaves alpha 0, so the OR alone makes the pixel opaque.
    BlendRow(dst, src, count, [](std::uint32_t d, std::uint32_t s) { return Screen(d, s) | kAlpha; });
}

void ScreenDaLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    BlendRow(dst, src, count, [](std::uint32_t d, std::uint32_t s) { return KeepAlpha(Screen(d, s), d); });
}

void ScreenOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count,
             [k](std::uint32_t d, std::uint32_t s) { return Screen(d, packed::Scale(s, k)) | kAlpha; });
}

void ScreenDaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count,
             [k](std::uint32_t d, std::uint32_t s) { return KeepAlpha(Screen(d, packed::Scale(s, k)), d); });
}

void MaskEraseAlphaLine(std::uint32_t* dst, const std::uint8_t* mask, int count, int strength) {
    std::uint32_t k = ClampOpacity(strength);
    // Widens 128..255 to 129..256, so that full strength with full coverage gives 64 * 256 = 16384
    // and the alpha falls to exactly 0.
    if (k > 127) ++k;
    for (int i = 0; i < count; ++i) {
        // The cap keeps m * k within 16384; a larger product would wrap the unsigned subtraction
        // below.
        const std::uint32_t m = mask[i] < 64 ? mask[i] : 64u;
        // Alpha 200 with m = 32 and strength 128 (k = 129) gives 200 * (16384 - 4128) >> 14 = 149.
        // With m or k at 0 the alpha is unchanged.
        const std::uint32_t alpha = AlphaOf(dst[i]) * (16384 - m * k) >> 14;
        dst[i] = (dst[i] & kColour) | alpha << 24;
    }
}

}  // namespace portable

// Per-channel models of the transformed kernels, written from their formulas
// (channel by channel, no packed arithmetic), and a random source picture
// with paths through it for the kernels' tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pixel/pixel_tables.h"

namespace affine_model {

// Channel 0 is the lowest byte and channel 3 the alpha: 0x80ff8040 gives 0x40 for c = 0 and 0x80
// for c = 3.
inline int Channel(std::uint32_t p, int c) { return static_cast<int>(p >> (8 * c) & 255); }
// Does not mask, so every channel must already be 0..255; a larger one would spill into the next
// byte.
inline std::uint32_t Pack(const int c[4]) {
    return static_cast<std::uint32_t>(c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24);
}
// d + floor((s - d) * w / 256).
inline int Mix(int d, int s, int w) { return d + ((s - d) * w >> 8); }

// The sample at (u, v), bilinear: both fractions widened.
inline std::uint32_t Bilinear(std::uint32_t ul, std::uint32_t ur, std::uint32_t ll, std::uint32_t lr, int fx,
                              int fy) {
    // Fractions 0..127 stay and 128..255 become 129..256, so that 255 reaches the neighbour in
    // full.
    const int wx = fx + (fx >> 7), wy = fy + (fy >> 7);
    int out[4];
    // Across first, then down. Each Mix floors, so the order matters: 0, 3 above 1, 1 at weights
    // 100 and 64 gives 1, but blending down first would give 0.
    for (int c = 0; c < 4; ++c)
        out[c] = Mix(Mix(Channel(ul, c), Channel(ur, c), wx), Mix(Channel(ll, c), Channel(lr, c), wx), wy);
    return Pack(out);
}

// The kinds without Opa ignore the opacity in Apply.
enum class Kind {
    Copy, CopyDa, CopyOpa, CopyDaOpa, CopyBilinear, CopyBilinearOpa, OpaqueOver, OpaqueOverOpa, Alpha, AlphaDa,
    AlphaOpa, AlphaDaOpa, AlphaOver, AlphaOverOpa, Premul, PremulDa, PremulOpa, PremulDaOpa, PremulBilinear,
    PremulBilinearOpa, PremulOver, PremulOverOpa, AlphaPremulOver, AlphaPremulOverOpa, OpaquePremulOverOpa,
};

// Decides both how Sample reads and whether RandomPath keeps a margin, so a new bilinear kind has
// to be listed here.
inline bool IsBilinear(Kind k) {
    return k == Kind::CopyBilinear || k == Kind::CopyBilinearOpa || k == Kind::PremulBilinear ||
           k == Kind::PremulBilinearOpa;
}

// The premultiplied blends with p the (scaled) source: colour
// min(255, p.c + (d.c * (255 - p.A) >> 8)); alpha p.A, d.A, or composited.
enum class PremulAlpha { Source, Keep, Over };
inline std::uint32_t Premul(std::uint32_t d, const int p[4], PremulAlpha alpha) {
    int out[4];
    // The clamp is needed because a source colour may exceed its alpha: p.c 200 with p.A 0 over
    // d.c 100 gives 200 + 99 = 299, held to 255.
    for (int c = 0; c < 3; ++c) out[c] = std::min(255, p[c] + (Channel(d, c) * (255 - p[3]) >> 8));
    const int dA = Channel(d, 3);
    // For two alphas of 255, x is 510 - 254 = 256, one too many for a byte; subtracting x >> 8
    // brings it back to 255.
    const int x = p[3] + dA - (p[3] * dA >> 8);
    out[3] = alpha == PremulAlpha::Source ? p[3] : alpha == PremulAlpha::Keep ? dA : x - (x >> 8);
    return Pack(out);
}

// The result for destination pixel d and sample s (S for bilinear kinds).
inline std::uint32_t Apply(Kind kind, std::uint32_t d, std::uint32_t s, int op) {
    int out[4];
    int p[4];
    const int sA = Channel(s, 3), dA = Channel(d, 3);
    const auto mixColour = [&](int w, int alpha) {
        for (int c = 0; c < 3; ++c) out[c] = Mix(Channel(d, c), Channel(s, c), w);
        out[3] = alpha;
        return Pack(out);
    };
    // k is in 256ths: 256 changes nothing, while an unwidened opacity of 255 turns a channel of
    // 255 into 254. The result points at p, valid until Apply returns.
    const auto scaled = [&](int k) {
        for (int c = 0; c < 4; ++c) p[c] = Channel(s, c) * k >> 8;
        return p;
    };
    switch (kind) {
        case Kind::Copy:
        case Kind::CopyBilinear: return s;
        case Kind::CopyDa: return (s & 0xffffff) | (d & 0xff000000u);
        case Kind::CopyOpa: return mixColour(op, 0);
        case Kind::CopyDaOpa: return mixColour(op, dA);
        case Kind::CopyBilinearOpa: {
            // Widened like the bilinear fractions, so 255 replaces the destination completely.
            // Alpha is blended like the colours.
            const int w = op + (op >> 7);
            for (int c = 0; c < 4; ++c) out[c] = Mix(Channel(d, c), Channel(s, c), w);
            return Pack(out);
        }
        case Kind::OpaqueOver: return s | 0xff000000u;
        // Both tables take the source alpha first and the destination alpha second; here the
        // opacity stands in for the source alpha.
        case Kind::OpaqueOverOpa: return mixColour(OverWeightTable[op][dA], OverAlphaTable[op][dA]);
        case Kind::Alpha: return mixColour(sA, 0);
        case Kind::AlphaDa: return mixColour(sA, dA);
        case Kind::AlphaOpa: return mixColour(sA * op >> 8, 0);
        case Kind::AlphaDaOpa: return mixColour(sA * op >> 8, dA);
        case Kind::AlphaOver: return mixColour(OverWeightTable[sA][dA], OverAlphaTable[sA][dA]);
        case Kind::AlphaOverOpa: {
            // The product stays below 255: 128 * 128 >> 8 = 64, and 255 * 255 >> 8 = 254.
            const int a = sA * op >> 8;
            return mixColour(OverWeightTable[a][dA], OverAlphaTable[a][dA]);
        }
        case Kind::Premul:
        case Kind::PremulBilinear: return Premul(d, scaled(256), PremulAlpha::Source);
        case Kind::PremulDa: return Premul(d, scaled(256), PremulAlpha::Keep);
        case Kind::PremulOpa: return Premul(d, scaled(op), PremulAlpha::Source);
        case Kind::PremulDaOpa: return Premul(d, scaled(op), PremulAlpha::Keep);
        case Kind::PremulBilinearOpa: return Premul(d, scaled(op + (op >> 7)), PremulAlpha::Source);
        case Kind::PremulOver: return Premul(d, scaled(256), PremulAlpha::Over);
        case Kind::PremulOverOpa: return Premul(d, scaled(op), PremulAlpha::Over);
        case Kind::AlphaPremulOver:
        case Kind::AlphaPremulOverOpa: {
            // One alpha both scales the colour and becomes the source alpha: with a = 128 a
            // channel of 200 enters the blend as 100.
            const int a = kind == Kind::AlphaPremulOver ? sA : sA * op >> 8;
            for (int c = 0; c < 3; ++c) p[c] = Channel(s, c) * a >> 8;
            p[3] = a;
            return Premul(d, p, PremulAlpha::Over);
        }
        case Kind::OpaquePremulOverOpa: {
            // The colour goes in unscaled and the sample's alpha is ignored, so the sum can pass
            // 255 and rely on the clamp in Premul.
            for (int c = 0; c < 3; ++c) p[c] = Channel(s, c);
            p[3] = op;
            return Premul(d, p, PremulAlpha::Over);
        }
    }
    return 0;
}

// A source picture of random pixels, weighted to alpha 0 and 255.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    int Pitch() const { return width * 4; }
    // Unchecked: callers must keep x and y inside the picture, which RandomPath sees to.
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

inline Picture RandomPicture(std::mt19937& random, int width, int height) {
    Picture p{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height))};
    for (auto& px : p.pixels) {
        // A quarter of the pixels get alpha 0 and a quarter 255, the ends of the blends. Colour is
        // drawn apart from alpha, so it is not premultiplied.
        const std::uint32_t pick = random() % 4;
        const std::uint32_t alpha = pick == 0 ? 0 : pick == 1 ? 255 : random() % 256;
        px = alpha << 24 | (random() & 0xffffff);
    }
    return p;
}

// The sample of the pixel at (u, v) of a span.
inline std::uint32_t Sample(const Picture& src, std::int64_t u, std::int64_t v, bool bilinear) {
    const int x = static_cast<int>(u >> 16), y = static_cast<int>(v >> 16);
    if (!bilinear) return src.At(x, y);
    // The right and lower neighbours are read even at fraction 0, hence the margin in RandomPath.
    return Bilinear(src.At(x, y), src.At(x + 1, y), src.At(x, y + 1), src.At(x + 1, y + 1),
                    static_cast<int>(u >> 8 & 255), static_cast<int>(v >> 8 & 255));
}

// A path of count pixels inside the picture (for bilinear, with room for the
// right and lower neighbours): a random start and end, the step between.
struct Path {
    // Positions and steps in 16.16 fixed point, u across and v down.
    int u, v, du, dv;
};

inline Path RandomPath(std::mt19937& random, const Picture& src, int count, bool bilinear) {
    // For a bilinear path in a width of 23, u stays below 22 * 65536, so x + 1 is at most 22.
    const int margin = bilinear ? 1 : 0;
    const auto position = [&](int extent) {
        return static_cast<int>(random() % static_cast<unsigned>((extent - margin) * 65536));
    };
    const int u0 = position(src.width), v0 = position(src.height);
    const int u1 = position(src.width), v1 = position(src.height);
    // Counts of 0 and 1 have no step to divide by. Otherwise the division rounds towards zero, so
    // the last pixel never passes the end: 0 to 100000 in 4 pixels steps by 33333 and stops at
    // 99999.
    const int steps = count > 1 ? count - 1 : 1;
    Path path{u0, v0, (u1 - u0) / steps, (v1 - v0) / steps};
    // Makes paths along a single source row common, which random ends would seldom give.
    if (random() % 4 == 0) path.dv = 0;
    return path;
}

}  // namespace affine_model

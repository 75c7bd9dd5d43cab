// pixman doing what the engine's quad mappings do, as the anchor beside a
// transition: each quad one pixman_image_composite32 of a piece of a
// picture (its own image over the picture's rows, so nothing outside the
// piece is read) through an affine transform, nearest pixel, onto the
// quad's bounding box. Outside the quad the piece reads as transparent and
// OVER leaves the target as it was; the box is the work pixman does, and
// is counted. Pictures are opaque 32-bit rows: x8r8g8b8 for pixman, which
// is their premultiplied form too.
#pragma once

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "bench/frame_anchor.h"
#include "bench/frame_share.h"
#include "image/bg.h"
#include "kernel/rect.h"
#include "platform/system/clock.h"

// Image over a rectangle of a picture's rows (the picture outlives it).
inline pixman_image_t* PixmanPieceOf(IKBg& picture, const KLibRect& piece) {
    auto* first = reinterpret_cast<std::uint8_t*>(picture.GetPixels()) +
                  static_cast<std::ptrdiff_t>(piece.top) * picture.GetPitch() +
                  static_cast<std::ptrdiff_t>(piece.left) * 4;
    return pixman_image_create_bits(PIXMAN_x8r8g8b8, piece.right - piece.left, piece.bottom - piece.top,
                                    reinterpret_cast<std::uint32_t*>(first), picture.GetPitch());
}

inline pixman_image_t* PixmanPictureOf(IKBg& picture) {
    return PixmanPieceOf(picture, *picture.GetRect());
}

// The affine transform pixman wants (target coordinates to source ones)
// taking three target points to three source points: top-left, top-right
// and bottom-left corners. False when the target points are on one line.
inline bool PixmanAffineThrough(const std::array<KLibPoint, 3>& target, const std::array<double, 6>& source,
                                pixman_transform_t* out) {
    const double e1x = target[1].x - target[0].x, e1y = target[1].y - target[0].y;
    const double e2x = target[2].x - target[0].x, e2y = target[2].y - target[0].y;
    const double det = e1x * e2y - e2x * e1y;
    if (det == 0) return false;
    const double s1x = source[2] - source[0], s1y = source[3] - source[1];
    const double s2x = source[4] - source[0], s2y = source[5] - source[1];
    // A = S D^-1, D's columns the target edges, S's the source edges.
    const double a = (s1x * e2y - s2x * e1y) / det, b = (s2x * e1x - s1x * e2x) / det;
    const double c = (s1y * e2y - s2y * e1y) / det, d = (s2y * e1x - s1y * e2x) / det;
    pixman_f_transform f;
    pixman_f_transform_init_identity(&f);
    f.m[0][0] = a;
    f.m[0][1] = b;
    f.m[0][2] = source[0] - a * target[0].x - b * target[0].y;
    f.m[1][0] = c;
    f.m[1][1] = d;
    f.m[1][2] = source[1] - c * target[0].x - d * target[0].y;
    return pixman_transform_from_pixman_f_transform(out, &f) != 0;
}

// The bounding box of four corners inside the clip (possibly empty).
inline KLibRect PixmanQuadBox(const KLibPoint* corners, const KLibRect& clip) {
    KLibRect box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (int i = 1; i < 4; ++i) {
        box.left = std::min(box.left, corners[i].x);
        box.top = std::min(box.top, corners[i].y);
        box.right = std::max(box.right, corners[i].x);
        box.bottom = std::max(box.bottom, corners[i].y);
    }
    return {std::max(box.left, clip.left), std::max(box.top, clip.top), std::min(box.right, clip.right),
            std::min(box.bottom, clip.bottom)};
}

// One composite of a run: the piece (transform and filter set), its
// opacity's mask (null at 255) and the target box.
struct PixmanQuadDraw {
    pixman_image_t* piece;
    pixman_image_t* mask;
    KLibRect box;
    pixman_op_t op = PIXMAN_OP_OVER;
};

// The composites of one frame, the images they own, and a constant mask per
// opacity.
class PixmanQuadRun {
public:
    PixmanQuadRun() = default;
    PixmanQuadRun(const PixmanQuadRun&) = delete;
    PixmanQuadRun& operator=(const PixmanQuadRun&) = delete;
    ~PixmanQuadRun() {
        for (pixman_image_t* image : m_owned) pixman_image_unref(image);
        for (pixman_image_t* mask : m_masks)
            if (mask) pixman_image_unref(mask);
    }

    // An image the run releases at its end.
    pixman_image_t* Own(pixman_image_t* image) {
        m_owned.push_back(image);
        return image;
    }

    // A constant mask of the opacity; null for 255, where none is needed.
    pixman_image_t* MaskOf(std::uint8_t opacity) {
        if (opacity == 255) return nullptr;
        if (!m_masks[opacity]) {
            const pixman_color_t level{0, 0, 0, static_cast<std::uint16_t>(opacity * 257)};
            m_masks[opacity] = pixman_image_create_solid_fill(&level);
        }
        return m_masks[opacity];
    }

    // A piece of `picture` drawn onto the target's quad (top-left, top-right,
    // bottom-left, bottom-right) at the opacity, within the clip.
    void AddQuad(IKBg& picture, const KLibRect& piece, const KLibPoint* drawn, std::uint8_t opacity,
                 const KLibRect& clip) {
        const KLibRect box = PixmanQuadBox(drawn, clip);
        if (opacity == 0 || box.left >= box.right || box.top >= box.bottom) return;
        pixman_transform_t transform;
        const double w = piece.right - piece.left, h = piece.bottom - piece.top;
        if (!PixmanAffineThrough({drawn[0], drawn[1], drawn[2]}, {0, 0, w, 0, 0, h}, &transform)) return;
        pixman_image_t* image = Own(PixmanPieceOf(picture, piece));
        pixman_image_set_transform(image, &transform);
        pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
        m_draws.push_back({image, MaskOf(opacity), box});
    }

    // A composite set up by the caller.
    void Add(const PixmanQuadDraw& draw) { m_draws.push_back(draw); }

    void CompositeOnto(pixman_image_t* target) const {
        for (const PixmanQuadDraw& d : m_draws)
            pixman_image_composite32(d.op, d.piece, d.mask, target, d.box.left, d.box.top, 0, 0, d.box.left,
                                     d.box.top, d.box.right - d.box.left, d.box.bottom - d.box.top);
    }

    std::size_t Size() const { return m_draws.size(); }

    // Pixels composited per frame: the boxes' areas.
    double BoxPixels() const {
        double pixels = 0;
        for (const PixmanQuadDraw& d : m_draws)
            pixels += static_cast<double>(d.box.right - d.box.left) * (d.box.bottom - d.box.top);
        return pixels;
    }

private:
    std::vector<pixman_image_t*> m_owned;
    std::array<pixman_image_t*, 256> m_masks{};
    std::vector<PixmanQuadDraw> m_draws;
};

// Times the run's composites onto the target, reported as the engine's
// Draw is: share of a frame, a frame's memcpy beside it, the composites
// and the pixels they cover per frame.
inline void RunPixmanQuadFrame(benchmark::State& state, const PixmanQuadRun& run, IKBg& target) {
    pixman_image_t* image = PixmanPictureOf(target);
    std::int32_t width = 0;
    std::int32_t height = 0;
    target.GetSize(&width, &height);
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) {
        run.CompositeOnto(image);
        benchmark::ClobberMemory();
    }
    const std::int64_t elapsed = platform::PerformanceCounter() - start;
    pixman_image_unref(image);
    ReportFrameShare(state, elapsed);
    ReportMemcpyRatio(state, elapsed, width, height);
    state.counters["composites"] = static_cast<double>(run.Size());
    state.counters["box_px"] = run.BoxPixels();
    state.SetItemsProcessed(state.iterations() * width * height);
}

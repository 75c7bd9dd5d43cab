// KLibBg::QuadBlt and KLibBg::ParallelogramBlt: a source picture mapped onto
// a free quadrilateral of this one, nearest source pixel, no filtering.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "image/blt_geometry.h"
#include "image/klib_bg.h"
#include "image/quad_batch.h"
#include "image/quad_pixels.h"
#include "image/quad_raster.h"
#include "image/quad_rows.h"

using namespace quad;

namespace {

// The pixels [first, end) of a span whose texture coordinates fall inside
// the source. The coordinates move linearly along the span, so those pixels
// form one run, solved per axis from where the coordinate crosses 0 and the
// source's edge.
struct InsideRun {
    std::int64_t first;
    std::int64_t end;
};

// floor(a / b) for b > 0.
constexpr std::int64_t FloorDivide(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The k of [0, count) with 0 <= c - k x step < limit (limit > 0).
InsideRun AxisRun(std::int64_t c, std::int64_t step, std::int64_t limit, std::int64_t count) {
    std::int64_t first = 0;
    std::int64_t end = count;
    if (step == 0) {
        if (c < 0 || c >= limit) end = 0;
    } else if (step > 0) {  // falling: at or above 0 up to c / step, below the limit after (c - limit) / step
        end = c < 0 ? 0 : std::min(end, c / step + 1);
        first = std::max(first, FloorDivide(c - limit, step) + 1);
    } else {  // rising by p = -step
        const std::int64_t p = -step;
        first = std::max(first, -FloorDivide(c, p));
        end = std::min(end, -FloorDivide(c - limit, p));
    }
    return {first, end};
}

// Coordinates this far from 0 are beyond any picture; the run is then found
// by stepping as the pixels would, so no product can overflow.
constexpr std::int64_t kSolvableRange = std::int64_t{1} << 60;

bool Solvable(std::int64_t value) { return value < kSolvableRange && value > -kSolvableRange; }

InsideRun SteppedRun(const Span& span, std::int64_t width, std::int64_t height) {
    const auto inside = [width, height](std::int64_t u, std::int64_t v) {
        const std::int64_t sx = u >> kFractionBits;
        const std::int64_t sy = v >> kFractionBits;
        return sx >= 0 && sx < width && sy >= 0 && sy < height;
    };
    std::int64_t k = 0;
    std::int64_t u = span.u;
    std::int64_t v = span.v;
    for (; k < span.count && !inside(u, v); ++k, u -= span.su, v -= span.sv) {
    }
    const std::int64_t first = k;
    for (; k < span.count && inside(u, v); ++k, u -= span.su, v -= span.sv) {
    }
    return {first, k};
}

bool TexelInside(std::int64_t u, std::int64_t v, std::int64_t width, std::int64_t height) {
    const std::int64_t sx = u >> kFractionBits;
    const std::int64_t sy = v >> kFractionBits;
    return sx >= 0 && sx < width && sy >= 0 && sy < height;
}

bool TexelInside(__int128 u, __int128 v, std::int64_t width, std::int64_t height) {
    const __int128 sx = u >> kFractionBits;
    const __int128 sy = v >> kFractionBits;
    return sx >= 0 && sx < width && sy >= 0 && sy < height;
}

InsideRun InsideRunOf(const Span& span, std::int64_t width, std::int64_t height) {
    // Both ends inside (most spans, and every span of a small quad cut from
    // the source): all of it is, without a division.
    std::int64_t lastU = 0;
    std::int64_t lastV = 0;
    const std::int64_t last = span.count - 1;
    bool bothInside = false;
    if (!__builtin_mul_overflow(last, span.su, &lastU) && !__builtin_mul_overflow(last, span.sv, &lastV) &&
        !__builtin_sub_overflow(span.u, lastU, &lastU) && !__builtin_sub_overflow(span.v, lastV, &lastV)) {
        bothInside = TexelInside(span.u, span.v, width, height) && TexelInside(lastU, lastV, width, height);
    } else {
        const __int128 wideLast = last;
        bothInside = TexelInside(span.u, span.v, width, height) &&
                     TexelInside(span.u - wideLast * span.su, span.v - wideLast * span.sv, width, height);
    }
    if (bothInside) return {0, span.count};
    if (!Solvable(span.u) || !Solvable(span.v) || !Solvable(span.su) || !Solvable(span.sv))
        return SteppedRun(span, width, height);
    const InsideRun across = AxisRun(span.u, span.su, width << kFractionBits, span.count);
    const InsideRun down = AxisRun(span.v, span.sv, height << kFractionBits, span.count);
    return {std::max(across.first, down.first), std::min(across.end, down.end)};
}

// Every span pixel whose texture coordinates fall inside the source combines
// the destination pixel with that source pixel through op(d, s).
template <class PixelOp>
void MapQuad(const SurfaceBase& dst, const SurfaceBase& src, const Corners& corners, const KLibRect& clip,
             bool openEnd, PixelOp op) {
    const std::int64_t sourceWidth = src.Width();
    const std::int64_t sourceHeight = src.Height();
    Rasterize(corners, clip, openEnd, [&](const Span& span) {
        const InsideRun run = InsideRunOf(span, sourceWidth, sourceHeight);
        if (run.first >= run.end) return;
        std::uint32_t* row = dst.Row(span.y) + span.x;
        std::int64_t u = span.u - run.first * span.su;
        std::int64_t v = span.v - run.first * span.sv;
        for (std::int64_t k = run.first; k < run.end; ++k, u -= span.su, v -= span.sv)
            row[k] = op(row[k], src.Row(static_cast<std::int32_t>(v >> kFractionBits))[u >> kFractionBits]);
    });
}

// The same for a row operation over runs of gathered source pixels.
template <class RowOp>
void MapQuadRuns(const SurfaceBase& dst, const SurfaceBase& src, const Corners& corners, const KLibRect& clip,
                 bool openEnd, RowOp rowOp) {
    constexpr std::int64_t kRun = 128;
    const std::int64_t sourceWidth = src.Width();
    const std::int64_t sourceHeight = src.Height();
    Rasterize(corners, clip, openEnd, [&](const Span& span) {
        const InsideRun run = InsideRunOf(span, sourceWidth, sourceHeight);
        if (run.first >= run.end) return;
        std::uint32_t* row = dst.Row(span.y) + span.x;
        std::uint32_t gathered[kRun];
        std::int64_t u = span.u - run.first * span.su;
        std::int64_t v = span.v - run.first * span.sv;
        for (std::int64_t k = run.first; k < run.end;) {
            const std::int64_t n = std::min(kRun, run.end - k);
            for (std::int64_t i = 0; i < n; ++i, u -= span.su, v -= span.sv)
                gathered[i] = src.Row(static_cast<std::int32_t>(v >> kFractionBits))[u >> kFractionBits];
            rowOp(row + k, gathered, static_cast<std::int32_t>(n));
            k += n;
        }
    });
}

// Pictures whose rows lie one after another, small enough for the 32-bit
// line walk: the spans of a mapping go to lineOp(row, line, count) whole.
bool WalksLines(IKBg& source, const SurfaceBase& src) {
    return QuadLinesUseAvx2() && dynamic_cast<KLibBg*>(&source) != nullptr && src.Width() > 0 &&
           src.Height() > 0 && src.Width() <= kSpanSourceLimit && src.Height() <= kSpanSourceLimit &&
           src.GetPitch() == src.Width() * 4 && src.Row(0) == src.GetPixels();
}

static_assert(kLineFractionBits == kFractionBits);

bool CornersInside(const Corners& c, std::int64_t width, std::int64_t height) {
    for (const Point& p : c.texture)
        if (p.x < 0 || p.x >= width || p.y < 0 || p.y >= height) return false;
    return true;
}

// The pixels a set of corners can touch (their bounding box, the right and
// bottom edges included) inside an area; empty when they miss it.
struct PixelBox {
    std::int64_t left, top, right, bottom;
    bool Empty() const { return left >= right || top >= bottom; }
};

PixelBox ClippedBoxOf(const std::array<Point, 4>& points, const KLibRect& area) {
    PixelBox box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const Point& p : points) {
        box.left = std::min(box.left, p.x);
        box.right = std::max(box.right, p.x);
        box.top = std::min(box.top, p.y);
        box.bottom = std::max(box.bottom, p.y);
    }
    box.left = std::max<std::int64_t>(box.left, area.left);
    box.right = std::min<std::int64_t>(box.right + 1, area.right);
    box.top = std::max<std::int64_t>(box.top, area.top);
    box.bottom = std::min<std::int64_t>(box.bottom + 1, area.bottom);
    return box;
}

// A small quadrilateral's rows, in the destination and in the source, asked
// for all at once before the first is drawn: each row touches only a cache
// line or two, and fetched one after another their waits add up.
// True when the quad was small enough; `sourceBox` is then the texels its
// walk can read (every texture coordinate lies between two corners'), within
// the source.
bool FetchSmallQuad(const SurfaceBase& dst, const SurfaceBase& src, const Corners& c, const KLibRect& clip,
                    PixelBox& sourceBox) {
    constexpr std::int64_t kRows = 32;
    constexpr std::int64_t kColumns = 64;
    const auto fetchBox = [](const SurfaceBase& picture, const PixelBox& box) {
        if (box.Empty() || box.bottom - box.top > kRows || box.right - box.left > kColumns) return false;
        for (std::int64_t y = box.top; y < box.bottom; ++y) {
            const std::uint32_t* row = picture.Row(static_cast<std::int32_t>(y));
            __builtin_prefetch(row + box.left, 0, 3);
            __builtin_prefetch(row + box.right - 1, 0, 3);
        }
        return true;
    };
    if (!fetchBox(dst, ClippedBoxOf(c.destination, clip))) return false;
    sourceBox = ClippedBoxOf(c.texture, *src.GetRect());
    fetchBox(src, sourceBox);
    return true;
}

// Where a row further down reads: the texture's change per destination row
// of the map through corners 0, 1 and 2 (exact for a parallelogram, near
// enough for any quad). Used only to ask for source lines before they are
// read, so it need not be exact.
struct RowLookAhead {
    bool on = false;
    double du = 0;  // texture pixels per destination row
    double dv = 0;
};

RowLookAhead LookAheadOf(const Corners& c) {
    const double ax = static_cast<double>(c.destination[1].x - c.destination[0].x);
    const double ay = static_cast<double>(c.destination[1].y - c.destination[0].y);
    const double bx = static_cast<double>(c.destination[2].x - c.destination[0].x);
    const double by = static_cast<double>(c.destination[2].y - c.destination[0].y);
    const double determinant = ax * by - bx * ay;
    RowLookAhead ahead;
    if (determinant == 0) return ahead;
    const auto rate = [&](std::int64_t t0, std::int64_t t1, std::int64_t t2) {
        return (static_cast<double>(t2 - t0) * ax - static_cast<double>(t1 - t0) * bx) / determinant;
    };
    ahead.du = rate(c.texture[0].x, c.texture[1].x, c.texture[2].x);
    ahead.dv = rate(c.texture[0].y, c.texture[1].y, c.texture[2].y);
    ahead.on = std::abs(ahead.du) < 1e6 && std::abs(ahead.dv) < 1e6;
    return ahead;
}

// Asks for the source lines the span a few rows below will read, one
// address per line it crosses, so that a turned picture (whose every few
// pixels fall in another source row) is not read one wait at a time.
void FetchRowsAhead(const SourceLine& line, std::int32_t count, const RowLookAhead& ahead, std::int32_t width,
                    std::int32_t height) {
    constexpr double kScale = 1.0 / (1 << kFractionBits);
    const std::int32_t rows = std::clamp(768 / std::max(count, 1), 1, 16);
    // Texture coordinates of the first pixel there, and the pixels between
    // two lines: a new row of the source, or sixteen pixels along one.
    double u = static_cast<double>(line.u) * kScale + rows * ahead.du;
    double v = static_cast<double>(line.v) * kScale + rows * ahead.dv;
    const double su = static_cast<std::int32_t>(line.su) * kScale;
    const double sv = static_cast<std::int32_t>(line.sv) * kScale;
    const double across = std::max(std::abs(sv), std::abs(su) / 16);
    const std::int32_t spacing = across > 0 ? std::clamp(static_cast<std::int32_t>(1 / across), 1, 16) : 16;
    const double stepU = su * spacing;
    const double stepV = sv * spacing;
    for (std::int32_t k = 0; k < count + spacing; k += spacing, u -= stepU, v -= stepV) {
        const auto x = static_cast<std::int32_t>(std::clamp(u, 0.0, width - 1.0));
        const auto y = static_cast<std::int32_t>(std::clamp(v, 0.0, height - 1.0));
        __builtin_prefetch(line.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(line.pitch) + x, 0, 3);
    }
}

// A mid-sized quad's whole source box, asked for row after row before the
// turned reads begin: in that order the fetches stream (the hardware runs
// ahead of them) where the turned order would wait on each line in turn.
// Boxes larger than a share of the second-level cache are left alone.
void StreamSourceBox(const SurfaceBase& src, const Corners& c) {
    constexpr std::int64_t kLargestBox = 512 * 1024 / 4;  // pixels
    std::int64_t left = c.texture[0].x, right = left, top = c.texture[0].y, bottom = top;
    for (const Point& p : c.texture) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right + 1, src.Width());
    bottom = std::min<std::int64_t>(bottom + 1, src.Height());
    if (left >= right || top >= bottom || (right - left) * (bottom - top) > kLargestBox) return;
    for (std::int64_t y = top; y < bottom; ++y) {
        const std::uint32_t* row = src.Row(static_cast<std::int32_t>(y));
        for (std::int64_t x = left; x < right; x += 16) __builtin_prefetch(row + x, 0, 2);
        __builtin_prefetch(row + right - 1, 0, 2);
    }
}

// The texture box of a quad (every texel its walk can read: each coordinate
// it makes lies between two corners'), within the source.
struct TextureBox {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
    std::int64_t Pixels() const { return (right - left) * (bottom - top); }
};

TextureBox TextureBoxOf(const Corners& c, std::int64_t width, std::int64_t height) {
    TextureBox box{c.texture[0].x, c.texture[0].y, c.texture[0].x, c.texture[0].y};
    for (const Point& p : c.texture) {
        box.left = std::min(box.left, p.x);
        box.right = std::max(box.right, p.x);
        box.top = std::min(box.top, p.y);
        box.bottom = std::max(box.bottom, p.y);
    }
    box.left = std::max<std::int64_t>(box.left, 0);
    box.top = std::max<std::int64_t>(box.top, 0);
    box.right = std::min(box.right + 1, width);
    box.bottom = std::min(box.bottom + 1, height);
    if (box.left >= box.right || box.top >= box.bottom) box = {};
    return box;
}

// The destination pixels the quad can cover inside the clip (its corners'
// box).
std::int64_t CoveredPixels(const Corners& c, const KLibRect& clip) {
    const PixelBox box = ClippedBoxOf(c.destination, clip);
    return box.Empty() ? 0 : (box.right - box.left) * (box.bottom - box.top);
}

// A turned quad's source box copied row by row into a buffer of the
// calling thread before the walk: the copy reads memory in order, as fast
// as it streams, and the turned reads that follow find every line in the
// cache, however long memory takes to answer on a busy machine. Only for
// boxes that fit a share of the second-level cache and are no larger than
// the quad's own box on the destination (a turned or grown picture, not a
// sheared one that reads a thin band of a wide box: there the walk's own
// reads along the rows cost less than the copy).
class SourceBoxCopy {
public:
    static constexpr std::int64_t kLargestBox = 512 * 1024 / 4;  // pixels
    static constexpr std::int64_t kSmallestBox = 64 * 64;

    // False (nothing copied) when the box is not worth a copy.
    bool Take(const SurfaceBase& src, const TextureBox& box, std::int64_t covered) {
        const std::int64_t pixels = box.Pixels();
        if (pixels < kSmallestBox || pixels > kLargestBox || pixels > covered) return false;
        thread_local std::vector<std::uint32_t> buffer;
        if (buffer.size() < static_cast<std::size_t>(pixels)) buffer.resize(static_cast<std::size_t>(kLargestBox));
        m_box = box;
        m_pixels = buffer.data();
        const std::int64_t width = box.right - box.left;
        for (std::int64_t y = box.top; y < box.bottom; ++y)
            std::memcpy(m_pixels + (y - box.top) * width, src.Row(static_cast<std::int32_t>(y)) + box.left,
                        static_cast<std::size_t>(width) * 4);
        return true;
    }

    // The line moved into the copy when both its ends (and so, the
    // coordinates being linear, all of it) lie in the box; else unchanged.
    SourceLine Moved(const SourceLine& line, std::int32_t count) const {
        const auto inBox = [this](std::uint32_t u, std::uint32_t v) {
            const std::int64_t x = u >> kLineFractionBits;
            const std::int64_t y = v >> kLineFractionBits;
            return x >= m_box.left && x < m_box.right && y >= m_box.top && y < m_box.bottom;
        };
        const auto last = static_cast<std::uint32_t>(count - 1);
        if (!inBox(line.u, line.v) || !inBox(line.u - last * line.su, line.v - last * line.sv)) return line;
        return SourceLine{m_pixels,
                          static_cast<std::int32_t>(m_box.right - m_box.left),
                          line.u - (static_cast<std::uint32_t>(m_box.left) << kLineFractionBits),
                          line.v - (static_cast<std::uint32_t>(m_box.top) << kLineFractionBits),
                          line.su,
                          line.sv};
    }

private:
    TextureBox m_box;
    std::uint32_t* m_pixels = nullptr;
};

// The memory a picture's rows span: from the lower of its first and last
// rows to the end of the higher one.
std::pair<std::uintptr_t, std::uintptr_t> RowsMemory(const SurfaceBase& picture) {
    const auto first = reinterpret_cast<std::uintptr_t>(picture.Row(0));
    const auto last = reinterpret_cast<std::uintptr_t>(picture.Row(picture.Height() - 1));
    return {std::min(first, last), std::max(first, last) + static_cast<std::uintptr_t>(picture.Width()) * 4};
}

bool Apart(const SurfaceBase& a, const SurfaceBase& b) {
    if (a.Height() <= 0 || b.Height() <= 0) return true;
    const auto [aLow, aHigh] = RowsMemory(a);
    const auto [bLow, bHigh] = RowsMemory(b);
    return aHigh <= bLow || bHigh <= aLow;
}

// The tile of a small quad's source box; none (a width of 0) for an empty
// box.
TileBox TileOf(const PixelBox& box) {
    if (box.Empty()) return {};
    return {static_cast<std::int32_t>(box.left), static_cast<std::int32_t>(box.top),
            static_cast<std::int32_t>(box.right - box.left), static_cast<std::int32_t>(box.bottom - box.top)};
}

// A small quad whose texels a tile holds, every texture corner inside the
// source, drawn whole by quadOp(const TileQuad&, const SourceLine&, const
// TileBox&): false when quadOp cannot run (nothing drawn then).
template <class QuadOp>
bool DrawTileQuad(const SurfaceBase& dst, const SurfaceBase& src, const Corners& corners, const KLibRect& clip,
                  bool openEnd, const TileBox& tile, QuadOp quadOp) {
    BandRows bands[3];
    SideSteps sides;
    const int found = SideStepsAvx512(corners, sides) ? BandsOfQuad<true>(corners, clip, bands, sides)
                                                      : BandsOfQuad<true>(corners, clip, bands);
    if (found == 0) return true;
    const TileQuad quad{bands, found, dst.Lines(), clip, openEnd};
    return quadOp(quad, SourceLine{src.GetPixels(), src.Width(), 0, 0, 0, 0}, tile);
}

// sourceApart: the source's rows share no memory with the destination's.
template <class LineOp, class LinesOp, class QuadOp>
void MapQuadLines(const SurfaceBase& dst, const SurfaceBase& src, bool sourceApart, const Corners& corners,
                  const KLibRect& clip, bool openEnd, LineOp lineOp, LinesOp linesOp, QuadOp quadOp) {
    const std::int64_t sourceWidth = src.Width();
    const std::int64_t sourceHeight = src.Height();
    const std::uint32_t* pixels = src.GetPixels();
    PixelBox sourceBox{};
    const bool small = FetchSmallQuad(dst, src, corners, clip, sourceBox);
    SourceBoxCopy copy;
    bool copied = false;
    if (!small) {
        // A picture mapped onto itself reads pixels its own spans may have
        // written: it is never read from a copy.
        if (sourceApart)
            copied =
                copy.Take(src, TextureBoxOf(corners, sourceWidth, sourceHeight), CoveredPixels(corners, clip));
        if (!copied) StreamSourceBox(src, corners);
    }
    const RowLookAhead ahead = small || copied ? RowLookAhead{} : LookAheadOf(corners);
    // A small quad's few source texels, when they fit a tile, are read once
    // for all its lines (not from a picture its own lines write).
    const TileBox tile = small ? TileOf(sourceBox) : TileBox{};
    const TileBox* tileOfLines = small && sourceApart && FitsTile(tile) ? &tile : nullptr;
    // Every texture coordinate the walk makes lies between those of two
    // corners (the steps are truncated toward zero), so with every corner
    // strictly inside the source every span is inside whole.
    const bool inside = CornersInside(corners, sourceWidth, sourceHeight);
    const bool smallRaster = small && FitsSmallRaster(corners);
    if (tileOfLines && inside && smallRaster && DrawTileQuad(dst, src, corners, clip, openEnd, tile, quadOp)) return;
    // A small quad's lines are gathered first and walked together (no span
    // of a quad overlaps another, and the rasterizer reads no pixel).
    constexpr std::int32_t kBatch = 32;
    LineJob batch[kBatch];
    std::int32_t batched = 0;
    const auto onSpan = [&](const Span& span) {
        const InsideRun run = inside ? InsideRun{0, span.count} : InsideRunOf(span, sourceWidth, sourceHeight);
        if (run.first >= run.end) return;
        // Inside the run every coordinate lies in [0, 2^32): its low 32
        // bits, stepped by the steps' low 32 bits, are the coordinate.
        const SourceLine line{pixels,
                              static_cast<std::int32_t>(sourceWidth),
                              static_cast<std::uint32_t>(span.u - run.first * span.su),
                              static_cast<std::uint32_t>(span.v - run.first * span.sv),
                              static_cast<std::uint32_t>(span.su),
                              static_cast<std::uint32_t>(span.sv)};
        const auto count = static_cast<std::int32_t>(run.end - run.first);
        std::uint32_t* row = dst.Row(span.y) + span.x + run.first;
        if (small) {
            if (batched == kBatch) {
                linesOp(batch, batched, tileOfLines);
                batched = 0;
            }
            batch[batched++] = LineJob{row, line, count};
            return;
        }
        if (copied) return lineOp(row, copy.Moved(line, count), count);
        if (ahead.on)
            FetchRowsAhead(line, count, ahead, static_cast<std::int32_t>(sourceWidth),
                           static_cast<std::int32_t>(sourceHeight));
        lineOp(row, line, count);
    };
    if (smallRaster)
        RasterizeSmall(corners, clip, openEnd, onSpan);
    else
        Rasterize(corners, clip, openEnd, onSpan);
    if (batched > 0) linesOp(batch, batched, tileOfLines);
}

void MapOntoAlpha(const SurfaceBase& dst, const SurfaceBase& src, bool sourceHasAlpha, std::uint32_t op,
                  const Corners& c, const KLibRect& clip, bool openEnd) {
    if (sourceHasAlpha) {
        if (op == 255) {  // MapQuadArgbDa
            return MapQuad(dst, src, c, clip, openEnd,
                           [](std::uint32_t d, std::uint32_t s) { return blt::OverPixel(d, s, s >> 24); });
        }
        return MapQuad(dst, src, c, clip, openEnd,  // MapQuadArgbDaOpa
                       [op](std::uint32_t d, std::uint32_t s) { return blt::OverPixel(d, s, BlendMul(op, s >> 24)); });
    }
    // MapQuadXrgbDa (a = 255) and MapQuadXrgbDaOpa.
    MapQuad(dst, src, c, clip, openEnd, [op](std::uint32_t d, std::uint32_t s) { return blt::OverPixel(d, s, op); });
}

void MapNormal(const SurfaceBase& dst, const SurfaceBase& src, bool sourceApart, bool sourceHasAlpha, bool walksLines,
               std::uint32_t op, const Corners& c, const KLibRect& clip, bool openEnd) {
    if (sourceHasAlpha) {
        if (op == 255) {  // MapQuadArgb: every byte, in the 16-bit lane form
            return MapQuad(dst, src, c, clip, openEnd,
                           [](std::uint32_t d, std::uint32_t s) { return blt::LaneMixPixel(d, s, s >> 24); });
        }
        return MapQuad(dst, src, c, clip, openEnd, [op](std::uint32_t d, std::uint32_t s) {  // MapQuadArgbOpa
            return MixColour(d, s, BlendMul(s >> 24, op));
        });
    }
    if (walksLines) {
        if (op == 255) {
            return MapQuadLines(
                dst, src, sourceApart, c, clip, openEnd,
                [](std::uint32_t* d, const SourceLine& line, std::int32_t n) {
                    if (!CopyLineAvx2(d, line, n)) CopyLinePortable(d, line, n);
                },
                [](const LineJob* jobs, std::int32_t n, const TileBox* tile) {
                    if (tile && CopyTileLinesAvx512(jobs, n, *tile)) return;
                    if (!CopyLinesAvx2(jobs, n)) CopyLinesPortable(jobs, n);
                },
                [](const TileQuad& quad, const SourceLine& line, const TileBox& tile) {
                    return DrawTileQuadAvx512(quad, line, tile, 256);
                });
        }
        return MapQuadLines(
            dst, src, sourceApart, c, clip, openEnd,
            [op](std::uint32_t* d, const SourceLine& line, std::int32_t n) {
                if (!MixLineAvx2(d, line, n, op)) MixLinePortable(d, line, n, op);
            },
            [op](const LineJob* jobs, std::int32_t n, const TileBox* tile) {
                if (tile && MixTileLinesAvx512(jobs, n, op, *tile)) return;
                if (!MixLinesAvx2(jobs, n, op)) MixLinesPortable(jobs, n, op);
            },
            [op](const TileQuad& quad, const SourceLine& line, const TileBox& tile) {
                return DrawTileQuadAvx512(quad, line, tile, op);
            });
    }
    if (op == 255) {  // MapQuadXrgb: a plain copy, written as it is read
        // Gathering into a buffer and copying it out splits each span into
        // a reading pass and a writing pass; with many short spans (the wave
        // distortion's cells) that costs more than the buffer saves.
        return MapQuad(dst, src, c, clip, openEnd, [](std::uint32_t, std::uint32_t s) { return s; });
    }
    MapQuadRuns(dst, src, c, clip, openEnd,  // MapQuadXrgbOpa: MixColour per pixel
                [op](std::uint32_t* d, const std::uint32_t* s, std::int32_t n) { MixColourRow(d, s, n, op); });
}

void MapAdditive(const SurfaceBase& dst, const SurfaceBase& src, bool sourceHasAlpha, std::uint32_t op,
                 const Corners& c, const KLibRect& clip, bool openEnd) {
    if (sourceHasAlpha) {  // MapQuadArgbAdd
        return MapQuad(dst, src, c, clip, openEnd, [op](std::uint32_t d, std::uint32_t s) {
            return AddColour(d, s, BlendMul(s >> 24, op));
        });
    }
    MapQuad(dst, src, c, clip, openEnd,  // MapQuadXrgbAdd
            [op](std::uint32_t d, std::uint32_t s) { return AddColour(d, s, op); });
}

Point PointOf(const KLibPoint& p) { return {p.x, p.y}; }

// Whether a quad onto `destination` in `mode` may be drawn: onto a picture
// with alpha the over rule, whatever the mode; otherwise mode 0 or 2 normal,
// 1 additive, anything else refused.
bool ModeDrawable(bool destinationHasAlpha, std::int32_t mode) {
    return destinationHasAlpha || mode == kBltNormal || mode == kBltAdditive || mode == kBltFiltered;
}

// What every quad of one source onto one picture shares: the picture's
// kind, the clip cut to it, both pictures' views.
struct QuadPair {
    SurfaceBase dst;
    SurfaceBase src;
    KLibRect area;
    bool destinationHasAlpha;
    bool sourceHasAlpha;
    bool walksLines;
    bool sourceApart;
    std::int32_t mode;

    QuadPair(IKBg& destination, IKBg& source, const KLibRect& clipArea, std::int32_t drawMode)
        : dst(SurfaceOf(destination)),
          src(SurfaceOf(source)),
          area(clipArea),
          destinationHasAlpha(destination.HasAlpha()),
          sourceHasAlpha(source.HasAlpha()),
          walksLines(!destinationHasAlpha && drawMode != kBltAdditive && !sourceHasAlpha &&
                     WalksLines(source, src)),
          sourceApart(Apart(src, dst)),
          mode(drawMode) {}

    void Map(const Corners& corners, std::uint8_t opacity, bool openEnd) const {
        if (destinationHasAlpha) {
            MapOntoAlpha(dst, src, sourceHasAlpha, opacity, corners, area, openEnd);
        } else if (mode == kBltAdditive) {
            MapAdditive(dst, src, sourceHasAlpha, opacity, corners, area, openEnd);
        } else {
            MapNormal(dst, src, sourceApart, sourceHasAlpha, walksLines, opacity, corners, area, openEnd);
        }
    }
};

// A clip reaching outside the picture is cut to it: nothing is written
// outside, whatever the caller passes. False when nothing of the picture is
// left.
bool ClipArea(IKBg& destination, const KLibRect* clip, KLibRect& area) {
    const KLibRect& whole = *destination.GetRect();
    area = whole;
    return !clip || RectIntersect(area, *clip, whole);
}

// The dispatch both operations share: opacity 0 draws nothing, before the
// mode is checked.
HRESULT DrawQuad(IKBg& destination, IKBg& source, const Corners& corners, std::uint8_t opacity,
                 const KLibRect* clip, bool openEnd, std::int32_t mode) {
    if (opacity == 0) return S_OK;
    if (!ModeDrawable(destination.HasAlpha(), mode)) return E_FAIL;
    KLibRect area;
    if (!ClipArea(destination, clip, area)) return S_OK;
    QuadPair(destination, source, area, mode).Map(corners, opacity, openEnd);
    return S_OK;
}

Corners CornersOf(const KLibPoint* sourcePoints, const KLibPoint* destPoints) {
    Corners corners;
    for (int i = 0; i < 4; ++i) {
        corners.destination[i] = PointOf(destPoints[i]);
        corners.texture[i] = PointOf(sourcePoints[i]);
    }
    return corners;
}

}  // namespace

HRESULT KLibBg::QuadBlt(IKBg* source, const KLibPoint* sourcePoints, const KLibPoint* destPoints,
                        std::uint8_t opacity, const KLibRect* clip, bool openEnd, std::int32_t mode) {
    if (!source || !sourcePoints || !destPoints) return E_FAIL;
    return DrawQuad(*this, *source, CornersOf(sourcePoints, destPoints), opacity, clip, openEnd, mode);
}

HRESULT KLibBg::ParallelogramBlt(IKBg* source, const KLibRect* sourceRect, const KLibPoint* points,
                                 std::uint8_t opacity, const KLibRect* clip, std::int32_t mode) {
    if (!source || !points) return E_FAIL;
    const KLibRect from = sourceRect ? *sourceRect : *source->GetRect();
    Corners corners;
    corners.texture = {Point{from.left, from.top}, Point{from.right, from.top}, Point{from.left, from.bottom},
                       Point{from.right, from.bottom}};
    for (int i = 0; i < 3; ++i) corners.destination[i] = PointOf(points[i]);
    // P1 + P2 - P0 may leave the 32-bit range when the three points do not:
    // the rasterizer takes it in 64 bits.
    const std::array<Point, 4>& d = corners.destination;
    corners.destination[3] = {d[1].x + d[2].x - d[0].x, d[1].y + d[2].y - d[0].y};
    return DrawQuad(*this, *source, corners, opacity, clip, false, mode);
}

namespace quad {

HRESULT DrawQuads(IKBg& target, IKBg& source, const QuadDraw* quads, std::size_t count, const KLibRect* clip,
                  bool openEnd, std::int32_t mode) {
    // Another kind of picture draws its own quads, one call each.
    if (dynamic_cast<KLibBg*>(&target) == nullptr) {
        HRESULT result = S_OK;
        for (std::size_t i = 0; i < count; ++i) {
            const QuadDraw& q = quads[i];
            const HRESULT drawn = target.QuadBlt(&source, q.source, q.drawn, q.opacity, clip, openEnd, mode);
            if (FAILED(drawn)) result = drawn;
        }
        return result;
    }
    const auto visible = [](const QuadDraw& q) { return q.opacity != 0; };
    if (std::none_of(quads, quads + count, visible)) return S_OK;
    if (!ModeDrawable(target.HasAlpha(), mode)) return E_FAIL;
    KLibRect area;
    if (!ClipArea(target, clip, area)) return S_OK;
    const QuadPair pair(target, source, area, mode);
    for (std::size_t i = 0; i < count; ++i) {
        if (quads[i].opacity == 0) continue;
        pair.Map(CornersOf(quads[i].source, quads[i].drawn), quads[i].opacity, openEnd);
    }
    return S_OK;
}

}  // namespace quad

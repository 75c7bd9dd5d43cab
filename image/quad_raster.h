// The quadrilateral rasterizer behind KLibBg::QuadBlt, ParallelogramBlt and
// ColorQuadBlt. The destination quadrilateral is walked row by row between a
// left and a right edge; along each edge x and the texture coordinates u
// (column) and v (row) step linearly, and across a row u and v step again
// from the left edge's values to the right edge's.
//
// Positions and texture coordinates carry 19 fraction bits. They are 64-bit
// here (and the few products that could pass 64 bits are 128-bit), so
// corners anywhere in the 32-bit range step exactly as small ones do and
// nothing wraps; rows and columns outside the clip are passed over in one
// step each, so far corners cost nothing either.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernel/rect.h"

namespace quad {

constexpr int kFractionBits = 19;
constexpr std::int64_t kOne = std::int64_t{1} << kFractionBits;

// Truncated division n / d (d > 0) for the small divisors of a quad's
// set-up: edge heights and span widths. Below kReciprocalDivisors and for
// |n| < 2^43 it is one multiplication by ceil(2^55 / d): the error of that
// reciprocal, under d / 2^55, times n stays below 1 / d, so the quotient's
// floor is exact. Anything larger divides.
constexpr std::int64_t kReciprocalDivisors = 4096;
constexpr int kReciprocalShift = 55;
constexpr std::int64_t kReciprocalNumerators = std::int64_t{1} << 43;

struct Reciprocals {
    std::uint64_t of[kReciprocalDivisors + 1] = {};
};

constexpr Reciprocals MakeReciprocals() {
    Reciprocals table;
    for (std::int64_t d = 1; d <= kReciprocalDivisors; ++d) {
        const unsigned __int128 one = static_cast<unsigned __int128>(1) << kReciprocalShift;
        table.of[d] = static_cast<std::uint64_t>((one + static_cast<unsigned __int128>(d) - 1) / d);
    }
    return table;
}

inline constexpr Reciprocals kReciprocals = MakeReciprocals();

// The division itself, out of line: rare, and kept out of the callers'
// registers.
[[gnu::noinline, gnu::cold]] inline std::int64_t DivideWide(std::int64_t n, std::int64_t d) { return n / d; }

inline std::int64_t DivideTruncated(std::int64_t n, std::int64_t d) {
    if (__builtin_expect(d <= kReciprocalDivisors && n < kReciprocalNumerators && n > -kReciprocalNumerators, 1)) {
        const auto magnitude = static_cast<std::uint64_t>(n < 0 ? -n : n);
        const auto q = static_cast<std::int64_t>(
            (static_cast<unsigned __int128>(magnitude) * kReciprocals.of[d]) >> kReciprocalShift);
        return n < 0 ? -q : q;
    }
    return DivideWide(n, d);
}

// DivideTruncated where n and d are known to be within the reciprocal's
// range (kSmall: |n| < kReciprocalNumerators, 0 < d <= kReciprocalDivisors):
// the same quotient without the range tests.
template <bool kSmall>
inline std::int64_t Divide(std::int64_t n, std::int64_t d) {
    if constexpr (kSmall) {
        const std::int64_t sign = n >> 63;
        const auto magnitude = static_cast<std::uint64_t>((n ^ sign) - sign);
        const auto q = static_cast<std::int64_t>(
            (static_cast<unsigned __int128>(magnitude) * kReciprocals.of[d]) >> kReciprocalShift);
        return (q ^ sign) - sign;
    } else {
        return DivideTruncated(n, d);
    }
}

struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// Corners in the vertex order 0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right (of the source image): destination pixels and the texture
// coordinates that go with them.
struct Corners {
    std::array<Point, 4> destination;
    std::array<Point, 4> texture;
};

// One run of pixels of row y from column x: count pixels, the first at
// texture (u, v), each next one at (u - su, v - sv).
struct Span {
    std::int32_t y;
    std::int32_t x;
    std::int64_t count;
    std::int64_t u;
    std::int64_t v;
    std::int64_t su;
    std::int64_t sv;
};

struct SideSteps;

// An edge from vertex a toward vertex b: its position and texture
// coordinates, and what one row down subtracts from them. Left unset by a
// plain declaration (Edge{} is all zero): the pieces of a quad are set up
// thousands of times a frame, and clearing them first costs as much as
// their set-up.
struct Edge {
    std::int64_t x;
    std::int64_t u;
    std::int64_t v;
    std::int64_t dx;
    std::int64_t du;
    std::int64_t dv;

    // An edge of height 0 keeps no rows: no steps, texture at a.
    void Rest(const Point& texture) {
        u = texture.x * kOne;
        v = texture.y * kOne;
    }
    // Steps and texture of an edge of height h > 0; x carries on.
    template <bool kSmall = false>
    void Start(const Corners& c, int a, int b) {
        const Point& from = c.destination[a];
        const Point& to = c.destination[b];
        const std::int64_t height = to.y - from.y;
        dx = Divide<kSmall>((from.x - to.x) * kOne, height);
        du = Divide<kSmall>((c.texture[a].x - c.texture[b].x) * kOne, height);
        dv = Divide<kSmall>((c.texture[a].y - c.texture[b].y) * kOne, height);
        Rest(c.texture[a]);
    }
    // The steps of side a-b taken from `sides` (see SideSteps), texture at a.
    void Take(const SideSteps& sides, const Corners& c, int a, int b);
    // k rows down at once: the same as k single steps (the products stay
    // within the edge's own extent).
    void Step(std::int64_t k) {
        x -= k * dx;
        u -= k * du;
        v -= k * dv;
    }
};

// The steps Edge::Start divides out, for each side of a quad (vertices
// 0-1, 0-2, 1-3, 2-3), worked out beforehand: the same for either direction
// of a side, since its differences and its height change sign together and
// the truncated quotient with them. Sides of height 0 hold anything.
struct SideSteps {
    std::int64_t dx[4];
    std::int64_t du[4];
    std::int64_t dv[4];
};

// The side joining two vertices (-1: a diagonal).
constexpr int kSideOf[4][4] = {{-1, 0, 1, -1}, {0, -1, -1, 2}, {1, -1, -1, 3}, {-1, 2, 3, -1}};

inline void Edge::Take(const SideSteps& sides, const Corners& c, int a, int b) {
    const int side = kSideOf[a][b];
    dx = sides.dx[side];
    du = sides.du[side];
    dv = sides.dv[side];
    Rest(c.texture[a]);
}

// Changes an edge to run from a to b, unless that edge has height 0: steps
// divided out here, or taken from SideSteps given beforehand.
template <bool kSmall, class Sides>
inline void ChangeEdge(Edge& edge, const Corners& c, int a, int b, const Sides& sides) {
    if (c.destination[b].y - c.destination[a].y <= 0) return;
    if constexpr (std::is_same_v<Sides, SideSteps>)
        edge.Take(sides, c, a, b);
    else
        edge.template Start<kSmall>(c, a, b);
}

// First neighbour, second neighbour and opposite vertex of each vertex.
constexpr int kNeighbours[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 3, 1}, {1, 2, 0}};

// Vertex indices sorted by y, equal y by x, equal points by index (an
// insertion sort: stable, and nothing to allocate for four).
inline std::array<int, 4> SortedByRow(const Corners& c) {
    std::array<int, 4> order{0, 1, 2, 3};
    const auto before = [&c](int a, int b) {
        const Point& p = c.destination[a];
        const Point& q = c.destination[b];
        return p.y != q.y ? p.y < q.y : p.x < q.x;
    };
    for (int i = 1; i < 4; ++i) {
        const int vertex = order[i];
        int j = i;
        for (; j > 0 && before(vertex, order[j - 1]); --j) order[j] = order[j - 1];
        order[j] = vertex;
    }
    return order;
}

// a x b - c x d < 0: in 64 bits where every factor is below 2^31 (so both
// products and their difference fit), else in 128.
inline bool CrossIsNegative(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    constexpr std::int64_t kSmall = std::int64_t{1} << 31;
    const auto small = [](std::int64_t value) { return value < kSmall && value > -kSmall; };
    if (small(a) && small(b) && small(c) && small(d)) return a * b - c * d < 0;
    return static_cast<__int128>(a) * b - static_cast<__int128>(c) * d < 0;
}

// The texture step across a row whose right end lies `steps` pixel steps
// on: (left - right) x 2^19 / (steps x 2^19), truncated toward zero, which
// is (left - right) / steps truncated. Differences below 2^43 take the
// 64-bit (or reciprocal) division, the rest the 128-bit one.
[[gnu::noinline, gnu::cold]] inline std::int64_t SpanStepWide(std::int64_t left, std::int64_t right,
                                                             std::int64_t steps) {
    const __int128 wide = static_cast<__int128>(left) - right;
    return static_cast<std::int64_t>(wide * kOne / (static_cast<__int128>(steps) * kOne));
}

inline std::int64_t SpanStep(std::int64_t left, std::int64_t right, std::int64_t steps) {
    constexpr std::int64_t kNarrow = std::int64_t{1} << 43;
    std::int64_t difference = 0;
    if (__builtin_expect(
            !__builtin_sub_overflow(left, right, &difference) && difference < kNarrow && difference > -kNarrow, 1))
        return DivideTruncated(difference, steps);
    return SpanStepWide(left, right, steps);
}

// One piece of a quad between two of its corners' rows, cut to the clip's
// rows: rows y to y + count - 1, the first with its edges one step on from
// `left` and `right`, each next row one step further. Unset until
// BandsOfQuad writes it, as Edge.
struct BandRows {
    Edge left;
    Edge right;
    std::int64_t y;
    std::int64_t count;
};

// The pieces of the quadrilateral inside the clip's rows, top to bottom (at
// most three), into `bands`; their number. None for a crossed order (the
// vertex opposite the top one second by row) or an empty clip. `sides`: the
// quad's SideSteps, or nullptr to divide them out here.
template <bool kSmall, class Sides = std::nullptr_t>
int BandsOfQuad(const Corners& c, const KLibRect& clip, BandRows (&bands)[3], const Sides& sides = nullptr) {
    if (clip.left >= clip.right || clip.top >= clip.bottom) return 0;
    const std::array<int, 4> order = SortedByRow(c);
    const int top = order[0];
    int left = kNeighbours[top][0];
    int right = kNeighbours[top][1];
    const int opposite = kNeighbours[top][2];
    const Point& t = c.destination[top];
    const std::int64_t crossA = c.destination[left].y - t.y;
    const std::int64_t crossB = c.destination[right].x - t.x;
    const std::int64_t crossC = c.destination[right].y - t.y;
    const std::int64_t crossD = c.destination[left].x - t.x;
    if (kSmall ? crossA * crossB - crossC * crossD < 0 : CrossIsNegative(crossA, crossB, crossC, crossD))
        std::swap(left, right);
    if (order[1] == opposite) return 0;
    const bool secondIsLeft = order[1] == left;
    const int third = order[2];

    const std::int64_t rows[3] = {c.destination[order[1]].y - t.y, c.destination[order[2]].y - c.destination[order[1]].y,
                                  c.destination[order[3]].y - c.destination[order[2]].y};
    Edge leftEdge{};
    Edge rightEdge{};
    leftEdge.Rest(c.texture[top]);
    rightEdge.Rest(c.texture[top]);
    ChangeEdge<kSmall>(leftEdge, c, top, left, sides);
    ChangeEdge<kSmall>(rightEdge, c, top, right, sides);
    leftEdge.x = t.x * kOne;
    rightEdge.x = (rows[0] == 0 ? c.destination[right].x : t.x) * kOne;

    int found = 0;
    std::int64_t y = t.y;
    for (int band = 0; band < 3; ++band) {
        if (band == 1) {
            if (secondIsLeft) {
                ChangeEdge<kSmall>(leftEdge, c, left, opposite, sides);
            } else {
                ChangeEdge<kSmall>(rightEdge, c, right, opposite, sides);
            }
        } else if (band == 2) {
            if (secondIsLeft) {
                if (third == right) {
                    ChangeEdge<kSmall>(rightEdge, c, right, opposite, sides);
                } else {
                    ChangeEdge<kSmall>(leftEdge, c, opposite, right, sides);
                }
            } else if (third == left) {
                ChangeEdge<kSmall>(leftEdge, c, left, opposite, sides);
            } else {
                ChangeEdge<kSmall>(rightEdge, c, opposite, left, sides);
            }
        }
        std::int64_t count = rows[band];
        if (y < clip.top) {
            const std::int64_t above = std::min<std::int64_t>(count, clip.top - y);
            leftEdge.Step(above);
            rightEdge.Step(above);
            y += above;
            count -= above;
        }
        if (count <= 0) continue;
        if (y >= clip.bottom) break;
        // Rows below the clip end the walk.
        const std::int64_t inside = std::min<std::int64_t>(count, clip.bottom - y);
        bands[found++] = BandRows{leftEdge, rightEdge, y, inside};
        if (inside < count) break;
        leftEdge.Step(count);
        rightEdge.Step(count);
        y += count;
    }
    return found;
}

// Walks the quadrilateral and hands each non-empty span inside `clip` (which
// must lie inside the picture) to span(const Span&), piece by piece as
// BandsOfQuad cuts it. With openEnd the last pixel of a row stops one step
// short of the right edge's coordinate; without it the first and last pixels
// take the edges' coordinates.
template <bool kSmall, class SpanFn>
void RasterizeWith(const Corners& c, const KLibRect& clip, bool openEnd, SpanFn&& span) {
    BandRows bands[3];
    const int found = BandsOfQuad<kSmall>(c, clip, bands);
    std::int64_t su = 0;
    std::int64_t sv = 0;
    for (int band = 0; band < found; ++band) {
        Edge leftEdge = bands[band].left;
        Edge rightEdge = bands[band].right;
        std::int64_t y = bands[band].y;
        for (std::int64_t count = bands[band].count; count > 0; --count, ++y) {
            leftEdge.Step(1);
            rightEdge.Step(1);
            const std::int64_t x0 = leftEdge.x >> kFractionBits;
            std::int64_t width = (rightEdge.x >> kFractionBits) - x0;
            if (width < 1) continue;
            if (width > 1) {
                const std::int64_t steps = openEnd ? width : width - 1;
                if constexpr (kSmall) {
                    su = Divide<true>(leftEdge.u - rightEdge.u, steps);
                    sv = Divide<true>(leftEdge.v - rightEdge.v, steps);
                } else {
                    su = SpanStep(leftEdge.u, rightEdge.u, steps);
                    sv = SpanStep(leftEdge.v, rightEdge.v, steps);
                }
            }
            if (x0 + width > clip.right) width = clip.right - x0;
            if (width < 1) continue;
            Span s{static_cast<std::int32_t>(y), 0, width, leftEdge.u, leftEdge.v, su, sv};
            std::int64_t x = x0;
            if (x < clip.left) {
                const std::int64_t skipped = std::min<std::int64_t>(s.count, clip.left - x);
                s.count -= skipped;
                s.u -= skipped * su;
                s.v -= skipped * sv;
                x += skipped;
            }
            if (s.count == 0) continue;
            s.x = static_cast<std::int32_t>(x);
            span(s);
        }
    }
}

template <class SpanFn>
void Rasterize(const Corners& c, const KLibRect& clip, bool openEnd, SpanFn&& span) {
    RasterizeWith<false>(c, clip, openEnd, span);
}

// Quads small enough that every division of the set-up takes the
// reciprocal and every product fits 64 bits without a test: destination
// corners within 64 pixels of each other, texture corners within 4096,
// every coordinate below 2^24 in size. Edges then step at most 64 rows of
// at most 4096 x 2^19, so edge and span differences stay far below
// kReciprocalNumerators, heights and span widths at most 65.
inline bool FitsSmallRaster(const Corners& c) {
    constexpr std::int64_t kFar = std::int64_t{1} << 24;
    const auto box = [](const std::array<Point, 4>& points, std::int64_t reach) {
        std::int64_t left = points[0].x, right = left, top = points[0].y, bottom = top;
        for (const Point& p : points) {
            if (p.x >= kFar || p.x <= -kFar || p.y >= kFar || p.y <= -kFar) return false;
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        return right - left <= reach && bottom - top <= reach;
    };
    return box(c.destination, 64) && box(c.texture, 4096);
}

// Rasterize for quads that FitsSmallRaster: the same spans, without the
// tests for far coordinates.
template <class SpanFn>
void RasterizeSmall(const Corners& c, const KLibRect& clip, bool openEnd, SpanFn&& span) {
    RasterizeWith<true>(c, clip, openEnd, span);
}

}  // namespace quad

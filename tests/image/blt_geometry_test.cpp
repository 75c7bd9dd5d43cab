// The geometry of the picture blits against models of their stepping: a
// source whose pixels hold their own coordinates is drawn with random
// positions, source rectangles, sizes (negative and zero too) and clips, and
// every destination pixel must be the one the model gives; pixels the model
// does not draw stay as they were. The same runs with values near the ends
// of the 32-bit range must finish cleanly (the sanitizers watch the reads
// and writes) and still match the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "image/blend_tables.h"
#include "tests/image/picture_test_support.h"

namespace {

using Wide = std::int64_t;

struct WideRect {
    Wide left;
    Wide top;
    Wide right;
    Wide bottom;
};

WideRect WideOf(const KLibRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// One blit's arguments.
struct Draw {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::optional<KLibRect> sourceRect;
    std::optional<KLibSize> size;
    std::optional<KLibRect> clip;
};

std::string Describe(const Draw& d) {
    auto rect = [](const std::optional<KLibRect>& r) {
        if (!r) return std::string("null");
        return "{" + std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) + "," +
               std::to_string(r->bottom) + "}";
    };
    std::string text = "at (" + std::to_string(d.x) + ", " + std::to_string(d.y) + ") source " + rect(d.sourceRect);
    text += " size " + (d.size ? std::to_string(d.size->width) + "x" + std::to_string(d.size->height) : "null");
    return text + " clip " + rect(d.clip);
}

// A source pixel holding its coordinates (x, y < 4096).
std::uint32_t CoordinatePixel(std::int32_t x, std::int32_t y) {
    return 0x5A000000u | std::uint32_t(y) << 12 | std::uint32_t(x);
}

constexpr std::uint32_t kUntouched = 0x00C0FFEE;

// The destination pixels a model gives: the source pixel drawn there, or
// none for a pixel that keeps its value.
using Coverage = std::vector<std::optional<std::uint32_t>>;

struct Pictures {
    std::int32_t sourceWidth;
    std::int32_t sourceHeight;
    std::int32_t destWidth;
    std::int32_t destHeight;
};

// The clip cut to the destination; false when nothing is left.
bool ClipOf(const Pictures& p, const Draw& d, WideRect& c) {
    c = d.clip ? WideOf(*d.clip) : WideRect{0, 0, p.destWidth, p.destHeight};
    c = {std::max<Wide>(c.left, 0), std::max<Wide>(c.top, 0), std::min<Wide>(c.right, p.destWidth),
         std::min<Wide>(c.bottom, p.destHeight)};
    return c.left < c.right && c.top < c.bottom;
}

WideRect SourceRectOf(const Pictures& p, const Draw& d) {
    return d.sourceRect ? WideOf(*d.sourceRect) : WideRect{0, 0, p.sourceWidth, p.sourceHeight};
}

// Unscaled: every source pixel inside the source picture lands at the same
// offset from (x, y) as from the source rectangle's top-left, if the clip
// takes it.
void ModelUnscaled(const Pictures& p, const Draw& d, const WideRect& s, const WideRect& c, Coverage& out) {
    for (Wide v = std::max<Wide>(s.top, 0); v < std::min<Wide>(s.bottom, p.sourceHeight); ++v) {
        for (Wide u = std::max<Wide>(s.left, 0); u < std::min<Wide>(s.right, p.sourceWidth); ++u) {
            const Wide dx = d.x + (u - s.left);
            const Wide dy = d.y + (v - s.top);
            if (dx < c.left || dx >= c.right || dy < c.top || dy >= c.bottom) continue;
            out[std::size_t(dy * p.destWidth + dx)] = CoordinatePixel(std::int32_t(u), std::int32_t(v));
        }
    }
}

// The nearest-neighbour stepper of one axis, simulated pixel by pixel from
// the first drawn one: the destination index of that pixel and the source
// index of each drawn pixel.
struct NearestAxisModel {
    Wide first = 0;
    std::vector<Wide> index;
};

NearestAxisModel NearestAxis(Wide sourceStart, Wide span, Wide position, Wide size, Wide clipStart, Wide clipEnd,
                             bool preStep) {
    NearestAxisModel model;
    Wide error = -size;
    Wide column = sourceStart;
    model.first = position;
    if (clipStart - position > 0) {
        const Wide skipped = clipStart - position;
        error += span * skipped;
        if (error > 0) {
            const Wide whole = error / size + 1;
            column += whole;
            error -= size * whole;
        }
        model.first = clipStart;
    }
    // Nothing is drawn when the clip leaves no source column.
    if (column >= sourceStart + span) return model;
    const Wide step = span / size;
    const Wide remainder = span - step * size;
    error -= 1;
    for (Wide dest = model.first; dest < std::min(position + size, clipEnd); ++dest) {
        if (preStep) {
            error += remainder;
            if (error >= 0) {
                ++column;
                error -= size;
            }
            model.index.push_back(column);
            column += step;
        } else {
            model.index.push_back(column);
            column += step;
            error += remainder;
            if (error >= 0) {
                ++column;
                error -= size;
            }
        }
    }
    return model;
}

// A scaled nearest-neighbour blit: the source rectangle must lie inside the
// source; a size of 0 or below draws nothing.
void ModelScaled(const Pictures& p, const Draw& d, const WideRect& s, const WideRect& c, bool preStep,
                 Coverage& out) {
    if (s.left >= s.right || s.top >= s.bottom || s.left < 0 || s.top < 0 || s.right > p.sourceWidth ||
        s.bottom > p.sourceHeight)
        return;
    const Wide w = d.size->width;
    const Wide h = d.size->height;
    if (w <= 0 || h <= 0) return;
    const NearestAxisModel columns = NearestAxis(s.left, s.right - s.left, d.x, w, c.left, c.right, preStep);
    const NearestAxisModel rows = NearestAxis(s.top, s.bottom - s.top, d.y, h, c.top, c.bottom, preStep);
    if (columns.index.empty() || rows.index.empty()) return;
    for (std::size_t j = 0; j < rows.index.size(); ++j) {
        for (std::size_t i = 0; i < columns.index.size(); ++i) {
            const Wide dx = columns.first + Wide(i);
            const Wide dy = rows.first + Wide(j);
            out[std::size_t(dy * p.destWidth + dx)] =
                CoordinatePixel(std::int32_t(columns.index[i]), std::int32_t(rows.index[j]));
        }
    }
}

// The whole nearest-neighbour model: which source pixel each destination
// pixel takes.
Coverage ModelNearest(const Pictures& p, const Draw& d, bool preStep) {
    Coverage out(std::size_t(p.destWidth) * std::size_t(p.destHeight));
    WideRect c;
    if (!ClipOf(p, d, c)) return out;
    const WideRect s = SourceRectOf(p, d);
    const bool unscaled = !d.size || (d.size->width == s.right - s.left && d.size->height == s.bottom - s.top);
    if (unscaled) {
        ModelUnscaled(p, d, s, c, out);
    } else {
        ModelScaled(p, d, s, c, preStep, out);
    }
    return out;
}

// One axis of the filtered blit: per destination pixel the source index of
// its first sample, that of its second (the next one along the axis), and
// the second's weight.
struct FilteredSample {
    Wide first;
    Wide second;
    std::int32_t weight;
};

struct FilteredAxisModel {
    Wide destStart = 0;
    std::vector<FilteredSample> samples;
};

// The 16.16 stepper of one axis. A forward axis keeps the second sample of
// a column left of the source's last one only for the pixels the count n
// allows (all when the step has no fraction), and never past the last
// column; its rows never take the last row as the upper one (the upper row
// used before stands in for both). A mirrored axis walks the mirrored source
// forward, its samples kept inside the source.
std::optional<FilteredAxisModel> FilteredAxisOf(Wide s0, Wide s1, Wide position, Wide size, Wide clipStart,
                                                Wide clipEnd, Wide limit, bool isRowAxis, Wide walkStart = 0) {
    Wide span = s1 - s0;
    bool forward = true;
    Wide d0 = position;
    Wide d1 = position + size;
    if (size < 0) {
        forward = false;
        size = -size;
        std::swap(d0, d1);
    }
    if (span < 0) {
        forward = !forward;
        span = -span;
        std::swap(s0, s1);
    }
    if (s0 < 0 || s1 > limit) return std::nullopt;
    const Wide step = span * 65536 / size;
    const Wide start = std::max(d0, clipStart);
    const Wide count = std::min(d1, clipEnd) - start;
    if (count <= 0) return std::nullopt;
    const Wide walked = forward && isRowAxis ? std::max(d0, walkStart) : start;
    const Wide f = s0 * 65536 + (walked - d0) * step;
    FilteredAxisModel model;
    model.destStart = start;
    Wide index = f >> 16;
    Wide error = (f & 0xFFFF) - 65536;
    const Wide whole = step >> 16;
    const Wide remainder = step & 0xFFFF;
    Wide neighbours = count;
    if (forward && !isRowAxis && remainder != 0)
        neighbours = std::min(count, ((limit - 2 - index) * 65536 - error) / (whole * 65536 + remainder));
    Wide previousUpper = index;
    for (Wide k = walked - start; k < count; ++k) {
        error += remainder;
        if (error >= 0) {
            ++index;
            error -= 65536;
        }
        const std::int32_t weight = std::int32_t((error >> 8) & 255);
        FilteredSample sample{};
        if (!forward) {
            sample.first = std::max<Wide>(s0 + s1 - 1 - index, 0);
            sample.second = std::max<Wide>(sample.first - 1, 0);
            index += whole;
        } else if (isRowAxis) {
            Wide upper = index;
            Wide lower = index + 1;
            if (upper >= limit - 1) upper = lower = previousUpper;
            previousUpper = upper;
            sample = {upper, lower, weight};
            index = upper + whole;
            if (k < 0) continue;  // above the clip
        } else {
            sample.first = std::min(index, limit - 1);
            sample.second = k < neighbours ? std::min(index + 1, limit - 1) : sample.first;
            index += whole;
        }
        sample.weight = weight;
        model.samples.push_back(sample);
    }
    return model;
}

std::int32_t Lerp(std::int32_t a, std::int32_t b, std::int32_t f) { return a + 2 * (((b - a) * f) >> 9); }

// BltFilteredXrgb's bytes.
std::uint32_t Bilinear(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br, std::int32_t fx,
                       std::int32_t fy) {
    std::uint32_t out = 0;
    for (int i = 0; i < 32; i += 8) {
        auto b = [i](std::uint32_t p) { return std::int32_t((p >> i) & 255); };
        const std::int32_t v = Lerp(Lerp(b(tl), b(tr), fx), Lerp(b(bl), b(br), fx), fy);
        out |= std::uint32_t(std::clamp(v, 0, 255)) << i;
    }
    return out;
}

Coverage ModelFiltered(const Pictures& p, const Draw& d) {
    Coverage out(std::size_t(p.destWidth) * std::size_t(p.destHeight));
    const WideRect s = SourceRectOf(p, d);
    const Wide dw = d.size ? d.size->width : p.destWidth;
    const Wide dh = d.size ? d.size->height : p.destHeight;
    if (dw == 0 || dh == 0 || s.right == s.left || s.bottom == s.top) return out;
    if (dw == s.right - s.left && dh == s.bottom - s.top) return ModelNearest(p, d, false);
    const WideRect c = d.clip ? WideOf(*d.clip) : WideRect{0, 0, p.destWidth, p.destHeight};
    const auto ax = FilteredAxisOf(s.left, s.right, d.x, dw, std::max<Wide>(c.left, 0),
                                   std::min<Wide>(c.right, p.destWidth), p.sourceWidth, false);
    const auto ay = FilteredAxisOf(s.top, s.bottom, d.y, dh, std::max<Wide>(c.top, 0),
                                   std::min<Wide>(c.bottom, p.destHeight), p.sourceHeight, true);
    if (!ax || !ay) return out;
    for (std::size_t j = 0; j < ay->samples.size(); ++j) {
        for (std::size_t i = 0; i < ax->samples.size(); ++i) {
            const FilteredSample& sx = ax->samples[i];
            const FilteredSample& sy = ay->samples[j];
            auto at = [](Wide u, Wide v) { return CoordinatePixel(std::int32_t(u), std::int32_t(v)); };
            const std::uint32_t pixel = Bilinear(at(sx.first, sy.first), at(sx.second, sy.first),
                                                 at(sx.first, sy.second), at(sx.second, sy.second), sx.weight,
                                                 sy.weight);
            out[std::size_t((ay->destStart + Wide(j)) * p.destWidth + ax->destStart + Wide(i))] = pixel;
        }
    }
    return out;
}

// Draws and compares with the model; the source is a coordinate picture.
// destinationHasAlpha: the destination-with-alpha kernel (byte 3 becomes
// 255), else mode `mode` onto one without.
void DrawAndCompare(const Pictures& p, const Draw& d, bool destinationHasAlpha, std::int32_t mode,
                    const Coverage& expected) {
    ref_ptr<IKBg> source = NewPicture(p.sourceWidth, p.sourceHeight, false);
    Paint(*source, CoordinatePixel);
    ref_ptr<IKBg> destination = PictureOf(p.destWidth, p.destHeight, destinationHasAlpha, kUntouched);
    const KLibRect* sourceRect = d.sourceRect ? &*d.sourceRect : nullptr;
    const KLibSize* size = d.size ? &*d.size : nullptr;
    const KLibRect* clip = d.clip ? &*d.clip : nullptr;
    ASSERT_EQ(destination->Blt(source.Get(), d.x, d.y, 255, sourceRect, size, clip, mode), S_OK);
    std::vector<std::uint32_t> want(expected.size(), kUntouched);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!expected[i]) continue;
        want[i] = destinationHasAlpha ? (*expected[i] | 0xFF000000u) : *expected[i];
    }
    ASSERT_EQ(FirstDifference(*destination, want), "")
        << Describe(d) << " source " << p.sourceWidth << "x" << p.sourceHeight << " destination " << p.destWidth
        << "x" << p.destHeight;
}

// Random draws around pictures of up to 24 x 24 pixels: positions, rectangles
// and sizes within +-`reach`, and now and then a value near the ends of the
// 32-bit range.
class RandomDraws {
public:
    explicit RandomDraws(std::uint32_t seed) : m_random(seed) {}

    Pictures NextPictures() {
        return {Between(1, 24), Between(1, 24), Between(1, 24), Between(1, 24)};
    }

    Draw NextDraw(const Pictures& p, std::int32_t reach, bool far) {
        Draw d;
        d.x = Coordinate(reach, far);
        d.y = Coordinate(reach, far);
        if (Chance(3)) d.sourceRect = Rect(p.sourceWidth, p.sourceHeight, reach, far);
        if (Chance(3)) {
            const KLibRect s = d.sourceRect.value_or(KLibRect{0, 0, p.sourceWidth, p.sourceHeight});
            switch (Between(0, 3)) {
                case 0: {  // the source rectangle's own size, where it has one
                    const Wide w = Wide(s.right) - s.left;
                    const Wide h = Wide(s.bottom) - s.top;
                    if (w == std::int32_t(w) && h == std::int32_t(h)) d.size = KLibSize{std::int32_t(w), std::int32_t(h)};
                    break;
                }
                case 1:  // mirrored
                    d.size = KLibSize{-Between(1, 2 * reach), Between(-2, 2 * reach)};
                    break;
                default:
                    d.size = KLibSize{Coordinate(2 * reach, far), Coordinate(2 * reach, far)};
            }
        }
        if (Chance(2)) d.clip = Rect(p.destWidth, p.destHeight, reach, far);
        return d;
    }

private:
    std::int32_t Between(std::int32_t low, std::int32_t high) {
        return std::uniform_int_distribution<std::int32_t>(low, high)(m_random);
    }
    bool Chance(std::int32_t oneIn) { return Between(1, oneIn) != 1; }

    std::int32_t Coordinate(std::int32_t reach, bool far) {
        if (far && Between(0, 3) == 0) {
            const std::int32_t nearEnd = Between(0, 64);
            return Between(0, 1) ? INT32_MAX - nearEnd : INT32_MIN + nearEnd;
        }
        return Between(-reach, reach);
    }

    // Mostly near the picture, sometimes anywhere within reach.
    KLibRect Rect(std::int32_t width, std::int32_t height, std::int32_t reach, bool far) {
        if (Between(0, 2) == 0)
            return {Coordinate(reach, far), Coordinate(reach, far), Coordinate(reach, far), Coordinate(reach, far)};
        const std::int32_t left = Between(-3, width + 2);
        const std::int32_t top = Between(-3, height + 2);
        return {left, top, left + Between(-2, width + 3), top + Between(-2, height + 3)};
    }

    std::mt19937 m_random;
};

TEST(BltGeometryTest, NearestNeighbourDrawsMatchTheModel) {
    RandomDraws random(12345);
    for (int round = 0; round < 3000; ++round) {
        const Pictures p = random.NextPictures();
        const Draw d = random.NextDraw(p, 40, false);
        DrawAndCompare(p, d, false, 0, ModelNearest(p, d, false));
        DrawAndCompare(p, d, true, 0, ModelNearest(p, d, true));
        if (HasFatalFailure()) return;
    }
}

TEST(BltGeometryTest, FilteredDrawsMatchTheModel) {
    RandomDraws random(2024);
    for (int round = 0; round < 3000; ++round) {
        const Pictures p = random.NextPictures();
        const Draw d = random.NextDraw(p, 40, false);
        DrawAndCompare(p, d, false, 2, ModelFiltered(p, d));
        if (HasFatalFailure()) return;
    }
}

// A clip only chooses which rows a filtered blit writes: drawn in strips of
// rows, each through its own clip, a stretch gives the rows the whole blit
// gives, also where its rows meet the source's last row (there the row used
// before stands in, which a walk begun at the strip's top would not know).
TEST(BltGeometryTest, FilteredDrawsInStripsOfRowsGiveTheWholeDrawsRows) {
    struct Case {
        const char* name;
        Pictures p;
        Draw d;
    };
    const Case cases[] = {
        {"magnified three times", {9, 7, 30, 40}, {2, 3, {}, KLibSize{27, 21}, {}}},
        {"magnified past the bottom", {5, 6, 20, 40}, {0, -5, {}, KLibSize{20, 44}, {}}},
        {"reduced by 1.5", {24, 24, 20, 20}, {1, 1, {}, KLibSize{16, 16}, {}}},
        {"just short of halved", {24, 23, 20, 20}, {0, 2, {}, KLibSize{13, 12}, {}}},
        {"from a source rectangle", {20, 20, 24, 40}, {0, 0, KLibRect{3, 5, 11, 14}, KLibSize{24, 37}, {}}},
        {"one source row", {6, 1, 12, 18}, {0, 0, {}, KLibSize{12, 17}, {}}},
    };
    for (const Case& c : cases) {
        const Coverage whole = ModelFiltered(c.p, c.d);
        for (const std::int32_t strip : {1, 3, 7, 32}) {
            SCOPED_TRACE(std::string(c.name) + ", strips of " + std::to_string(strip));
            for (std::int32_t top = 0; top < c.p.destHeight; top += strip) {
                Draw part = c.d;
                part.clip = KLibRect{0, top, c.p.destWidth, top + strip};
                Coverage expected(whole.size());
                for (std::size_t i = 0; i < whole.size(); ++i) {
                    const auto row = static_cast<std::int32_t>(i / static_cast<std::size_t>(c.p.destWidth));
                    if (row >= top && row < top + strip) expected[i] = whole[i];
                }
                DrawAndCompare(c.p, part, false, 2, expected);
                if (HasFatalFailure()) return;
            }
        }
    }
}

TEST(BltGeometryTest, FarPositionsAndRectanglesStayInsideBothPictures) {
    RandomDraws random(777);
    for (int round = 0; round < 3000; ++round) {
        const Pictures p = random.NextPictures();
        const Draw d = random.NextDraw(p, 4096, true);
        DrawAndCompare(p, d, false, 0, ModelNearest(p, d, false));
        DrawAndCompare(p, d, true, 0, ModelNearest(p, d, true));
        DrawAndCompare(p, d, false, 2, ModelFiltered(p, d));
        if (HasFatalFailure()) return;
    }
}

}  // namespace

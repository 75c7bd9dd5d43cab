// The stretch SDL's software renderer gives a texture's part drawn onto a
// destination rectangle of whole pixels, worked out here so that a presenter
// can scale only what changed into a texture of the destination's size and
// have the renderer copy that 1:1: the same pixels as the renderer's own
// stretch of the whole part, found by comparing with its output.
//
// Each destination column (row) reads two source columns (rows) at a weight
// in 1/128ths: positions step by the sizes' ratio in 16.16 fixed point
// (truncated), the first centred half a step in (rounded half up), clamped
// at both edges; the four pixels are mixed per channel with the product of
// the two weights and truncated once. Nearest takes the column the middle of
// each step falls on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/present/renderer_backend.h"
#include "platform/window/window_rect.h"

namespace platform {

// Pixels on pages of their own that read as zero until written: a frame
// whose alpha is not used starts black without being filled, and its pages
// are touched once, when the frame is first drawn.
class ZeroedPixels {
public:
    ZeroedPixels() = default;
    ~ZeroedPixels() { Release(); }
    ZeroedPixels(const ZeroedPixels&) = delete;
    ZeroedPixels& operator=(const ZeroedPixels&) = delete;

    // count zero pixels (the old ones go); false when the memory cannot be had.
    bool Allocate(std::size_t count);
    void Release();
    bool empty() const { return m_count == 0; }
    std::size_t size() const { return m_count; }
    std::uint32_t* data() const { return m_pixels; }
    std::uint32_t& operator[](std::size_t i) const { return m_pixels[i]; }

private:
    std::uint32_t* m_pixels = nullptr;
    std::size_t m_count = 0;
};

// Where a destination column (row) reads: two source columns (rows) and
// the second's weight in 1/128ths.
struct SoftwareStretchTap {
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t weight = 0;
};

class SoftwareStretch {
public:
    // The source part (texture coordinates) onto a destination of the size.
    void Set(const WindowRect& source, std::int32_t width, std::int32_t height, TextureScale scale);
    bool Matches(const WindowRect& source, std::int32_t width, std::int32_t height, TextureScale scale) const;

    std::int32_t Width() const { return static_cast<std::int32_t>(m_columns.size()); }
    std::int32_t Height() const { return static_cast<std::int32_t>(m_rows.size()); }

    // The destination pixels (destination coordinates) that read any source
    // pixel of the rectangle (texture coordinates); empty for none.
    WindowRect ImageOf(const WindowRect& changed) const;
    // Computes the area of the destination (destination coordinates) from
    // the source (the whole texture, rows of sourcePitch bytes) into out,
    // whose first pixel is the area's top-left (rows of outPitch bytes).
    // Alpha comes out opaque: the renderer copies without blending. An area
    // of kPixelsToShare pixels or more is drawn in bands of rows on the
    // worker threads.
    void Draw(const std::uint32_t* source, std::int32_t sourcePitch, const WindowRect& area, std::uint32_t* out,
              std::int32_t outPitch) const;

    static constexpr std::int64_t kPixelsToShare = 65536;
    static constexpr std::int64_t kRowsPerBand = 32;
    static constexpr std::int64_t kMostBands = 8;

private:
    using Tap = SoftwareStretchTap;
    static std::vector<Tap> Taps(std::int32_t offset, std::int32_t size, std::int32_t destination, TextureScale scale);
    // The destination indices [first, last) whose taps reach into [low, high).
    static void Reach(const std::vector<Tap>& taps, std::int32_t low, std::int32_t high, std::int32_t& first,
                      std::int32_t& last);
    // The rows of `clipped` (inside the destination) of the area that starts
    // at out, eight columns at a time where wide (AVX2 may run).
    void DrawRows(const std::uint32_t* source, std::int32_t sourcePitch, const WindowRect& area,
                  const WindowRect& clipped, std::uint32_t* out, std::int32_t outPitch, bool wide) const;

    WindowRect m_source{};
    TextureScale m_scale = TextureScale::Linear;
    std::vector<Tap> m_columns;
    std::vector<Tap> m_rows;
    // The column taps again, a field to an array, so that eight columns'
    // source columns load as one vector each; a column's weights are its
    // (128 - w, w) as bytes, once per channel.
    std::vector<std::int32_t> m_columnFirsts;
    std::vector<std::int32_t> m_columnSeconds;
    std::vector<std::uint64_t> m_columnWeights;
    // The leading columns whose second source column is the one after the
    // first (a linear stretch's, all but those clamped at the right edge):
    // their two pixels load as one pair.
    std::size_t m_pairedColumns = 0;
};

}  // namespace platform

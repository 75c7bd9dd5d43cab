// A small picture for the driver tests: its own pixels, rows `pitch` pixels
// apart (the width unless asked otherwise), each pixel's value saying where
// it sits unless filled otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "pixel/pixel_view.h"

class TestPicture {
public:
    TestPicture(int width, int height, int pitchPixels = 0)
        : m_width(width), m_height(height), m_pitch(pitchPixels ? pitchPixels : width),
          m_pixels(static_cast<std::size_t>(m_pitch) * height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) At(x, y) = Tag(x, y);
    }

    // A value that names its position: 0xA0yyyxxx-like, never 0.
    static std::uint32_t Tag(int x, int y) {
        return 0x80000000u | static_cast<std::uint32_t>(y) << 12 | static_cast<std::uint32_t>(x & 0xFFF);
    }

    PixelView View() {
        return {m_pixels.data(), m_pitch * 4, m_width, m_height};
    }

    std::uint32_t& At(int x, int y) { return m_pixels[static_cast<std::size_t>(y) * m_pitch + x]; }
    const std::uint32_t* Address(int x, int y) const { return &m_pixels[static_cast<std::size_t>(y) * m_pitch + x]; }
    void FillWith(std::uint32_t value) {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) At(x, y) = value;
    }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const std::vector<std::uint32_t>& Pixels() const { return m_pixels; }

private:
    int m_width;
    int m_height;
    int m_pitch;
    std::vector<std::uint32_t> m_pixels;
};

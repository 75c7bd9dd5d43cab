// Pictures for the pixel benchmarks: 32-bit rows (0xAARRGGBB, pitch four
// bytes per pixel, 16-byte aligned), with views for the pixel library and
// for pixman.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "pixel/pixel_view.h"

class BenchPicture {
public:
    BenchPicture(int width, int height)
        : m_width(width), m_height(height),
          m_pixels(static_cast<std::uint32_t*>(::operator new(Bytes(), std::align_val_t{16}))) {}
    ~BenchPicture() { ::operator delete(m_pixels, std::align_val_t{16}); }
    BenchPicture(const BenchPicture&) = delete;
    BenchPicture& operator=(const BenchPicture&) = delete;

    std::size_t Bytes() const { return static_cast<std::size_t>(m_width) * m_height * 4; }
    std::uint32_t* Pixels() { return m_pixels; }
    std::uint32_t& At(int x, int y) { return m_pixels[static_cast<std::size_t>(y) * m_width + x]; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    PixelView View() { return {m_pixels, m_width * 4, m_width, m_height}; }

    // A background: smooth colour ramps, opaque.
    void FillBackground() {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                At(x, y) = 0xFF000000u | static_cast<std::uint32_t>((x * 255 / m_width) << 16 |
                                                                    (y * 255 / m_height) << 8 | ((x + y) & 0xFF));
    }

    // Like a standing picture: an opaque figure (an ellipse with shading
    // and a little texture) with a soft edge a few pixels wide, transparent
    // around it. Straight alpha unless premultiplied.
    void FillFigure(bool premultiplied = false) {
        const double cx = m_width / 2.0, cy = m_height / 2.0;
        const double rx = m_width * 0.42, ry = m_height * 0.47;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                const double dx = (x - cx) / rx, dy = (y - cy) / ry;
                const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry) / 3.0;
                const int alpha = edge <= 0 ? 0 : edge >= 1 ? 255 : static_cast<int>(edge * 255);
                int red = 180 + (x * 7 + y * 3) % 60, green = 120 + (y * 5) % 90, blue = 90 + (x * 11) % 110;
                if (premultiplied) {
                    red = red * alpha / 255;
                    green = green * alpha / 255;
                    blue = blue * alpha / 255;
                }
                At(x, y) = static_cast<std::uint32_t>(alpha) << 24 | static_cast<std::uint32_t>(red) << 16 |
                           static_cast<std::uint32_t>(green) << 8 | static_cast<std::uint32_t>(blue);
            }
    }

    void FillNoise(std::uint32_t seed) {
        std::uint32_t state = seed;
        for (std::size_t i = 0; i < Bytes() / 4; ++i) {
            state = state * 1664525u + 1013904223u;
            m_pixels[i] = state;
        }
    }

private:
    int m_width;
    int m_height;
    std::uint32_t* m_pixels;
};

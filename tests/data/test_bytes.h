// Byte patterns shared by the data tests and the benchmarks.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

inline std::vector<std::uint8_t> BytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A 32-bit picture the way the game's generated pictures look: gradients,
// flat areas, sharp edges and a little noise. Rows are width x 4 bytes.
inline std::vector<std::uint8_t> PictureLikeBytes(int width, int height, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            if (x < width / 3) {  // horizontal gradient
                p[0] = static_cast<std::uint8_t>(x * 255 / width);
                p[1] = static_cast<std::uint8_t>(y * 255 / height);
                p[2] = 0x40;
            } else if (x < 2 * width / 3) {  // flat blocks with sharp edges
                const bool on = ((x / 37) + (y / 23)) % 2 == 0;
                p[0] = on ? 0xF0 : 0x10;
                p[1] = on ? 0x80 : 0x20;
                p[2] = on ? 0x30 : 0xE0;
            } else {  // a gradient with some noise
                p[0] = static_cast<std::uint8_t>((x + y) / 4 + (random() % 4));
                p[1] = static_cast<std::uint8_t>(y / 3);
                p[2] = static_cast<std::uint8_t>(random() % 8 == 0 ? random() : 0x77);
            }
            p[3] = 0xFF;
        }
    }
    return pixels;
}

// A byte-by-byte model of the block-predicted row decoder, written from the
// format's description (closed-form transforms, per-byte predictors), and
// random inputs for it: the oracle of the portable decoder and its twins.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace block_model {

inline int Median(int a, int b, int c) {
    if (c > std::max(a, b)) return std::min(a, b);
    if (c < std::min(a, b)) return std::max(a, b);
    return a + b - c;
}

// The deltas (blue, green, red) of transform t for residual bytes b, g, r.
inline void Deltas(int t, int b, int g, int r, int out[3]) {
    const int table[16][3] = {
        {b, g, r},
        {b + g, g, r + g},
        {b, g + b, r + g + b},
        {b + g + r, g + r, r},
        {b + r, g + b + r, b + g + 2 * r},
        {b + r, g + b + r, r},
        {b + g, g, r},
        {b, g + b, r},
        {b, g, r + g},
        {2 * b + g + r, g + b + r, r + b},
        {b + r, g + r, r},
        {b, g + b, r + b},
        {b, g + b + r, r + b},
        {b + g, b + 2 * g + r, b + g + r},
        {b + g + r, g + r, b + g + 2 * r},
        {b, g + 2 * b, r + 2 * b},
    };
    for (int i = 0; i < 3; ++i) out[i] = table[t][i] & 255;
}

inline int Byte(std::uint32_t word, int lane) { return static_cast<int>(word >> (8 * lane) & 255); }

// Decodes blocks start to limit - 1 (the limit cut to the row's blocks) into
// cur, which keeps what it held elsewhere.
inline void Decode(const std::vector<std::uint32_t>& prev, std::vector<std::uint32_t>& cur, int width, int start,
                   int limit, const std::vector<std::uint8_t>& codes, int stride, const std::uint8_t* residuals,
                   std::uint32_t initial, int oddSkip, int direction) {
    limit = std::min(limit, (width + 7) / 8);
    if (start >= limit) return;
    std::uint32_t left = start ? cur[8 * start - 1] : initial;
    std::uint32_t upperLeft = start ? prev[8 * start - 1] : initial;
    for (int block = start; block < limit; ++block) {
        if (codes[block] > 31) return;
        const int w = std::min(8, width - 8 * block);
        const long rowStart = static_cast<long>(block) * stride + ((block & 1) ? static_cast<long>(w) * oddSkip : 0);
        for (int k = 0; k < w; ++k) {
            const int x = 8 * block + k;
            const std::uint8_t* res = residuals + 4 * (rowStart + ((direction & 1) ? k : w - 1 - k));
            int deltas[4];
            Deltas(codes[block] >> 1, res[0], res[1], res[2], deltas);
            deltas[3] = res[3];
            std::uint32_t pixel = 0;
            for (int lane = 0; lane < 4; ++lane) {
                const int a = Byte(left, lane), b = Byte(prev[x], lane), c = Byte(upperLeft, lane);
                const int predicted = (codes[block] & 1) ? (a + b + 1) >> 1 : Median(a, b, c);
                pixel |= static_cast<std::uint32_t>((predicted + deltas[lane]) & 255) << (8 * lane);
            }
            cur[x] = pixel;
            left = pixel;
            upperLeft = prev[x];
        }
    }
}

// One random decoding job: rows, codes (all valid unless told), and a
// residual buffer of groups that every block's row lies in.
struct Job {
    int width = 0;
    int blocks = 0;
    int stride = 0;
    int oddSkip = 0;
    int direction = 0;
    std::uint32_t initial = 0;
    std::vector<std::uint32_t> prev;
    std::vector<std::uint32_t> cur;
    std::vector<std::uint8_t> codes;
    std::vector<std::uint8_t> residualBytes;
    long residualOffset = 0;  // positions before block 0's group (a negative odd skip reaches back)

    const std::uint8_t* Residuals() const { return residualBytes.data() + 4 * residualOffset; }
};

inline Job RandomJob(std::mt19937& random, int width, int oddSkip, int direction) {
    Job job;
    job.width = width;
    job.blocks = (width + 7) / 8;
    job.oddSkip = oddSkip;
    job.direction = direction;
    job.stride = 8 * (std::abs(oddSkip) + 1) + static_cast<int>(random() % 5);
    job.initial = random();
    job.prev.resize(static_cast<std::size_t>(width));
    job.cur.assign(static_cast<std::size_t>(width), 0xdeadbeefu);
    for (auto& p : job.prev) p = random();
    job.codes.resize(static_cast<std::size_t>(job.blocks));
    for (auto& c : job.codes) c = static_cast<std::uint8_t>(random() % 32);
    job.residualOffset = oddSkip < 0 ? 8L * -oddSkip : 0;
    job.residualBytes.resize(static_cast<std::size_t>(4 * (job.residualOffset + job.blocks * job.stride + 8)));
    for (auto& b : job.residualBytes) b = static_cast<std::uint8_t>(random());
    return job;
}

}  // namespace block_model

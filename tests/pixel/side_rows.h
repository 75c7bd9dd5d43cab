// Runs kernels that read more than a destination and a source row through
// the SIMD harness: a second pixel row and a byte row (rule or coverage) are
// made inside each call from the source row's pixels, so the routine and its
// oracle see the same rows, each of exactly count elements at the source's
// phase.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tests/fixtures/simd_harness.h"

// (destination, first, second, bytes, count): first is the harness's source
// row and may be the destination itself.
using SideKernel = std::function<void(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second,
                                      const std::uint8_t* bytes, int count)>;

// How the byte row is drawn.
using ByteDraw = std::function<std::uint8_t(simd_harness::EdgeWeightedSource&)>;

inline std::uint8_t AnyByte(simd_harness::EdgeWeightedSource& source) { return source.Channel(); }

// 65-level coverage: mostly 0..64, its ends often, now and then above 64.
inline std::uint8_t Coverage65Byte(simd_harness::EdgeWeightedSource& source) {
    const std::uint32_t pick = source.Next(8);
    if (pick == 0) return static_cast<std::uint8_t>(65 + source.Next(191));
    if (pick < 3) return pick == 1 ? 0 : 64;
    return static_cast<std::uint8_t>(source.Next(65));
}

class SideRows {
public:
    SideRows(const std::uint32_t* first, int count, const ByteDraw& draw)
        : m_count(count > 0 ? count : 0),
          m_phase(static_cast<int>(reinterpret_cast<std::uintptr_t>(first) % 8)),
          m_second(m_count, m_phase),
          m_bytes(m_count, m_phase) {
        std::uint32_t seed = 2166136261u ^ static_cast<std::uint32_t>(m_count);
        for (int i = 0; i < m_count; ++i) seed = (seed ^ first[i]) * 16777619u;
        simd_harness::EdgeWeightedSource source(seed);
        source.Fill(m_second);
        for (int i = 0; i < m_count; ++i) m_bytes[i] = draw(source);
    }

    const std::uint32_t* second() const { return m_second.data(); }
    const std::uint8_t* bytes() const { return m_bytes.data(); }
    bool GuardsIntact() const { return m_second.GuardIntact() && m_bytes.GuardIntact(); }

private:
    int m_count;
    int m_phase;
    simd_harness::PixelRow m_second;
    simd_harness::GuardedRow<std::uint8_t> m_bytes;
};

// The routine and the oracle over every layout of the harness.
inline bool CheckSideKernel(const SideKernel& routine, const SideKernel& oracle, const ByteDraw& draw,
                            const std::string& arguments, bool allowInPlace = true) {
    simd_harness::RowKernelOptions options;
    options.arguments = arguments;
    options.allowInPlace = allowInPlace;
    return simd_harness::CheckRowKernel(
        routine, oracle,
        [&draw](const SideKernel& kernel, std::uint32_t* dst, const std::uint32_t* first, int count) {
            const SideRows side(first, count, draw);
            kernel(dst, first, side.second(), side.bytes(), count);
            EXPECT_TRUE(side.GuardsIntact()) << "a side row was written";
        },
        options);
}

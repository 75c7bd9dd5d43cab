// The work behind LanczosResize, open to the tests: the per-axis weight
// tables, the row filters (scalar and SSE2, byte for byte the same) and the
// chunked run with a given worker count and SSE choice.
//
// Per axis, the ratio r = (float) source size / (float) target size. An
// axis enlarges (r < 1) with five taps per target pixel around the source
// pixel under its centre, weights L(|b + k + 0.5 - c|), c = (t + 0.5) r, or
// reduces (r >= 1) with taps kS = trunc(-2r) ... kE = trunc(2r) around
// c = floor((t + 0.5) r), weights measured in target pixels. The horizontal
// axis takes its form from the widths; the vertical axis has a ratio of its
// own, which equals the horizontal one bit for bit when the target keeps the
// source's proportions.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/unknown.h"

struct IKBg;

// The Lanczos window with a = 3, computed in double precision: L(0) = 1,
// sinc(t / 3) sinc(t) for |t| < 3, 0 beyond.
double LanczosWeight(double t);

// The taps of one axis: target coordinate t reads source coordinates
// base[t] + firstTap + k for k in 0 .. tapCount - 1, weighing them
// weights[t * tapCount + k].
struct LanczosAxis {
    std::int32_t firstTap = 0;
    std::int32_t tapCount = 0;
    std::vector<std::int32_t> base;
    std::vector<float> weights;

    // The rows of target coordinates first .. first + count - 1 (only those
    // are held; t is always given as a whole-axis coordinate).
    static LanczosAxis Enlarge(float ratio, std::int32_t first, std::int32_t count);
    static LanczosAxis Reduce(float ratio, std::int32_t first, std::int32_t count);
    static LanczosAxis For(float ratio, std::int32_t first, std::int32_t count) {
        return ratio < 1.0f ? Enlarge(ratio, first, count) : Reduce(ratio, first, count);
    }

    std::int32_t first = 0;  // the first target coordinate held
    const std::int32_t& BaseOf(std::int32_t t) const { return base[static_cast<std::size_t>(t - first)]; }
    const float* WeightsOf(std::int32_t t) const {
        return weights.data() + static_cast<std::size_t>(t - first) * static_cast<std::size_t>(tapCount);
    }
};

// A picture as the filters read and write it.
struct LanczosPlane {
    std::uint32_t* pixels = nullptr;
    std::int32_t pitch = 0;  // in pixels
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Target row y from column firstColumn on, one pixel at a time.
void LanczosRowScalar(const LanczosPlane& source, const LanczosPlane& target, const LanczosAxis& horizontal,
                      const LanczosAxis& vertical, std::int32_t y, std::int32_t firstColumn = 0);

// The horizontal taps of each group of four target columns, lane by lane,
// gathered once for all rows: source columns clamped into the source, and
// weights, +0 where the source column lies outside it.
struct LanczosLaneTaps {
    std::vector<std::int32_t> column;
    std::vector<float> weight;
};
LanczosLaneTaps LanczosLaneTapsOf(const LanczosAxis& horizontal, std::int32_t sourceWidth, std::int32_t targetWidth);

// The same row as LanczosRowScalar, byte for byte, four target pixels at a
// time (the last columns one at a time). Only on x86-64.
void LanczosRowSse2(const LanczosPlane& source, const LanczosPlane& target, const LanczosAxis& horizontal,
                    const LanczosLaneTaps& lanes, const LanczosAxis& vertical, std::int32_t y);

// The resampler's settings: taken from KLibCPU in the game, given by tests.
struct LanczosSettings {
    std::int32_t workers = 1;
    bool sse = false;
};

// Base of the two filters. The chunk count is the worker count.
class KLibLanczosBlt {
public:
    explicit KLibLanczosBlt(const LanczosSettings& settings) : m_sse(settings.sse), m_chunkCount(settings.workers) {}
    virtual ~KLibLanczosBlt() = default;

    virtual std::int32_t GetThreadNum() const { return m_chunkCount; }
    // Fills target rows floor(i H / n) .. floor((i + 1) H / n) - 1 for chunk
    // i of n (H the target height). E_FAIL when a picture is null.
    virtual HRESULT Blt(IKBg* source, IKBg* target, std::int32_t chunkCount, std::int32_t chunkIndex);

protected:
    // The horizontal axis: enlarging or reducing.
    virtual LanczosAxis HorizontalAxis(float ratio, std::int32_t width) const = 0;

private:
    bool m_sse;
    std::int32_t m_chunkCount;
};

// Enlarging (the source narrower than the target).
class KLibLanczos3Blt_el final : public KLibLanczosBlt {
public:
    using KLibLanczosBlt::KLibLanczosBlt;

protected:
    LanczosAxis HorizontalAxis(float ratio, std::int32_t width) const override {
        return LanczosAxis::Enlarge(ratio, 0, width);
    }
};

// Reducing (the source wider than the target).
class KLibLanczos3Blt_rd final : public KLibLanczosBlt {
public:
    using KLibLanczosBlt::KLibLanczosBlt;

protected:
    LanczosAxis HorizontalAxis(float ratio, std::int32_t width) const override {
        return LanczosAxis::Reduce(ratio, 0, width);
    }
};

// LanczosResize with the settings given instead of KLibCPU's.
HRESULT LanczosResizeWith(IKBg* source, IKBg* target, const LanczosSettings& settings);

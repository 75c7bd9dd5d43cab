// Spy kernels for the driver tests: a kernel table whose row, fill and
// scaled entries only record each call (the entry's name and its arguments)
// and write nothing, and a scope that installs a table as the process-wide
// one. Entries of other families keep the table's placeholders.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pixel/kernel_table.h"
#include "pixel/pixel_library.h"

namespace spy {

struct Call {
    std::string kernel;
    const void* dst = nullptr;
    const void* src = nullptr;    // the source row, or the upper row
    const void* lower = nullptr;  // bilinear kernels
    int count = 0;
    int opacity = -1;  // -1: the kernel takes none
    std::uint32_t value = 0;  // fills: the value or colour
    int x = 0, step = 0, fy = 0;  // scaled kernels
};

inline std::vector<Call>& Calls() {
    static std::vector<Call> calls;
    return calls;
}

// The names of the kernels called, in order.
inline std::vector<std::string> KernelsCalled() {
    std::vector<std::string> names;
    for (const Call& call : Calls()) names.push_back(call.kernel);
    return names;
}

template <std::size_t N>
struct Name {
    char text[N];
    constexpr Name(const char (&name)[N]) { std::copy_n(name, N, text); }
};

template <Name N>
void Blend(std::uint32_t* dst, const std::uint32_t* src, int count) {
    Calls().push_back({.kernel = N.text, .dst = dst, .src = src, .count = count});
}
template <Name N>
void BlendOpa(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    Calls().push_back({.kernel = N.text, .dst = dst, .src = src, .count = count, .opacity = opacity});
}
template <Name N>
void Fill(std::uint32_t* dst, int count, std::uint32_t value) {
    Calls().push_back({.kernel = N.text, .dst = dst, .count = count, .value = value});
}
template <Name N>
void ColorOpa(std::uint32_t* dst, int count, std::uint32_t colour, int opacity) {
    Calls().push_back({.kernel = N.text, .dst = dst, .count = count, .opacity = opacity, .value = colour});
}
template <Name N>
void AlphaValue(std::uint32_t* dst, int count, int value) {
    Calls().push_back({.kernel = N.text, .dst = dst, .count = count, .value = static_cast<std::uint32_t>(value)});
}
template <Name N>
void Stretch(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step) {
    Calls().push_back({.kernel = N.text, .dst = dst, .src = src, .count = count, .x = x, .step = step});
}
template <Name N>
void StretchOpa(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step, int opacity) {
    Calls().push_back({.kernel = N.text, .dst = dst, .src = src, .count = count, .opacity = opacity, .x = x,
                       .step = step});
}
template <Name N>
void Bilinear(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower, int fy, int x,
              int step) {
    Calls().push_back({.kernel = N.text, .dst = dst, .src = upper, .lower = lower, .count = count, .x = x,
                       .step = step, .fy = fy});
}
template <Name N>
void BilinearOpa(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower, int fy,
                 int x, int step, int opacity) {
    Calls().push_back({.kernel = N.text, .dst = dst, .src = upper, .lower = lower, .count = count,
                       .opacity = opacity, .x = x, .step = step, .fy = fy});
}

template <Name N>
void Install(BlendKernel& entry) { entry = Blend<N>; }
template <Name N>
void Install(BlendOpaKernel& entry) { entry = BlendOpa<N>; }
template <Name N>
void Install(FillKernel& entry) { entry = Fill<N>; }
template <Name N>
void Install(ColorOpaKernel& entry) { entry = ColorOpa<N>; }
template <Name N>
void Install(AlphaValueKernel& entry) { entry = AlphaValue<N>; }
template <Name N>
void Install(StretchKernel& entry) { entry = Stretch<N>; }
template <Name N>
void Install(StretchOpaKernel& entry) { entry = StretchOpa<N>; }
template <Name N>
void Install(BilinearKernel& entry) { entry = Bilinear<N>; }
template <Name N>
void Install(BilinearOpaKernel& entry) { entry = BilinearOpa<N>; }
template <Name N, typename Other>
void Install(Other&) {}

// Every row, fill and scaled entry a spy; the rest placeholders.
inline PixelKernelTable SpyTable() {
    PixelKernelTable table = PlaceholderKernelTable();
#define PIXEL_SPY_ENTRY(type, name) Install<#name>(table.name);
    PIXEL_KERNEL_ENTRIES(PIXEL_SPY_ENTRY)
#undef PIXEL_SPY_ENTRY
    return table;
}

}  // namespace spy

// Installs a table as the process-wide one for the length of a scope (the
// library set up first, so its lookup tables exist) and clears the spy log.
class ScopedKernelTable {
public:
    explicit ScopedKernelTable(const PixelKernelTable& table) {
        InitPixelLibrary();
        m_saved = g_pixelKernels;
        g_pixelKernels = table;
        spy::Calls().clear();
    }
    ~ScopedKernelTable() { g_pixelKernels = m_saved; }
    ScopedKernelTable(const ScopedKernelTable&) = delete;
    ScopedKernelTable& operator=(const ScopedKernelTable&) = delete;

private:
    PixelKernelTable m_saved{};
};

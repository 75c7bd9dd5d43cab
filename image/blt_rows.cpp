#include "image/blt_rows.h"

#include "image/blt_pixels.h"
#include "image/blt_weights.h"
#include "pixel/cpu_features.h"
#include "platform/cpu.h"

using namespace blt;

namespace {

void ArgbRow(std::uint32_t* d, const std::uint32_t* s, int n, int) {
    for (int i = 0; i < n; ++i) {
        const std::uint32_t a = s[i] >> 24;
        if (a == 255) {
            d[i] = s[i];
        } else if (a != 0) {
            d[i] = HighByteMix(s[i], a, d[i], 256 - a);
        }
    }
}

void ArgbOpaRow(std::uint32_t* d, const std::uint32_t* s, int n, int opacity) {
    const WeightCache& weights = NormalWeights(static_cast<std::uint32_t>(opacity));
    for (int i = 0; i < n; ++i) {
        const std::uint32_t a = s[i] >> 24;
        if (a != 0) d[i] = HighByteMix(s[i], weights.source[a], d[i], weights.dest[a]);
    }
}

void XrgbOpaRow(std::uint32_t* d, const std::uint32_t* s, int n, int opacity) {
    for (int i = 0; i < n; ++i) d[i] = LaneMixPixel(d[i], s[i], static_cast<std::uint32_t>(opacity));
}

void XrgbAddRow(std::uint32_t* d, const std::uint32_t* s, int n, int opacity) {
    for (int i = 0; i < n; ++i) d[i] = HighByteMix(s[i], static_cast<std::uint32_t>(opacity), d[i], 255);
}

void ArgbAddRow(std::uint32_t* d, const std::uint32_t* s, int n, int opacity) {
    const WeightCache& weights = AdditiveWeights(static_cast<std::uint32_t>(opacity));
    for (int i = 0; i < n; ++i) {
        const std::uint32_t a = s[i] >> 24;
        if (a != 0) d[i] = HighByteMix(s[i], weights.source[a], d[i], weights.dest[a]);
    }
}

void ArgbDaRow(std::uint32_t* d, const std::uint32_t* s, int n, int) {
    for (int i = 0; i < n; ++i) d[i] = OverPixel(d[i], s[i], s[i] >> 24);
}

void ArgbDaOpaRow(std::uint32_t* d, const std::uint32_t* s, int n, int opacity) {
    for (int i = 0; i < n; ++i) d[i] = OverPixel(d[i], s[i], BlendMul(static_cast<std::uint32_t>(opacity), s[i] >> 24));
}

void XrgbDaRow(std::uint32_t* d, const std::uint32_t* s, int n, int) {
    for (int i = 0; i < n; ++i) d[i] = s[i] | 0xFF000000u;
}

void XrgbDaOpaRow(std::uint32_t* d, const std::uint32_t* s, int n, int opacity) {
    for (int i = 0; i < n; ++i) d[i] = OverPixel(d[i], s[i], static_cast<std::uint32_t>(opacity));
}

constexpr BltRowSet kPortableRows{ArgbRow,   ArgbOpaRow, XrgbOpaRow,   XrgbAddRow,  ArgbAddRow,
                                  ArgbDaRow, ArgbDaOpaRow, XrgbDaRow, XrgbDaOpaRow};

}  // namespace

const BltRowSet& PortableBltRows() { return kPortableRows; }

bool PictureBltUsesSse2() { return Sse2BltRows() && (CpuFeatureFlags & kCpuSse2) != 0; }

const BltRowSet& ChosenBltRows() {
    // Asked once: the question goes to the processor.
    static const BltRowSet* const avx2 = platform::SupportsAvx2() ? Avx2BltRows() : nullptr;
    if (!PictureBltUsesSse2()) return kPortableRows;
    return avx2 ? *avx2 : *Sse2BltRows();
}

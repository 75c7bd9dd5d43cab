// The quadrilateral mappings, the colour fills and the box blur are built
// with the picture load manager and the image effector; until then they
// draw nothing and answer E_FAIL.
#include "image/klib_bg.h"

HRESULT KLibBg::QuadBlt(IKBg*, const KLibPoint*, const KLibPoint*, std::uint8_t, const KLibRect*, bool,
                        std::int32_t) {
    return E_FAIL;
}

HRESULT KLibBg::ParallelogramBlt(IKBg*, const KLibRect*, const KLibPoint*, std::uint8_t, const KLibRect*,
                                 std::int32_t) {
    return E_FAIL;
}

HRESULT KLibBg::ColorBlt(std::uint32_t, std::uint8_t, const KLibRect*, const KLibRect*, std::int32_t) {
    return E_FAIL;
}

HRESULT KLibBg::ColorQuadBlt(const KLibPoint*, std::uint32_t, std::uint8_t, const KLibRect*, std::int32_t) {
    return E_FAIL;
}

HRESULT KLibBg::BoxBlur(std::int32_t, std::int32_t, std::int32_t, std::int32_t, const KLibRect*) { return E_FAIL; }

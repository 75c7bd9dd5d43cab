// The shading-off transition's 11 x 11 box blur over a band of rows of a work
// picture (the content with a 5-pixel margin left and top, 6 right and
// bottom, all filled). For each content pixel and colour channel the 121
// samples around it are summed and the sum scaled by 541 / 65536 (about
// 1 / 121, so white becomes 254); alpha becomes 0.
//
// A band starts its own column sums from its first row, so bands are
// independent and may run at the same time. The SSE2 rows compute exactly
// what the portable rows compute.
#pragma once

#include <cstdint>

namespace box_blur11 {

// The half side of the box and the work picture's margin left and top.
inline constexpr std::int32_t kReach = 5;

// The picture's rows (each `width` pixels, the margins included) and the
// content rows to write, first to last - 1, counted in picture rows (the
// content begins at row kReach). The destination's margins are not written.
//
// A pass may write the rows it reads (`to` the same rows as `from`): then
// `keep` holds room for kKeptRows rows of `width` pixels, where each row's
// original stays until the running sums have taken it away again; `from`
// must give the original of every row outside the band (rows another band
// writes at the same time come from copies the caller made before).
struct Band {
    const std::uint32_t* const* from;
    std::uint32_t* const* to;
    std::int32_t width;
    std::int32_t first;
    std::int32_t last;
    std::uint32_t* keep = nullptr;
};

inline constexpr std::int32_t kKeptRows = kReach + 1;

void BlurBandPortable(const Band& band);
// The column sums (four 16-bit lanes per pixel, blue, green, red, alpha)
// plus the bytes of `in` minus those of `out` (none when null), eight pixels
// a step with AVX2; the pixels done from the left, a multiple of eight (none
// in a build without it). Call only when the platform says AVX2 code may run.
std::int32_t UpdateColumnSumsAvx2(std::uint16_t* sums, const std::uint32_t* in, const std::uint32_t* out,
                                  std::int32_t width);
// False when this build has no SSE2 (nothing is written then).
bool BlurBandSse2(const Band& band);
// The fastest form the processor and the engine's options allow.
void BlurBand(const Band& band);

}  // namespace box_blur11

// BlendByMask: a source blended into a destination through an 8-bit mask.
#include <algorithm>

#include "image/alpha_map.h"
#include "sprite/picture/stx_file.h"

namespace {

// The place cut to what a picture (or map) of the extent placed at its
// top-left corner covers.
KLibRect Covered(const KLibRect& place, const KLibSize& extent) {
    const std::int64_t right = static_cast<std::int64_t>(place.left) + extent.width;
    const std::int64_t bottom = static_cast<std::int64_t>(place.top) + extent.height;
    return KLibRect{place.left, place.top, static_cast<std::int32_t>(std::min<std::int64_t>(place.right, right)),
                    static_cast<std::int32_t>(std::min<std::int64_t>(place.bottom, bottom))};
}

std::uint32_t BlendPixel(std::uint32_t d, std::uint32_t s, std::int32_t m) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::int32_t db = static_cast<std::int32_t>((d >> shift) & 0xFF);
        const std::int32_t sb = static_cast<std::int32_t>((s >> shift) & 0xFF);
        // floor((s - d) x m x 128 / 65536): an arithmetic shift floors.
        const std::int32_t step = ((sb - db) * m * 128) >> 16;
        out |= static_cast<std::uint32_t>(std::clamp(db + 2 * step, 0, 255)) << shift;
    }
    return out;
}

}  // namespace

HRESULT BlendByMask(IKBg* destination, const KLibRect* destinationPlace, IKAlphaMap* mask,
                    const KLibRect* maskPlace, IKBg* source, const KLibRect* sourcePlace) {
    if (!destination || !destinationPlace || !mask || !maskPlace || !source || !sourcePlace) return S_OK;
    if (!destination->GetPixels() || !source->GetPixels() || !mask->GetPixels()) return S_OK;
    KLibRect area;
    if (!RectIntersect(area, Covered(*destinationPlace, *destination->GetExtent()),
                       Covered(*maskPlace, *mask->GetExtent())) ||
        !RectIntersect(area, area, Covered(*sourcePlace, *source->GetExtent())))
        return S_OK;
    std::uint32_t* const* destinationRows = destination->GetLines();
    const std::uint32_t* const* sourceRows = static_cast<const IKBg&>(*source).GetLines();
    const std::uint8_t* maskBytes = mask->GetPixels();
    const std::int64_t maskPitch = mask->GetPitch();
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        std::uint32_t* d = destinationRows[y - destinationPlace->top];
        const std::uint32_t* s = sourceRows[y - sourcePlace->top];
        const std::uint8_t* m = maskBytes + (y - maskPlace->top) * maskPitch;
        for (std::int32_t x = area.left; x < area.right; ++x) {
            std::uint32_t& pixel = d[x - destinationPlace->left];
            pixel = BlendPixel(pixel, s[x - sourcePlace->left], m[x - maskPlace->left]);
        }
    }
    return S_OK;
}

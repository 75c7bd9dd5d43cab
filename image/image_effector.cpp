/*
 * Turns a source picture and a parameter block into a new picture. Apply checks its arguments, has
 * LayoutFor settle every size and offset, creates the result, then paints from the bottom layer
 * up, so the order of its drawing steps is the stacking order. Shadow and outline share one
 * coverage mask and differ only in position and colours. The picture and its tint go to the source
 * position the layout gives.
 */
#include "image/image_effector.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "image/bg.h"
#include "image/effect_mask.h"
#include "image/gradient_kernels.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"
#include "kernel/service_ids.h"

namespace {

// Modes 1 and 2 draw a layer; 2 with its second colour at the bottom.
bool Draws(std::int32_t mode) { return mode == 1 || mode == 2; }

// Giving the kernels the first colour at both ends makes the step per row 0, which is how a
// one-colour layer comes out of gradient code.
std::uint32_t BottomColour(std::int32_t mode, const EffectColor& first, const EffectColor& second) {
    return mode == 2 ? second.Argb() : first.Argb();
}

// An opaque tint hides the picture's own colours, so the picture is not
// drawn under it; a fill mode the effector does not know draws neither.
bool DrawsSource(const ImageEffectParam& p) {
    switch (p.FillMode) {
        case 0:
            return true;
        case 1:
            return p.FillColor1.alpha != 255;
        case 2:
            // One end below 255 is enough to need the picture, since it shows through the rows
            // that are not opaque.
            return p.FillColor1.alpha != 255 || p.FillColor2.alpha != 255;
        default:
            return false;
    }
}

// Where things lie in the result, in 64 bits: parameters come from callers.
struct Layout {
    std::int64_t edge = 0;          // outline width e
    std::int64_t layerWidth = 0;    // W = w + 2e
    std::int64_t layerHeight = 0;   // H = h + 2e
    std::int64_t shadowX = 0;
    std::int64_t shadowY = 0;
    std::int64_t width = 0;         // W + |sx|
    std::int64_t height = 0;        // H + |sy|
    std::int64_t sourceX = 0;
    std::int64_t sourceY = 0;
};

// For a 100 x 50 source, edge 3 and shadow (-5, 4), the layer is 106 x 56 and the result 111 x 60.
// The shadow layer then lies at (0, 4), the outline at (5, 0) and the source at (8, 3).
Layout LayoutFor(const ImageEffectParam& p, std::int32_t w, std::int32_t h) {
    Layout l;
    l.edge = p.EdgeMode != 0 ? std::max<std::int64_t>(p.EdgeWidth, 0) : 0;
    l.layerWidth = w + 2 * l.edge;
    l.layerHeight = h + 2 * l.edge;
    if (p.ShadowMode != 0) {
        l.shadowX = p.ShadowX;
        l.shadowY = p.ShadowY;
    }
    l.width = l.layerWidth + std::llabs(l.shadowX);
    l.height = l.layerHeight + std::llabs(l.shadowY);
    // A shadow to the left or upwards would start at a negative position, so everything else moves
    // right or down by that amount instead.
    l.sourceX = l.edge + std::max<std::int64_t>(-l.shadowX, 0);
    l.sourceY = l.edge + std::max<std::int64_t>(-l.shadowY, 0);
    return l;
}

// Nothing is checked here: x and y must lie inside the picture, which holds for positions taken
// from the layout it was created with.
std::uint32_t* PixelAt(IKBg& picture, std::int64_t x, std::int64_t y) {
    return picture.GetLines()[y] + x;
}

// The mask must be exactly layerWidth x layerHeight bytes, because the kernel steps through it
// without a pitch.
void DrawMaskLayer(IKBg& result, const Layout& l, const std::uint8_t* mask, std::int64_t x, std::int64_t y,
                   std::int32_t mode, const EffectColor& first, const EffectColor& second) {
    BlendMaskGradient8(PixelAt(result, x, y), result.GetPitch(), mask, static_cast<std::int32_t>(l.layerWidth),
                       static_cast<std::int32_t>(l.layerHeight), first.Argb(), BottomColour(mode, first, second));
}

void DrawTint(IKBg& result, IKBg& source, const Layout& l, const ImageEffectParam& p) {
    std::int32_t w = 0, h = 0;
    source.GetSize(&w, &h);
    std::uint32_t* at = PixelAt(result, l.sourceX, l.sourceY);
    const std::uint32_t top = p.FillColor1.Argb();
    const std::uint32_t bottom = BottomColour(p.FillMode, p.FillColor1, p.FillColor2);
    // With alpha, the source's own alpha limits the tint to its silhouette. Without it the alpha
    // bytes say nothing about coverage (a decoded JPEG has 0 there), so the whole rectangle is
    // tinted.
    if (source.HasAlpha()) {
        BlendMaskGradient32(at, result.GetPitch(), source.GetPixels(), w, h, top, bottom);
    } else {
        BlendGradient(at, result.GetPitch(), w, h, top, bottom);
    }
}

}  // namespace

HRESULT KLibImageEffector::Apply(const ImageEffectParam* parameters, IKBg* source, IKBg** result) {
    if (!parameters || !source || !result) return E_FAIL;
    const ImageEffectParam& p = *parameters;
    const KLibSize extent = *source->GetExtent();
    if (!source->GetPixels() || extent.width < 1 || extent.height < 1) return E_FAIL;
    const Layout l = LayoutFor(p, extent.width, extent.height);
    // This has to come before the casts to 32 bits below; the layer is never larger than the
    // result, so its sizes fit as well.
    if (l.width > INT32_MAX || l.height > INT32_MAX) return E_FAIL;

    ref_ptr<IKBg> picture;
    if (FAILED(GetInterfaceMng()->CreateInstance(CLSID_KLibBg, picture.GetOutAddress())) || !picture)
        return kEffectorNoPicture;
    if (FAILED(picture->Create(static_cast<std::int32_t>(l.width), static_cast<std::int32_t>(l.height), true, false)))
        return E_FAIL;

    if (Draws(p.ShadowMode) || Draws(p.EdgeMode)) {
        const auto maskBytes = static_cast<std::size_t>(l.layerWidth) * static_cast<std::size_t>(l.layerHeight);
        const std::unique_ptr<std::uint8_t[]> mask(new (std::nothrow) std::uint8_t[maskBytes]);
        // The nothrow allocation reports failure as null, so a huge outline ends in E_FAIL rather
        // than an exception.
        if (!mask) return E_FAIL;
        BuildOutlineMask(source->GetPixels(), extent.width, extent.height, static_cast<std::int32_t>(l.edge),
                         mask.get());
        if (Draws(p.ShadowMode)) {
            DrawMaskLayer(*picture, l, mask.get(), std::max<std::int64_t>(l.shadowX, 0),
                          std::max<std::int64_t>(l.shadowY, 0), p.ShadowMode, p.ShadowColor1, p.ShadowColor2);
        }
        if (Draws(p.EdgeMode)) {
            DrawMaskLayer(*picture, l, mask.get(), std::max<std::int64_t>(-l.shadowX, 0),
                          std::max<std::int64_t>(-l.shadowY, 0), p.EdgeMode, p.EdgeColor1, p.EdgeColor2);
        }
    }
    if (DrawsSource(p)) {
        picture->Blt(source, static_cast<std::int32_t>(l.sourceX), static_cast<std::int32_t>(l.sourceY), 255, nullptr,
                     nullptr, nullptr, kBltNormal);
    }
    if (Draws(p.FillMode)) DrawTint(*picture, *source, l, p);
    // The only write to *result, reached after every step that can return an error.
    return picture.CopyTo(result);
}

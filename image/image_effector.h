// The image effector: a decorated copy of a picture. Around the picture's
// silhouette (its alpha) it can draw an outline widened by a number of
// pixels and an offset drop shadow; over the picture's own pixels it can lay
// a tint of one colour or a vertical two-colour gradient. Layers, bottom to
// top: shadow, outline, the picture, the tint.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"

struct IKBg;

// No picture object could be created for the result.
inline constexpr HRESULT kEffectorNoPicture = static_cast<HRESULT>(0x80041204u);

// A colour as the effect parameters hold it, bytes red, green, blue, alpha.
struct EffectColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;

    // The kernels' 0xAARRGGBB word.
    std::uint32_t Argb() const {
        return std::uint32_t{alpha} << 24 | std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue;
    }
};

// Modes of each layer: 0 none, 1 one colour (colour 1 at both ends), 2 a
// vertical gradient from colour 1 (top) to colour 2 (bottom). Another
// non-zero outline or shadow mode makes room for its layer but draws
// nothing; another non-zero fill mode draws neither tint nor picture.
struct ImageEffectParam {
    std::int32_t FillMode = 0;
    EffectColor FillColor1;
    EffectColor FillColor2;
    std::int32_t EdgeMode = 0;
    std::int32_t EdgeWidth = 0;  // outline width in pixels; below 0 counts as 0
    EffectColor EdgeColor1;
    EffectColor EdgeColor2;
    std::int32_t ShadowMode = 0;
    std::int32_t ShadowX = 0;  // negative to the left
    std::int32_t ShadowY = 0;  // negative upwards
    EffectColor ShadowColor1;
    EffectColor ShadowColor2;
};

struct IKImageEffector : IUnknown {
    // A new picture with alpha, holding one reference for the caller, sized
    // for the picture, its outline and its shadow. The source is only read.
    // kEffectorNoPicture when no picture object can be made; E_FAIL for a
    // missing argument, a source without pixels, or a result too large to
    // create. On failure *result is untouched.
    virtual HRESULT Apply(const ImageEffectParam* parameters, IKBg* source, IKBg** result) = 0;
};

class KLibImageEffector final : public KLibCounted<IKImageEffector> {
public:
    HRESULT Apply(const ImageEffectParam* parameters, IKBg* source, IKBg** result) override;
};

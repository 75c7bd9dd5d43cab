/*
 * Supplies the defaults, copying and comparison of text attributes. IsSameAs decides whether two
 * attributes count as equal, and MakeSharedTextAttrib makes the counted object that characters can
 * hold.
 */
#include "sprite/text/text_attrib.h"

#include "kernel/app.h"
#include "sprite/text/text_sprite_effector.h"

namespace {

// The face of the fonts that size overrides make: "ＭＳ Ｐ明朝".
constexpr const char* kDefaultFace = "ＭＳ Ｐ明朝";

bool SameDescription(const KLibTextFontDesc& a, const KLibTextFontDesc& b) {
    return a.fixedPitch == b.fixedPitch && a.lineGap == b.lineGap && a.fontSet == b.fontSet &&
           a.rubyFontSet == b.rubyFontSet;
}

}  // namespace

KLibTextFontDesc::KLibTextFontDesc()
    : fontSet(kDefaultFontSetLarge), rubyFontSet(kDefaultFontSetSmall), face(kDefaultFace), rubyFace(kDefaultFace) {}

// Defined here, where the effector's full type is included; the header only declares it, and the
// reference to it is counted when attributes are copied or destroyed.
KLibTextAttrib::KLibTextAttrib() = default;
KLibTextAttrib::KLibTextAttrib(const KLibTextAttrib& other) = default;
KLibTextAttrib& KLibTextAttrib::operator=(const KLibTextAttrib& other) = default;
KLibTextAttrib::~KLibTextAttrib() = default;

bool KLibTextAttrib::IsSameAs(const KLibTextAttrib& other) const {
    if (flags != other.flags || !SameDescription(font, other.font) || alignment != other.alignment ||
        effector.Get() != other.effector.Get() || revealWait != other.revealWait || fadeTime != other.fadeTime) {
        return false;
    }
    // The flags are known to be equal by now, so testing one side is enough. Values whose flag is
    // clear are ignored: two attributes without the colour flag match even if their colours
    // differ.
    if ((flags & kTextAttribColor) && (color[0] != other.color[0] || color[1] != other.color[1])) return false;
    if ((flags & kTextAttribRubyColor) && (rubyColor[0] != other.rubyColor[0] || rubyColor[1] != other.rubyColor[1])) {
        return false;
    }
    if ((flags & kTextAttribSize) && size != other.size) return false;
    if ((flags & kTextAttribRubySize) && rubySize != other.rubySize) return false;
    if ((flags & kTextAttribPoint) &&
        (pointValues[0] != other.pointValues[0] || pointValues[1] != other.pointValues[1])) {
        return false;
    }
    return true;
}

// The copy is independent of later changes to the source, but refers to the same effector object,
// so the two compare equal.
ref_ptr<KLibTextAttrib> MakeSharedTextAttrib(const KLibTextAttrib& attrib) {
    ref_ptr<KLibTextAttrib> shared;
    shared.Attach(new KLibTextAttrib(attrib), true);
    return shared;
}

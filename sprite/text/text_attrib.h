// The attribute a text sprite gives the characters it appends: font sets,
// colours, size overrides, alignment and reveal timing. Characters appended
// under equal attributes share one attribute object.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

class KLibTextSpriteEffector;

// One font description of an attribute: the main text's, or the under
// layer's.
struct KLibTextFontDesc {
    KLibTextFontDesc();

    // 0 proportional; otherwise the advance of every full-width character
    // (half of it for single-byte ones).
    std::int32_t fixedPitch = 0;
    // Extra space below each line; also the ruby size when the ruby uses the
    // main font set. A negative gap replaces the line's gap.
    std::int32_t lineGap = 14;
    GUID fontSet;
    GUID rubyFontSet;
    // Faces of the fonts made when a size override applies to a set whose
    // font is no installed face.
    std::string face;
    std::string rubyFace;
};

// KLibTextAttrib::flags.
inline constexpr std::uint32_t kTextAttribColor = 0x1;
inline constexpr std::uint32_t kTextAttribRubyColor = 0x2;
inline constexpr std::uint32_t kTextAttribSize = 0x4;
inline constexpr std::uint32_t kTextAttribRubySize = 0x8;
// Kept, copied and compared with its two values; nothing sets or reads it.
inline constexpr std::uint32_t kTextAttribPoint = 0x10;

// KLibTextAttrib::alignment.
inline constexpr std::int32_t kTextAlignLeft = 1;
inline constexpr std::int32_t kTextAlignCenter = 2;
inline constexpr std::int32_t kTextAlignRight = 3;

class KLibTextAttrib : public KLibObject {
public:
    KLibTextAttrib();
    KLibTextAttrib(const KLibTextAttrib& other);
    KLibTextAttrib& operator=(const KLibTextAttrib& other);
    ~KLibTextAttrib() override;

    // Equal for appending: flags, the main description's pitch, gap and
    // both font sets, alignment, effector object, reveal wait and fade time,
    // and the fields each set flag governs. Faces and the under layer are
    // not compared.
    bool IsSameAs(const KLibTextAttrib& other) const;

    std::uint32_t flags = 0;
    KLibTextFontDesc font;
    std::uint8_t hasUnderLayer = 0;
    KLibTextFontDesc underFont;
    std::int32_t alignment = kTextAlignLeft;
    ref_ptr<KLibTextSpriteEffector> effector;
    // Milliseconds per 20 pixels of advance before the next character.
    std::int32_t revealWait = 0;
    // Milliseconds one character takes to fade in.
    std::int32_t fadeTime = 0;
    // Colours as four bytes red, green, blue, alpha (red in bits 0-7 of the
    // word): at the glyph's top and bottom row.
    std::uint32_t color[2] = {0, 0};
    std::uint32_t rubyColor[2] = {0, 0};
    std::int32_t size = 0;
    std::int32_t rubySize = 0;
    std::int32_t pointValues[2] = {0, 0};
};

// A shared attribute object holding a copy of `attrib`.
ref_ptr<KLibTextAttrib> MakeSharedTextAttrib(const KLibTextAttrib& attrib);

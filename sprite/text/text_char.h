// The records of a text sprite's text: one per appended character, line
// break or ruby character, and one per laid-out line.
#pragma once

#include <cstdint>

#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "sprite/font/font.h"
#include "sprite/text/text_attrib.h"

class KLibTextSpriteContainer;

// KLibTextChar::flags. The line-break bits 0x1000 to 0x8000 are those of
// kinsoku_table.h.
inline constexpr std::uint32_t kTextCharBreak = 0x1;
inline constexpr std::uint32_t kTextCharRuby = 0x10;
inline constexpr std::uint32_t kTextCharRubyFirst = 0x20;
inline constexpr std::uint32_t kTextCharRubyLast = 0x40;
inline constexpr std::uint32_t kTextCharBaseFirst = 0x100;
inline constexpr std::uint32_t kTextCharBase = 0x200;
inline constexpr std::uint32_t kTextCharBaseLast = 0x400;

// The full-width space, shown for a character the font cannot measure.
inline constexpr std::uint16_t kTextFullWidthSpace = 0x8140;

struct KLibTextChar {
    std::uint32_t flags = 0;
    std::uint32_t code = 0;  // low 16 bits
    // The shared attribute when the character was appended; empty for a line
    // break.
    ref_ptr<KLibTextAttrib> attrib;
    KLibGlyphInfo glyph;
    // Moves the character left by this much (centring in a fixed pitch).
    std::int32_t xShift = 0;
    std::uint32_t fadeTime = 50;
    std::uint32_t revealWait = 150;
    std::uint8_t placed = 0;
    // The character cell in the text sprite's coordinates.
    KLibRect rect;
    // x inside the line (ruby: inside its ruby run).
    std::int32_t lineX = 0;
    std::uint8_t shown = 0;
    // When the character starts to appear, from the reveal start.
    std::uint32_t revealTime = 0;
    ref_ptr<KLibTextSpriteContainer> child;

    bool IsBreak() const { return (flags & kTextCharBreak) != 0; }
    bool IsRuby() const { return (flags & kTextCharRuby) != 0; }
};

// KLibTextLine::alignment.
inline constexpr std::int32_t kTextLineLeft = 0;
inline constexpr std::int32_t kTextLineCenter = 1;
inline constexpr std::int32_t kTextLineRight = 2;

struct KLibTextLine {
    std::int32_t alignment = kTextLineLeft;
    // The sum of the advances of its characters that are not ruby.
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t ascent = 0;
    // Characters that are not ruby.
    std::int32_t count = 0;
    // Extra space below the line.
    std::int32_t gap = 0;
    // Positions in the character list, both inclusive; the line's ruby
    // characters lie in this range.
    std::size_t first = 0;
    std::size_t last = 0;
};

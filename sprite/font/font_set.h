// Font sets: a font and a text style stored in the font maker under a class
// id, the style written as tag commands:
//   <font color=RRGGBBAA color2=RRGGBBAA>
//   <shadow dx=… dy=… color=… color2=…>   <shadow2 …> (the same)
//   <edge size=… color=… color2=…>        <blur x=… y=…>
// Colours are one hexadecimal number, red to alpha ("FFFFFFff"; fewer digits
// fill from the right, so "ff" is black at alpha 255). A command given twice
// overwrites its fields; other commands are ignored.
#pragma once

#include <string>

#include "platform/system/wintypes.h"
#include "sprite/font/font_maker.h"

// The style a tag-command text describes; false when the text holds no
// command.
bool ParseFontSetText(const std::string& text, FontStyle& style);

// Stores the font with the text's style under the set in the published font
// maker. E_FAIL when the text holds no command (nothing stored) or no font
// maker is published.
HRESULT RegisterFontSet(const GUID* set, IKFont* font, const char* text);

// A colour as the text writes it (0xRRGGBBAA) in the style's form.
constexpr std::uint32_t FontStyleColor(std::uint32_t rrggbbaa) {
    return (rrggbbaa >> 24) | ((rrggbbaa >> 8) & 0xFF00) | ((rrggbbaa << 8) & 0xFF0000) | (rrggbbaa << 24);
}

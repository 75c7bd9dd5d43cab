// The markup of displayed text: "\" makes the next character plain; tags
// stand between "<" and ">" or "＜" and "＞". Built in are the colour tag
// ("#" or "＃" and hexadecimal digits) and the ruby tag (base, "=" or "＝",
// ruby).
#pragma once

#include <cstdint>
#include <string>

// Receives a marked-up text's runs of plain characters and its tags in text
// order.
class KLibTextMarkupSink {
public:
    virtual ~KLibTextMarkupSink() = default;
    virtual void AppendPlain(const std::string& text) = 0;
    // The tag text with its brackets.
    virtual void Tag(const std::string& tag) = 0;
};

// Reads the zero-terminated Shift-JIS text (null: empty) into the sink.
// False when a "\" ends the text or a tag is not closed: the plain
// characters read since the last tag are then not handed on.
bool ParseTextMarkup(const char* text, KLibTextMarkupSink& sink);

enum class TextColorTag {
    NotColor,  // no "#" after the bracket
    Color,     // `color` holds it
    Ignored,   // 7 or more than 8 characters after the "#"
};

// A colour tag: up to 6 characters after the "#" read as "%06x" into a number
// that starts as 0xFFFFFF (red, green, blue; alpha 255), exactly 8 as "%08x"
// from 0xFFFFFFFF (red, green, blue, alpha). The colour comes as the bytes
// red, green, blue, alpha: red in bits 0-7 of the word.
TextColorTag ReadTextColorTag(const std::string& tag, std::uint32_t& color);

// A ruby tag: the base up to the first separator ("=" first in an ASCII tag,
// "＝" first in a full-width one, then the other), the ruby after it. False
// when the tag has neither separator.
bool SplitTextRubyTag(const std::string& tag, std::string& base, std::string& ruby);

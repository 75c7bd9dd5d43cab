// The form of an archive member's key: a prefix, one integer conversion of
// the member's 64-bit name hash, and a suffix.
//
// The key setting is a base of printable ASCII characters; lowering those at
// even positions by 1 and those at odd positions by 2 gives a printf-style
// format. That format is parsed once, when the setting is made, and the keys
// are then produced by the fixed code below: the setting is never handed to a
// printf-style function.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ArchiveKeyFormat {
public:
    // Largest width or precision accepted; longer keys could have no effect
    // (the cipher uses at most 72 key bytes) and only cost memory.
    static constexpr int kLongestField = 1024;

    // The format of a key base; nothing when the base is empty, holds a byte
    // that is not printable ASCII, or its format is refused by Parse.
    static std::optional<ArchiveKeyFormat> FromBase(std::string_view base);
    // Lowers even positions by 1 and odd positions by 2.
    static std::string AdjustBase(std::string_view base);

    // Accepts exactly one conversion: "%", flags among "-+ #0", an optional
    // width, an optional "." precision, the length "ll", "I64" or "j", and one
    // of d i u o x X. "%%" stands for "%" before and after it. Anything else
    // (no conversion, two, "*" fields, other lengths or conversions such as
    // "%s" or "%n") gives nothing.
    static std::optional<ArchiveKeyFormat> Parse(std::string_view format);

    // The key for one hash: what the C library's printf gives for the format
    // with the hash as its argument (signed for d and i).
    std::string Format(std::uint64_t value) const;

private:
    ArchiveKeyFormat() = default;

    std::string FormatNumber(std::uint64_t value) const;

    std::string m_prefix;
    std::string m_suffix;
    bool m_leftAlign = false;
    bool m_plusSign = false;
    bool m_spaceSign = false;
    bool m_alternate = false;
    bool m_zeroPad = false;
    int m_width = -1;      // -1: none
    int m_precision = -1;  // -1: none
    char m_conversion = 'd';
};

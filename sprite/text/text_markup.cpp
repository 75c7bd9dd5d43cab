/*
 * Splits marked-up Shift-JIS text into plain runs and tags, and reads the two built-in kinds of
 * tag. ParseTextMarkup hands runs and tags to the sink in text order without interpreting them; a
 * sink can then pass a tag to ReadTextColorTag or SplitTextRubyTag, which both strip the brackets
 * through TagBody. Comparisons go by whole character codes, since the second byte of a Shift-JIS
 * character can equal an ASCII sign.
 */
#include "sprite/text/text_markup.h"

#include <cstdio>

#include "kernel/text_scanner.h"
#include "sprite/text/text_walk.h"

namespace {

// Shift-JIS codes of the full-width signs, written as bytes so that the
// markup reads the same in every build.
constexpr const char* kWideOpen = "\x81\x83";    // ＜
constexpr const char* kWideClose = "\x81\x84";   // ＞
// The same signs as single codes, lead byte in the high half, as the scanner and walker deliver
// them; they must stay in step with the byte strings.
constexpr std::uint16_t kWideOpenCode = 0x8183;
constexpr std::uint16_t kWideCloseCode = 0x8184;
constexpr std::uint16_t kWideHashCode = 0x8194;    // ＃
constexpr std::uint16_t kWideEqualsCode = 0x8181;  // ＝

// Reads one tag at the scanner, past its opening bracket; false when its
// closing bracket never comes.
bool ReadTag(KLibTextScanner& scanner, const char* open, const char* close, std::string& tag) {
    std::string body;
    if (FAILED(scanner.ReadUntil(close, body))) return false;
    scanner.Match(close);
    tag = open;
    tag += body;
    tag += close;
    return true;
}

// The characters of a tag between its brackets; `wide` tells the form.
std::string TagBody(const std::string& tag, bool& wide) {
    TextCharWalker walker(tag.c_str());
    wide = !walker.AtEnd() && walker.Code() == kWideOpenCode;
    if (!walker.AtEnd() && (walker.Code() == '<' || wide)) walker.Next();
    const char* start = walker.Position();
    const char* end = start;
    const std::uint16_t close = wide ? kWideCloseCode : '>';
    // Peeks one character ahead with a copy of the walker, so that a closing bracket is dropped
    // only as the very last character; one further inside stays in the body.
    for (; !walker.AtEnd(); walker.Next()) {
        TextCharWalker next = walker;
        next.Next();
        end = next.Position();
        if (next.AtEnd() && walker.Code() == close) end = walker.Position();
    }
    return std::string(start, end);
}

// Counts characters rather than bytes, so a full-width sign counts once towards the colour tag's
// length.
std::size_t CountChars(const char* text) {
    std::size_t count = 0;
    for (TextCharWalker walker(text); !walker.AtEnd(); walker.Next()) ++count;
    return count;
}

// Where the separator first stands in the body, walking whole characters.
std::size_t FindSeparator(const std::string& body, std::uint16_t code) {
    // A byte search could match across two characters: 0x8281 followed by 0x8140 contains the
    // bytes 81 81 of the full-width equals sign. The result is a byte offset, fit for substr.
    for (TextCharWalker walker(body.c_str()); !walker.AtEnd(); walker.Next()) {
        if (walker.Code() == code) return static_cast<std::size_t>(walker.Position() - body.c_str());
    }
    return std::string::npos;
}

std::uint32_t ColorWord(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha) {
    // The masks let callers pass shifted words without cutting them: red FF, green 80, blue 00 and
    // alpha FF give 0xFF0080FF.
    return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16 | (alpha & 0xFF) << 24;
}

}  // namespace

bool ParseTextMarkup(const char* text, KLibTextMarkupSink& sink) {
    KLibTextScanner scanner(text ? text : "");
    std::string pending;
    auto flush = [&] {
        if (pending.empty()) return;
        sink.AppendPlain(pending);
        pending.clear();
    };
    // The character at the position joins the plain run, as its bytes.
    auto takeChar = [&] {
        const char* start = scanner.GetPosition();
        scanner.Next();
        pending.append(start, static_cast<std::size_t>(scanner.GetPosition() - start));
    };
    while (!scanner.IsEnd()) {
        // Told apart by the whole character's code: a trail byte never opens
        // a tag or escapes.
        const int code = scanner.PeekChar();
        if (code == '\\') {
            scanner.Next();
            if (scanner.IsEnd()) return false;
            takeChar();
        } else if (code == '<' || code == kWideOpenCode) {
            const bool wide = code == kWideOpenCode;
            scanner.Next();
            std::string tag;
            if (!ReadTag(scanner, wide ? kWideOpen : "<", wide ? kWideClose : ">", tag)) return false;
            // The run before the tag must reach the sink first. It goes out only once the tag is
            // known to be closed; what the sink got earlier is not taken back if a later tag
            // fails.
            flush();
            sink.Tag(tag);
        } else {
            takeChar();
        }
    }
    flush();
    return true;
}

TextColorTag ReadTextColorTag(const std::string& tag, std::uint32_t& color) {
    bool wide = false;
    const std::string body = TagBody(tag, wide);
    TextCharWalker walker(body.c_str());
    if (walker.AtEnd() || (walker.Code() != '#' && walker.Code() != kWideHashCode)) return TextColorTag::NotColor;
    walker.Next();
    const char* digits = walker.Position();
    const std::size_t count = CountChars(digits);
    unsigned int value = 0;
    if (count <= 6) {
        // Stays white if no hexadecimal digit can be read. Short numbers are not stretched: "F00"
        // is 0x000F00, so red 0, green 15, blue 0.
        value = 0xFFFFFF;
        std::sscanf(digits, "%06x", &value);
        color = ColorWord(value >> 16, value >> 8, value, 0xFF);
        return TextColorTag::Color;
    }
    if (count == 8) {
        value = 0xFFFFFFFF;
        std::sscanf(digits, "%08x", &value);
        color = ColorWord(value >> 24, value >> 16, value >> 8, value);
        return TextColorTag::Color;
    }
    return TextColorTag::Ignored;
}

bool SplitTextRubyTag(const std::string& tag, std::string& base, std::string& ruby) {
    bool wide = false;
    const std::string body = TagBody(tag, wide);
    std::size_t at = FindSeparator(body, wide ? kWideEqualsCode : '=');
    std::size_t separatorLength = wide ? 2 : 1;
    // The other form's sign is tried only if the tag's own is absent, so in an ASCII tag a
    // full-width equals sign before an ASCII one belongs to the base. The length is in bytes.
    if (at == std::string::npos) {
        at = FindSeparator(body, wide ? '=' : kWideEqualsCode);
        separatorLength = wide ? 1 : 2;
    }
    if (at == std::string::npos) return false;
    base = body.substr(0, at);
    ruby = body.substr(at + separatorLength);
    return true;
}

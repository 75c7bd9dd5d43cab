// Displayed-text markup over arbitrary text, and the layout of what it
// appends: records with widths taken from their codes, in a text area sized
// by the input's first bytes (zero, negative and growing widths included).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "fuzz_support.h"
#include "sprite/text/kinsoku_table.h"
#include "sprite/text/text_layout.h"
#include "sprite/text/text_markup.h"
#include "sprite/text/text_walk.h"

namespace {

// Turns the parser's callbacks into the character records the layout reads. Every record, plain or
// ruby, lands in one list in the order the text names it.
class RecordingSink final : public KLibTextMarkupSink {
public:
    void AppendPlain(const std::string& text) override { Append(text.c_str(), false); }

    void Tag(const std::string& tag) override {
        std::uint32_t color = 0;
        // Colour tags add no records here. A tag that is not ruby, or whose base is empty, is
        // dropped two lines below in the same way.
        if (ReadTextColorTag(tag, color) != TextColorTag::NotColor) return;
        std::string base;
        std::string ruby;
        if (!SplitTextRubyTag(tag, base, ruby) || base.empty()) return;
        Append(base.c_str(), true);
        bool first = true;
        for (TextCharWalker walker(ruby.c_str()); !walker.AtEnd(); walker.Next()) {
            KLibTextChar& c = Record(walker.Code());
            c.flags = kTextCharRuby | (first ? kTextCharRubyFirst : 0);
            first = false;
        }
        // With an empty ruby text, first is still true and the back record belongs to the base, so
        // it must not get the flag. A single ruby character carries both the first and the last
        // flag.
        if (!first) chars.back().flags |= kTextCharRubyLast;
    }

    std::deque<KLibTextChar> chars;

private:
    void Append(const char* text, bool rubyBase) {
        std::size_t start = chars.size();
        for (TextCharWalker walker(text); !walker.AtEnd(); walker.Next()) {
            if (walker.Code() == 10) {
                chars.emplace_back().flags = kTextCharBreak;
                continue;
            }
            KLibTextChar& c = Record(walker.Code());
            // Base characters start as 0x3200 and the ends are adjusted below: of several, the
            // first becomes 0x2300 and the last 0x1600, while a lone one gets both changes and
            // ends as 0x700.
            c.flags = rubyBase ? 0x3200 : m_table.FlagsOf(walker.Code());
        }
        if (rubyBase && chars.size() > start) {
            chars[start].flags = (chars[start].flags & ~0x1000u) | 0x100;
            chars.back().flags = (chars.back().flags & ~0x2000u) | 0x400;
        }
    }

    KLibTextChar& Record(std::uint16_t code) {
        KLibTextChar& c = chars.emplace_back();
        c.code = code;
        c.attrib = m_attrib;
        // Different moduli keep the measures independent of each other: code 65 gives advance 24,
        // cell height 7 and ascent 19, so an ascent may exceed its cell, and code 41 has no
        // advance at all.
        c.glyph.advance = static_cast<std::int16_t>(code % 41);
        c.glyph.cellHeight = static_cast<std::int16_t>(code % 29);
        c.glyph.ascent = static_cast<std::int16_t>(code % 23);
        c.glyph.size = static_cast<std::int16_t>(code % 31);
        c.xShift = code % 3;
        return c;
    }

    KLibKinsokuTable m_table;
    ref_ptr<KLibTextAttrib> m_attrib = MakeSharedTextAttrib(KLibTextAttrib{});
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SilenceMessageBoxes();
    // Three bytes are spent on parameters; a shorter input would make size - 3 wrap round.
    if (size < 3) return 0;
    KLibTextLayoutParams params;
    // The byte is read as signed, so the width runs from -512 to 508 in steps of 4.
    params.size = KLibSize{static_cast<std::int8_t>(data[0]) * 4, 200};
    params.marginLeft = data[1] % 16;
    params.marginRight = data[1] / 16;
    params.growWidth = (data[2] & 1) != 0;
    params.growHeight = (data[2] & 2) != 0;
    params.justify = (data[2] & 4) != 0;
    params.noWrap = (data[2] & 8) != 0;
    // The low four bits are the switches above, the high four the wait: 0x35 sets growWidth and
    // justify with a wait of 3.
    params.revealWait = data[2] >> 4;
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    RecordingSink sink;
    ParseTextMarkup(text.c_str(), sink);
    std::deque<KLibTextLine> lines;
    KLibTextLayoutResults results;
    KLibTextLayoutOutcome outcome;
    LayoutText(sink.chars, lines, params, results, outcome);
    return 0;
}

/*
 * Turns a CP932 string into positioned glyphs and paints them later. Layout decodes the bytes,
 * splits them at line breaks and tabs, wraps each line by glyph advance and finally sets the tab
 * columns against the right edge. The resulting block holds codes and positions but no shapes:
 * drawing asks the face for those again, so layout and drawing must run at the same text size.
 * That size is a per-thread value set by a scope object, while replacement faces sit in one
 * process-wide holder behind a mutex.
 */
#include "platform/ui/ui_text.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "platform/text/cp932.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_theme.h"

namespace platform {
namespace {

// Stands in both for invalid bytes and for characters the face has no glyph for.
constexpr std::uint16_t kReplacement = '?';

// The faces put in place of the real ones, shared by all threads under the mutex. The made map
// keeps one face per text height, so that the maker is not asked again for a height it has served.
struct FaceSeat {
    std::mutex mutex;
    std::shared_ptr<UiGlyphSource> replacement;
    std::function<std::shared_ptr<UiGlyphSource>(std::int32_t)> maker;
    std::map<std::int32_t, std::shared_ptr<UiGlyphSource>> made;
};

// 0 means the UI's own size. Being per thread, a scope on one thread leaves text on the others
// alone.
thread_local std::int32_t t_textHeight = 0;

FaceSeat& TheSeat() {
    static FaceSeat seat;
    return seat;
}

// One character of the text: its code, or a line break or tab.
struct Character {
    enum class Kind { Glyph, LineBreak, Tab, Skip };
    Kind kind = Kind::Glyph;
    std::uint16_t code = 0;
    bool mnemonic = false;
};

// ASCII and the half-width katakana; in CP932 the other bytes are lead bytes or invalid.
bool IsSingleByteCharacter(unsigned char byte) { return byte < 0x80 || (byte >= 0xA1 && byte <= 0xDF); }

// The character at pos and how many bytes it takes; invalid bytes are "?".
std::pair<Character, std::size_t> ReadCharacter(std::string_view text, std::size_t pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    // A valid pair becomes one code, lead byte first: 0x82 0xA0 gives 0x82A0. A lead byte without
    // a valid trail byte falls through to "?" and takes one byte, so the byte after it is read
    // afresh.
    if (CharacterLength(text, pos) == 2) {
        const auto trail = static_cast<unsigned char>(text[pos + 1]);
        return {{Character::Kind::Glyph, static_cast<std::uint16_t>(byte << 8 | trail), false}, 2};
    }
    if (byte == '\n') return {{Character::Kind::LineBreak, 0, false}, 1};
    if (byte == '\t') return {{Character::Kind::Tab, 0, false}, 1};
    // Other control characters take up their byte but show nothing.
    if (byte < 0x20) return {{Character::Kind::Skip, 0, false}, 1};
    if (!IsSingleByteCharacter(byte)) return {{Character::Kind::Glyph, kReplacement, false}, 1};
    return {{Character::Kind::Glyph, byte, false}, 1};
}

// The text as characters, with "&x" marking x and "&&" standing for "&".
std::vector<Character> Characters(std::string_view text, char& mnemonic) {
    // Expects mnemonic to be 0 on entry. "A&&B&C" gives A, &, B and an underlined C, with mnemonic
    // 'c'. A "&" at the end of the text or before a line break or tab vanishes without marking
    // anything.
    std::vector<Character> characters;
    bool marked = false;
    for (std::size_t pos = 0; pos < text.size();) {
        auto [character, length] = ReadCharacter(text, pos);
        pos += length;
        if (character.kind == Character::Kind::Glyph && character.code == '&' && !marked) {
            marked = true;
            continue;
        }
        if (marked && character.kind == Character::Kind::Glyph && character.code != '&') {
            character.mnemonic = true;
            // The first marked ASCII character gives the letter. Later ones and double-byte
            // characters are underlined too but do not change it.
            if (!mnemonic && character.code < 0x80) {
                const auto letter = static_cast<char>(character.code);
                mnemonic = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
            }
        }
        marked = false;
        characters.push_back(character);
    }
    return characters;
}

// Remembers widths for the length of one layout, so the face is asked once per code. It falls back
// to "?" just as DrawUiText does, which keeps the measured and the drawn widths equal; with
// neither glyph the width is 0.
class Advances {
public:
    explicit Advances(UiGlyphSource& face) : m_face(face) {}
    std::int32_t Of(std::uint16_t code) {
        const auto found = m_known.find(code);
        if (found != m_known.end()) return found->second;
        UiGlyph glyph;
        std::int32_t advance = 0;
        if (m_face.Glyph(code, glyph) || m_face.Glyph(kReplacement, glyph)) advance = glyph.advance;
        m_known.emplace(code, advance);
        return advance;
    }

private:
    UiGlyphSource& m_face;
    std::map<std::uint16_t, std::int32_t> m_known;
};

struct LogicalLine {
    std::vector<Character> left;
    std::vector<Character> right;  // after the first tab
    // Kept apart from the contents of right, since a tab may be followed by nothing.
    bool hasTab = false;
};

std::vector<LogicalLine> SplitLines(const std::vector<Character>& characters) {
    // Starts with one line, so empty text still has a line's height, and "A\n" gives two lines,
    // the second blank.
    std::vector<LogicalLine> lines(1);
    for (const Character& character : characters) {
        switch (character.kind) {
        case Character::Kind::LineBreak: lines.emplace_back(); break;
        case Character::Kind::Tab:
            // There is only one column per line; further tabs become spaces within it.
            if (lines.back().hasTab)
                lines.back().right.push_back({Character::Kind::Glyph, ' ', false});
            lines.back().hasTab = true;
            break;
        case Character::Kind::Glyph:
            (lines.back().hasTab ? lines.back().right : lines.back().left).push_back(character);
            break;
        case Character::Kind::Skip: break;
        }
    }
    return lines;
}

UiTextGlyph Place(const Character& character, std::int32_t x, std::int32_t advance) {
    return {character.code, x, advance, character.mnemonic};
}

// Lays out characters from x = 0, starting a new line where the next one
// would pass maxWidth (never leaving a line empty).
void AppendWrapped(const std::vector<Character>& characters, std::int32_t maxWidth, Advances& advances,
                   std::vector<UiTextLine>& out) {
    // Added even when there are no characters, so that blank lines keep their place.
    out.emplace_back();
    for (const Character& character : characters) {
        const std::int32_t advance = advances.Of(character.code);
        UiTextLine* line = &out.back();
        // With maxWidth 20 and advances of 8, the third character would reach 24 and starts a new
        // line. A character wider than maxWidth stays alone on its line.
        if (maxWidth > 0 && !line->glyphs.empty() && line->width + advance > maxWidth) {
            out.emplace_back();
            // Fetched again because emplace_back may have moved the lines in memory.
            line = &out.back();
        }
        line->glyphs.push_back(Place(character, line->width, advance));
        line->width += advance;
    }
}

void DrawGlyph(UiCanvas& canvas, const UiGlyph& glyph, std::int32_t penX, std::int32_t baseline,
               std::uint32_t colour) {
    const std::int32_t left = penX + glyph.left;
    // The glyph's top counts upwards from the baseline, while canvas y grows downwards.
    const std::int32_t top = baseline - glyph.top;
    for (std::int32_t y = 0; y < glyph.height; ++y)
        for (std::int32_t x = 0; x < glyph.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(glyph.width) +
                                  static_cast<std::size_t>(x);
            // Coverage shorter than the box leaves the remaining pixels untouched instead of
            // reading past the end.
            if (i < glyph.coverage.size()) canvas.Cover(left + x, top + y, colour, glyph.coverage[i]);
        }
}

}  // namespace

// Drops the faces made so far as well, so a reference obtained from UiTextFace before this call
// must not be used after it.
void SetUiTextFaceForTesting(std::shared_ptr<UiGlyphSource> face) {
    FaceSeat& seat = TheSeat();
    std::lock_guard lock(seat.mutex);
    seat.replacement = std::move(face);
    seat.made.clear();
}

void SetUiTextFaceMakerForTesting(std::function<std::shared_ptr<UiGlyphSource>(std::int32_t height)> maker) {
    FaceSeat& seat = TheSeat();
    std::lock_guard lock(seat.mutex);
    seat.maker = std::move(maker);
    seat.made.clear();
}

UiTextSizeScope::UiTextSizeScope(std::int32_t height) : m_before(t_textHeight) {
    // The UI's own height is stored as 0, so asking for it by number or by 0 leads to the same
    // face. Scopes nest: each puts back the size it found.
    t_textHeight = height == ui_theme::kTextHeight ? 0 : height;
}

UiTextSizeScope::~UiTextSizeScope() { t_textHeight = m_before; }

UiTextBlock LayoutUiText(std::string_view text, std::int32_t maxWidth) {
    UiGlyphSource& face = UiTextFace();
    Advances advances(face);
    UiTextBlock block;
    block.lineHeight = face.LineHeight();
    block.ascent = face.Ascent();
    std::vector<LogicalLine> logical = SplitLines(Characters(text, block.mnemonic));
    // A column waiting for its place. It names its line by index, because block.lines may still
    // grow and move.
    struct Column {
        std::size_t line;
        std::vector<Character> characters;
        std::int32_t width = 0;
    };
    // The columns wait for a second pass, since their right edge is the width of the whole block,
    // known only after every line has been measured.
    std::vector<Column> columns;
    for (LogicalLine& line : logical) {
        // A line with a column does not wrap: its two parts belong together.
        AppendWrapped(line.left, line.hasTab ? 0 : maxWidth, advances, block.lines);
        if (!line.hasTab) continue;
        Column column{block.lines.size() - 1, std::move(line.right)};
        for (const Character& character : column.characters) column.width += advances.Of(character.code);
        // Room for the left part, the gap and the column. As such lines do not wrap, the block can
        // become wider than maxWidth.
        block.width = std::max(block.width, block.lines.back().width + ui_theme::kTabGap + column.width);
        columns.push_back(std::move(column));
    }
    for (const UiTextLine& line : block.lines) block.width = std::max(block.width, line.width);
    for (const Column& column : columns) {
        UiTextLine& line = block.lines[column.line];
        // The column ends exactly at the block's right edge: in a block 200 wide, a column of 30
        // starts at x = 170.
        std::int32_t x = block.width - column.width;
        for (const Character& character : column.characters) {
            const std::int32_t advance = advances.Of(character.code);
            line.glyphs.push_back(Place(character, x, advance));
            x += advance;
        }
        line.width = block.width;
    }
    block.height = static_cast<std::int32_t>(block.lines.size()) * block.lineHeight;
    return block;
}

void DrawUiText(UiCanvas& canvas, const UiTextBlock& block, WindowPoint topLeft, std::uint32_t colour) {
    UiGlyphSource& face = UiTextFace();
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        // Line spacing and ascent come from the block, only the shapes from the face.
        const std::int32_t baseline = topLeft.y + static_cast<std::int32_t>(i) * block.lineHeight + block.ascent;
        for (const UiTextGlyph& placed : block.lines[i].glyphs) {
            UiGlyph glyph;
            // A character with neither its own glyph nor a "?" is left out, in keeping with the
            // width of 0 it was given.
            if (!face.Glyph(placed.code, glyph) && !face.Glyph(kReplacement, glyph)) continue;
            const std::int32_t penX = topLeft.x + placed.x;
            DrawGlyph(canvas, glyph, penX, baseline, colour);
            // The underline lies one pixel below the baseline and spans the advance: a pen at 10
            // with advance 8 gives 10 to 17.
            if (placed.mnemonic && placed.advance > 0)
                canvas.Line({penX, baseline + 1}, {penX + placed.advance - 1, baseline + 1}, colour);
        }
    }
}

UiGlyphSource& UiTextFace() {
    const std::int32_t height = t_textHeight;
    {
        FaceSeat& seat = TheSeat();
        std::lock_guard lock(seat.mutex);
        // The maker counts only while a replacement face is set; otherwise the real faces are used
        // at every size.
        if (seat.replacement) {
            if (height == 0 || !seat.maker) return *seat.replacement;
            std::shared_ptr<UiGlyphSource>& made = seat.made[height];
            // Runs with the mutex held, so the maker must not call UiTextFace or the setters
            // itself. A null result falls back to the replacement and is asked for again next
            // time.
            if (!made) made = seat.maker(height);
            return made ? *made : *seat.replacement;
        }
    }
    // Reached after the lock is released, so loading a real face does not hold up other threads
    // here.
    return height == 0 ? DefaultUiTextFace() : DefaultUiTextFace(height);
}

std::string PlainUiText(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    // Going byte by byte cannot split a character, because "&" is 0x26 and CP932 trail bytes start
    // at 0x40. "a&b" becomes "a&&b", which Characters reads back as "a&b".
    for (char c : text) {
        plain += c;
        if (c == '&') plain += '&';
    }
    return plain;
}

}  // namespace platform

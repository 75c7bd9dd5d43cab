/*
 * Turns a sprite's character records into lines, rectangles, reveal times and a pen position.
 * LayoutText builds a TextLayout for one call, and Run drives its stages in a fixed order. A pass
 * walks the records, appends them to the last line and closes that line at a break record or when
 * the width runs out. Only then are rectangles made as if all lines stood at the top, moved down
 * line by line, and used for the pen and the final size. Lines refer to records by inclusive index
 * ranges, so the record list must not change during a run.
 */
#include "sprite/text/text_layout.h"

#include <algorithm>
#include <map>
#include <optional>

#include "kernel/error_reporter.h"
#include "sprite/text/kinsoku_table.h"

namespace {

// A ruby base and its ruby, found while the lines are built.
struct RubyGroup {
    // Sum of the ruby advances so far, and so also the offset of the next ruby character.
    std::int32_t rubyWidth = 0;
    std::size_t firstBase = 0;
    std::size_t lastBase = 0;
    std::optional<std::size_t> firstRuby;
    std::optional<std::size_t> lastRuby;

    // False for a base whose ruby never came, as when AddText gets an empty ruby: there is nothing
    // to centre.
    bool HasRuby() const { return firstRuby && lastRuby; }
};

// The last place a line may break: before the character at `index`, with
// the line and the previous flags as they were just before it.
struct BreakOpportunity {
    std::size_t index = 0;
    // A copy, since the live line goes on growing: it brings back width, height, count and last
    // index at once.
    KLibTextLine line;
    std::uint32_t prevFlags = 0;
};

// An attribute that names none of the three leaves the line as it is, so the last character with
// an explicit alignment decides for its whole line.
std::int32_t LineAlignmentOf(std::int32_t attribAlignment, std::int32_t current) {
    switch (attribAlignment) {
        case kTextAlignLeft: return kTextLineLeft;
        case kTextAlignCenter: return kTextLineCenter;
        case kTextAlignRight: return kTextLineRight;
        default: return current;
    }
}

const KLibTextAttrib& AttribOf(const KLibTextChar& c) {
    // Static, so that the returned reference outlives the call for a record without an attribute.
    static const KLibTextAttrib fallback;
    const KLibTextAttrib* attrib = c.attrib.Get();
    return attrib ? *attrib : fallback;
}

class TextLayout {
public:
    TextLayout(std::deque<KLibTextChar>& chars, std::deque<KLibTextLine>& lines, const KLibTextLayoutParams& params,
               KLibTextLayoutResults& results, KLibTextLayoutOutcome& outcome)
        : m_chars(chars), m_lines(lines), m_params(params), m_results(results), m_outcome(outcome) {
        m_width = params.size.width - params.marginLeft - params.marginRight;
        m_height = params.size.height - params.marginTop - params.marginBottom;
    }

    HRESULT Run() {
        // Counts and sizes are zero even when the run fails; overflowed and the pen keep their old
        // values until StackLines and PlacePen.
        m_results.fittingChars = 0;
        m_results.laidOutChars = 0;
        m_results.laidOutWidth = 0;
        m_results.laidOutHeight = 0;
        if (m_chars.empty()) return S_OK;

        // Only this first pass can ask for a second one, because BreakLineBefore does so under
        // m_rules alone.
        PassEnd end = RunPass(true);
        if (end == PassEnd::NeedsSecondPass) end = RunPass(false);
        if (end == PassEnd::NoWidth) {
            g_errorReporter.Show("%s", "テキストスプライトの幅が設定されていません");
            return E_FAIL;
        }
        // The order matters: PlaceCharacters sets the rectangles, StackLines adds each line's y to
        // them, PlacePen reads the moved rectangles, and Finish adds the margins to the height
        // that StackLines left.
        PlaceCharacters();
        StackLines();
        PlacePen();
        Finish();
        return S_OK;
    }

private:
    enum class PassEnd { Done, NeedsSecondPass, NoWidth };

    PassEnd RunPass(bool rules) {
        m_rules = rules;
        for (KLibTextChar& c : m_chars) c.placed = 0;
        // Asked before the list is cleared. A second pass finds the first one's lines and so
        // cannot mark the text as fresh by itself.
        if (m_lines.empty()) m_outcome.freshText = true;
        m_lines.clear();
        StartLine(0);
        m_prevFlags = 0;
        m_lastBreak.reset();
        m_groups.clear();
        m_openGroup = nullptr;

        std::size_t i = 0;
        while (i < m_chars.size()) {
            KLibTextChar& c = m_chars[i];
            if (c.IsBreak()) {
                JustifyLine(m_lines.back(), false);
                StartLine(i);
                m_prevFlags = 0;
                // Keeps an opportunity of the previous line from being restored into this one. If
                // the next characters allow no break, this index is not past the line's first
                // character and BreakLineBefore asks for the second pass.
                m_lastBreak = BreakOpportunity{i, m_lines.back(), 0};
                ++i;
            } else if (c.IsRuby()) {
                AddRuby(i);
                ++i;
            } else {
                const PassEnd end = AddCharacter(i);
                if (end != PassEnd::Done) return end;
                // A line restored to an earlier break opportunity goes on from
                // there; otherwise with the next character.
                i = m_resumeAt ? *m_resumeAt : i + 1;
                m_resumeAt.reset();
            }
        }
        JustifyLine(m_lines.back(), false);
        return PassEnd::Done;
    }

    // The range is inclusive, so even an empty line spans one record; loops over a line therefore
    // check for break records or a zero count.
    void StartLine(std::size_t first) {
        KLibTextLine line;
        line.first = first;
        line.last = first;
        m_lines.push_back(line);
    }

    // Where in the line its first character stands: a line break record that
    // begins the line does not count.
    std::size_t FirstCharacterOf(const KLibTextLine& line) const {
        return m_chars[line.first].IsBreak() ? line.first + 1 : line.first;
    }

    PassEnd AddCharacter(std::size_t i) {
        KLibTextChar& c = m_chars[i];
        const std::int32_t newWidth = m_lines.back().width + c.glyph.advance;
        // Saved before character i is appended, so that restoring it leaves i out. The character
        // must be allowed to begin a line, and the one before it to end a line without splitting a
        // pair.
        if (!(c.flags & kKinsokuNoBegin) && !(m_prevFlags & (kKinsokuNoEnd | kKinsokuNoSplitPair))) {
            m_lastBreak = BreakOpportunity{i, m_lines.back(), m_prevFlags};
        }

        // With growWidth the area widens to the longest line, and no line is broken by width.
        if (m_params.growWidth) {
            if (newWidth > m_width) {
                m_width = newWidth;
                m_outcome.grew = true;
            }
        } else if (newWidth >= m_width) {
            if (m_width == 0) return PassEnd::NoWidth;
            // A character that alone is wider than the area keeps its line.
            if (m_lines.back().count > 0) {
                const PassEnd end = BreakLineBefore(i);
                // After a jump back, character i is not appended here; RunPass reaches it again
                // from the resume index.
                if (end != PassEnd::Done || m_resumeAt) return end;
            }
        }
        AppendToLine(i);
        return PassEnd::Done;
    }

    // The line is too wide with the character at i: it ends before i, or, by
    // the rules, before the last break opportunity in it.
    PassEnd BreakLineBefore(std::size_t i) {
        KLibTextLine& line = m_lines.back();
        // If the last opportunity is i itself, the line can end as it stands. Otherwise everything
        // from the opportunity on moves down together: with the opportunity at 7 and i at 9, the
        // line ends with record 6 and the next starts at 7.
        if (m_rules && !(m_lastBreak && m_lastBreak->index == i)) {
            // An opportunity at or before the line's first character would leave the line empty
            // and lead back to the same place, so the rules are given up. This is what lets the
            // pass end.
            if (!m_lastBreak || m_lastBreak->index <= FirstCharacterOf(line)) return PassEnd::NeedsSecondPass;
            line = m_lastBreak->line;
            m_prevFlags = m_lastBreak->prevFlags;
            // No ruby base is open at a break opportunity.
            m_openGroup = nullptr;
            JustifyLine(line, true);
            StartLine(m_lastBreak->index);
            m_resumeAt = m_lastBreak->index;
            return PassEnd::Done;
        }
        JustifyLine(line, true);
        StartLine(i);
        return PassEnd::Done;
    }

    void AppendToLine(std::size_t i) {
        KLibTextChar& c = m_chars[i];
        const KLibTextAttrib& attrib = AttribOf(c);
        if (c.flags & kTextCharBaseFirst) {
            // Found by its first base, so a base laid out again after a jump back reuses its
            // entry; the reset keeps the ruby width from being added twice.
            RubyGroup& group = m_groups[i];
            group = RubyGroup{};
            group.firstBase = i;
            m_openGroup = &group;
        }
        if (m_openGroup && (c.flags & kTextCharBaseLast)) m_openGroup->lastBase = i;

        KLibTextLine& line = m_lines.back();
        line.alignment = LineAlignmentOf(attrib.alignment, line.alignment);
        line.last = i;
        c.lineX = line.width;
        line.width += c.glyph.advance;
        line.ascent = std::max<std::int32_t>(line.ascent, c.glyph.ascent);
        // The greatest ascent so far plus what the character's cell has below its own ascent: with
        // a line ascent of 20, ascent 16 and cell height 30 need 20 + 14 = 34.
        line.height = std::max<std::int32_t>(line.height, line.ascent + c.glyph.cellHeight - c.glyph.ascent);
        const std::int32_t gap = attrib.font.lineGap;
        // A maximum would lose a negative gap, so that one replaces the line's gap; a later gap of
        // zero or more raises it again. From 4, a gap of -2 gives -2, and then 0 gives 0.
        line.gap = gap < 0 ? gap : std::max(line.gap, gap);
        ++line.count;
        m_prevFlags = c.flags;
    }

    // Ruby follows its base in the record list and takes no width in the line: its lineX counts
    // from the start of the ruby row, which PlaceRuby positions later.
    void AddRuby(std::size_t i) {
        if (!m_openGroup) return;
        KLibTextChar& c = m_chars[i];
        if (c.flags & kTextCharRubyFirst) m_openGroup->firstRuby = i;
        c.lineX = m_openGroup->rubyWidth;
        m_openGroup->rubyWidth += c.glyph.advance;
        // The ruby joins the line's range so that StackLines moves it down with its base.
        m_lines.back().last = i;
        if (c.flags & kTextCharRubyLast) {
            m_openGroup->lastRuby = i;
            m_openGroup = nullptr;
        }
    }

    // Spreads the spare width over a line broken by width (with justify on),
    // or shifts the line by its alignment.
    void JustifyLine(const KLibTextLine& line, bool brokenByWidth) {
        // The shifts are added to the lineX that AppendToLine set, so a finished line must pass
        // through here just once.
        const std::int32_t spare = m_width - line.width;
        if (brokenByWidth && m_params.justify) {
            const std::int32_t n = line.count;
            if (n == 0) return;
            // The remainder goes to the first steps, one unit each: 7 spare over 3 characters is
            // share 2 and extra 1, so the first three visited records move by 0, 3 and 5.
            const std::int32_t share = spare / n;
            const std::int32_t extra = spare % n;
            std::int32_t shift = 0;
            std::int32_t visited = 0;
            for (std::size_t k = line.first; k <= line.last; ++k) {
                KLibTextChar& c = m_chars[k];
                if (c.IsRuby()) continue;
                c.lineX += shift;
                shift += share + (visited < extra ? 1 : 0);
                ++visited;
            }
            return;
        }
        std::int32_t shift = 0;
        if (line.alignment == kTextLineCenter) shift = spare / 2;
        if (line.alignment == kTextLineRight) shift = spare;
        if (shift == 0 || line.count == 0) return;
        for (std::size_t k = line.first; k <= line.last; ++k) {
            if (!m_chars[k].IsRuby()) m_chars[k].lineX += shift;
        }
    }

    void PlaceCharacters() {
        // Keyed by the last base, because a ruby can be placed only once both ends of its base
        // have their rectangles and reveal times.
        std::map<std::size_t, const RubyGroup*> groupsByLastBase;
        for (const auto& [first, group] : m_groups) {
            if (group.HasRuby()) groupsByLastBase[group.lastBase] = &group;
        }
        std::uint32_t revealAt = 0;
        for (const KLibTextLine& line : m_lines) {
            for (std::size_t k = line.first; k <= line.last; ++k) {
                KLibTextChar& c = m_chars[k];
                if (c.IsBreak() || c.IsRuby()) continue;
                c.rect.left = m_params.marginLeft + c.lineX - c.xShift;
                c.rect.right = c.rect.left + c.glyph.advance;
                // Puts the baseline 0.88 of the font size below the top margin, whatever the
                // ascent, and cuts off the fraction: margin 8, ascent 20 and size 24 give 8 - 20 +
                // 21.12, so 9.
                c.rect.top = static_cast<std::int32_t>(static_cast<double>(m_params.marginTop - c.glyph.ascent) +
                                                       0.88 * c.glyph.size);
                c.rect.bottom = c.rect.top + c.glyph.cellHeight;
                TakeTiming(c, revealAt);
                // Asked after TakeTiming, which may just have set it. A character already shown
                // does not move the running time, so new text does not wait for old. A wait of 50
                // and an advance of 24 add 60.
                if (!c.shown) {
                    const std::int64_t delay = static_cast<std::int64_t>(m_params.revealWait) * c.glyph.advance / 20;
                    revealAt += static_cast<std::uint32_t>(delay);
                }
                if (c.flags & kTextCharBaseLast) {
                    const auto group = groupsByLastBase.find(k);
                    if (group != groupsByLastBase.end()) PlaceRuby(*group->second);
                }
            }
        }
    }

    void TakeTiming(KLibTextChar& c, std::uint32_t revealTime) {
        c.fadeTime = static_cast<std::uint32_t>(m_params.fadeTime);
        c.revealWait = static_cast<std::uint32_t>(m_params.revealWait);
        c.revealTime = revealTime;
        // Sets the mark but never clears it, so what an earlier layout showed stays shown.
        if (m_params.fadeTime == 0 && m_params.revealWait == 0) c.shown = 1;
    }

    // Centres the ruby over its base, its baseline on the line's top edge; it
    // appears halfway through the base's reveal.
    void PlaceRuby(const RubyGroup& group) {
        const KLibTextChar& firstBase = m_chars[group.firstBase];
        const KLibTextChar& lastBase = m_chars[group.lastBase];
        // A base from 40 to 88 has its centre at 64, so a ruby row 30 wide starts at 49; with base
        // reveal times 100 and 160 the ruby appears at 130.
        const std::int32_t centre = (firstBase.rect.left + lastBase.rect.right) / 2;
        const std::int32_t start = centre - group.rubyWidth / 2;
        const std::uint32_t revealTime =
            firstBase.revealTime + (lastBase.revealTime - firstBase.revealTime) / 2;
        for (std::size_t k = *group.firstRuby; k <= *group.lastRuby; ++k) {
            KLibTextChar& ruby = m_chars[k];
            if (!ruby.IsRuby()) continue;
            ruby.rect.left = start + ruby.lineX - ruby.xShift;
            ruby.rect.right = ruby.rect.left + ruby.glyph.advance;
            ruby.rect.top = m_params.marginTop - ruby.glyph.ascent;
            ruby.rect.bottom = ruby.rect.top + ruby.glyph.cellHeight;
            TakeTiming(ruby, revealTime);
        }
    }

    void StackLines() {
        std::int32_t y = 0;
        m_results.overflowed = 0;
        for (KLibTextLine& line : m_lines) {
            bool fits = true;
            if (y + line.height > m_height) {
                m_results.overflowed = 1;
                if (m_params.growHeight) {
                    m_height = y + line.height;
                    m_outcome.grew = true;
                }
                fits = false;
            }
            // The bottom of the last line without the gap behind it: two lines of 24 with a gap of
            // 6 give 54.
            m_results.laidOutHeight = y + line.height;
            for (std::size_t k = line.first; k <= line.last; ++k) {
                KLibTextChar& c = m_chars[k];
                if (c.IsBreak()) continue;
                if (!c.IsRuby()) {
                    ++m_results.laidOutChars;
                    if (fits) ++m_results.fittingChars;
                }
                c.rect.top += y;
                c.rect.bottom += y;
                c.placed = 1;
            }
            m_lastLineY = y;
            y += line.gap + line.height;
        }
    }

    // After the text: on the last line behind its last character, or at the
    // start of the next line when that character reaches the right edge.
    // Ruby stands above the line, so the last character that is not ruby
    // decides; a last line that holds only a line break puts the pen at its
    // start.
    void PlacePen() {
        const KLibTextLine& last = m_lines.back();
        const KLibTextChar* end = nullptr;
        // Compares before stepping down, so record 0 is still visited and the body never sees a
        // wrapped unsigned index.
        for (std::size_t k = last.last + 1; k-- > last.first;) {
            if (!m_chars[k].IsRuby()) {
                end = &m_chars[k];
                break;
            }
        }
        KLibPoint& pen = m_results.pen;
        if (!end || end->IsBreak()) {
            pen = KLibPoint{m_params.marginLeft, m_params.marginTop + m_lastLineY};
            return;
        }
        const std::int32_t endWidth = end->rect.right - end->rect.left;
        if (last.width + endWidth > m_width - m_params.marginRight && !m_params.noWrap) {
            pen = KLibPoint{m_params.marginLeft, end->rect.bottom + last.gap};
        } else {
            pen = KLibPoint{m_params.marginLeft + last.width, end->rect.top};
        }
    }

    void Finish() {
        const std::int32_t horizontal = m_params.marginLeft + m_params.marginRight;
        const std::int32_t vertical = m_params.marginTop + m_params.marginBottom;
        // The width of the whole area, grown or not, rather than that of the longest line.
        m_results.laidOutWidth = m_width + horizontal;
        m_results.laidOutHeight += vertical;
        if (m_outcome.grew) m_outcome.grownSize = KLibSize{m_width + horizontal, m_height + vertical};
    }

    std::deque<KLibTextChar>& m_chars;
    std::deque<KLibTextLine>& m_lines;
    const KLibTextLayoutParams& m_params;
    KLibTextLayoutResults& m_results;
    KLibTextLayoutOutcome& m_outcome;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;

    bool m_rules = true;
    std::uint32_t m_prevFlags = 0;
    std::optional<BreakOpportunity> m_lastBreak;
    std::optional<std::size_t> m_resumeAt;
    // A std::map keeps its entries in place, so m_openGroup may point into it while others are
    // added; clearing the map must also reset that pointer.
    std::map<std::size_t, RubyGroup> m_groups;
    RubyGroup* m_openGroup = nullptr;
    std::int32_t m_lastLineY = 0;
};

}  // namespace

HRESULT LayoutText(std::deque<KLibTextChar>& chars, std::deque<KLibTextLine>& lines,
                   const KLibTextLayoutParams& params, KLibTextLayoutResults& results,
                   KLibTextLayoutOutcome& outcome) {
    return TextLayout(chars, lines, params, results, outcome).Run();
}

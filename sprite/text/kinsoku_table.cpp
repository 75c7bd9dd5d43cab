/*
 * Maps character codes to line-break flags in a vector kept sorted by code. The constructor loads
 * two built-in lists, and AddChars extends the table from a text. Both go through EntryOf, which
 * finds or inserts an entry, while FlagsOf only looks one up.
 */
#include "sprite/text/kinsoku_table.h"

#include <algorithm>
#include <iterator>

#include "sprite/text/text_walk.h"

namespace {

// "━─―、。，．・：；？！゛゜ヽヾゝゞ々ー’”）〕］｝〉》」』】°′″℃￠％ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ"
// and the single-byte "!%),.:;?]}｡｣､･ｧｨｩｪｫｬｭｮｯｰﾞﾟ", as Shift-JIS codes.
constexpr std::uint16_t kNoBeginCodes[] = {
    0x84AA, 0x849F, 0x815C, 0x8141, 0x8142, 0x8143, 0x8144, 0x8145, 0x8146, 0x8147, 0x8148, 0x8149, 0x814A,
    0x814B, 0x8152, 0x8153, 0x8154, 0x8155, 0x8158, 0x815B, 0x8166, 0x8168, 0x816A, 0x816C, 0x816E, 0x8170,
    0x8172, 0x8174, 0x8176, 0x8178, 0x817A, 0x818B, 0x818C, 0x818D, 0x818E, 0x8191, 0x8193, 0x829F, 0x82A1,
    0x82A3, 0x82A5, 0x82A7, 0x82C1, 0x82E1, 0x82E3, 0x82E5, 0x82EC, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348,
    0x8362, 0x8383, 0x8385, 0x8387, 0x838E, 0x8395, 0x8396, 0x21,   0x25,   0x29,   0x2C,   0x2E,   0x3A,
    0x3B,   0x3F,   0x5D,   0x7D,   0xA1,   0xA3,   0xA4,   0xA5,   0xA7,   0xA8,   0xA9,   0xAA,   0xAB,
    0xAC,   0xAD,   0xAE,   0xAF,   0xB0,   0xDE,   0xDF,
};

// "‘“（〔［｛〈《「『【￥＄$([", the backslash, "{｢" and the double quote.
constexpr std::uint16_t kNoEndCodes[] = {
    0x8165, 0x8167, 0x8169, 0x816B, 0x816D, 0x816F, 0x8171, 0x8173, 0x8175, 0x8177,
    0x8179, 0x818F, 0x8190, 0x24,   0x28,   0x5B,   0x5C,   0x7B,   0xA2,   0x22,
};

// The counts catch a code dropped or added by accident when the lists are edited.
static_assert(std::size(kNoBeginCodes) == 85);
static_assert(std::size(kNoEndCodes) == 20);

}  // namespace

KLibKinsokuTable::KLibKinsokuTable() {
    for (std::uint16_t code : kNoBeginCodes) EntryOf(code) |= kKinsokuNoBegin;
    for (std::uint16_t code : kNoEndCodes) EntryOf(code) |= kKinsokuNoEnd;
}

void KLibKinsokuTable::Clear() { m_entries.clear(); }

void KLibKinsokuTable::AddChars(const char* text, std::uint32_t flags) {
    // Flags are combined with those already there: a character added with 0x1000 and later with
    // 0x2000 ends up with 0x3000. Only Clear takes flags away.
    for (TextCharWalker walker(text); !walker.AtEnd(); walker.Next()) EntryOf(walker.Code()) |= flags;
}

namespace {

// Compares an entry with a bare code, as std::lower_bound calls it.
bool CodeBefore(const std::pair<std::uint16_t, std::uint32_t>& entry, std::uint16_t code) {
    return entry.first < code;
}

}  // namespace

// The reference points into the vector, so it must be used before another call inserts an entry
// and moves the elements.
std::uint32_t& KLibKinsokuTable::EntryOf(std::uint16_t code) {
    auto entry = std::lower_bound(m_entries.begin(), m_entries.end(), code, CodeBefore);
    // Inserting at the found position keeps the codes sorted, which both searches rely on. The
    // iterator is reassigned because the insertion invalidates the old one.
    if (entry == m_entries.end() || entry->first != code) entry = m_entries.insert(entry, {code, 0});
    return entry->second;
}

// Does not insert, so looking up unknown characters leaves the table's size alone.
std::uint32_t KLibKinsokuTable::FlagsOf(std::uint16_t code) const {
    const auto entry = std::lower_bound(m_entries.begin(), m_entries.end(), code, CodeBefore);
    return entry == m_entries.end() || entry->first != code ? 0 : entry->second;
}

// The line-break table of a text sprite: which characters may not begin or
// end a line. Characters take their flags from it when they are appended, so
// changing the table later leaves characters already appended as they are.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// Flags of a table entry, the same bits the characters carry.
inline constexpr std::uint32_t kKinsokuNoBegin = 0x1000;
inline constexpr std::uint32_t kKinsokuNoEnd = 0x2000;
// May not be separated from an identical following character.
inline constexpr std::uint32_t kKinsokuNoSplitPair = 0x4000;
// Accepted, no effect.
inline constexpr std::uint32_t kKinsokuInert = 0x8000;

class KLibKinsokuTable {
public:
    // The default Japanese tables.
    KLibKinsokuTable();

    // Empties the table.
    void Clear();
    // Adds the flags to the entry of every character of the zero-terminated
    // Shift-JIS text (null adds nothing); entries start from 0.
    void AddChars(const char* text, std::uint32_t flags);
    // The entry of a character code; 0 when it has none.
    std::uint32_t FlagsOf(std::uint16_t code) const;
    std::size_t Size() const { return m_entries.size(); }

private:
    std::uint32_t& EntryOf(std::uint16_t code);

    // Sorted by code: every appended character looks its flags up, and a
    // hundred entries in one block take a few cache lines.
    std::vector<std::pair<std::uint16_t, std::uint32_t>> m_entries;
};

// The gallery's records: one CG (a group of up to 200 CG numbers sharing the
// quotient n / 200, with the player's seen flags) and one replayable scene,
// how a CG travels inside a list's command record, and the reading of the
// definition tables the lists and the music player share.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

struct IKCDBNode;

// CG numbers n with the same n / 200 are the variations of one CG.
inline constexpr std::int32_t kCgGroupSize = 200;
// A command record carries the 200 numbers and one seen mask.
inline constexpr std::size_t kCgRecordValues = kCgGroupSize + 1;

struct CgData {
    // Variation numbers, ascending from index 0; unused places hold 0.
    std::array<std::int32_t, kCgGroupSize> ids{};
    // Bit i: variation ids[i] has been seen.
    std::bitset<kCgGroupSize> seen;

    // No variation seen.
    bool Empty() const { return seen.none(); }
    // The variations in use: the places before the first 0.
    std::int32_t Count() const;
    // 201 values: ids[0..199], then the seen bits 0 to 31 as a mask.
    void ToInts(std::vector<std::int32_t>& out) const;
    // False (the record unchanged) with fewer than 201 values; else the ids
    // and the seen bits 0 to 31 of the mask, every later bit clear.
    bool FromInts(const std::vector<std::int32_t>& in);
};

struct EvData {
    std::int32_t id = 0;
    bool seen = false;
};

// A table child's name as a number: its leading decimal digits ("7abc" is
// 7), 0 when it does not begin with one, saturated at the 32-bit maximum.
std::int32_t GalleryEntryNumber(const char* name);

// The numbers of the children of the scenario node's `table` ("cg" or
// "event", made when absent) that belong to the character `code`: an empty
// "type", or one whose first byte (as a signed char) is the code. Ascending,
// each number once.
std::vector<std::int32_t> CollectGalleryEntries(IKCDBNode* scenario, const char* table, std::int32_t code);

// The CG records of the numbers (ascending): one per quotient n / 200, seen
// from the global node's "cg/<n>". A group keeps its first 200 numbers; the
// rest are dropped with a trace line. `seenCount` gets the seen variations.
std::vector<CgData> BuildCgRecords(const std::vector<std::int32_t>& numbers, IKCDBNode* global,
                                   std::int32_t& seenCount);

// The scene records: seen when the global "labels/<label>" of the scene's
// "event/<n>/label" is non-zero.
std::vector<EvData> BuildEvRecords(const std::vector<std::int32_t>& numbers, IKCDBNode* scenario,
                                   IKCDBNode* global, std::int32_t& seenCount);

// seen * 100 / total, truncated, but at least 1 when anything is seen; 0 for
// an empty total.
std::int32_t CompletionPercent(std::int32_t seen, std::int32_t total);

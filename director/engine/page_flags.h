// The wait and skip settings of one page, read from its "pageflag" text, and
// the splitting of that text into fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PageFlags {
    // The text effect and the stand moves may be cut short by input or skip.
    bool flushAllowed = true;
    // Upper bound of the effective skip level on this page.
    std::int32_t skipCap = 6;
    // The wait time becomes the auto-play wait of the page text.
    bool useAutoWait = false;
    // Non-zero: the page ends by itself once its timer passes this (ms).
    std::int32_t waitTime = 0;
    bool closeTextAtEnd = true;
    // The wait runs pending requests and ends on the page-advance actions.
    bool acceptInput = true;

    friend bool operator==(const PageFlags&, const PageFlags&) = default;
};

// The most fields a pageflag text holds, and the longest field kept.
inline constexpr std::size_t kPageFlagFieldCount = 11;
inline constexpr std::size_t kPageFlagFieldMax = 127;

// Splits a pageflag text into its fields: the text between commas, at most
// eleven; the eleventh starts after leading blanks and ends at the next
// blank. An empty field ends the split, so no later field counts. A field is
// cut to its first 127 bytes without splitting a double-byte character.
std::vector<std::string> SplitPageFlagFields(const std::string& text);

// Applies the fields' mode word and its arguments to the flags; fields that
// hold no known word leave them. True when the mode was "w"/"wait" or
// "a"/"auto" (the pages that auto-play leaves alone).
bool ApplyPageFlagFields(const std::vector<std::string>& fields, PageFlags& flags);

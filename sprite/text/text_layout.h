// Lays a text sprite's characters out into lines: Japanese line-breaking
// rules (two passes: with the rules, then without them when a line has no
// place to break), ruby bases kept on one line with their ruby centred above
// them, justified or aligned lines, growing or overflow, the pen position and
// every character's rectangle and reveal time.
#pragma once

#include <cstdint>
#include <deque>

#include "kernel/rect.h"
#include "platform/system/wintypes.h"
#include "sprite/text/text_char.h"

// What the layout reads of the text sprite.
struct KLibTextLayoutParams {
    KLibSize size;  // the sprite's
    std::int32_t marginLeft = 0;
    std::int32_t marginTop = 0;
    std::int32_t marginRight = 0;
    std::int32_t marginBottom = 0;
    bool justify = true;
    bool noWrap = false;
    bool growWidth = false;
    bool growHeight = false;
    // The current attribute's timing, which every placed character takes.
    std::int32_t fadeTime = 0;
    std::int32_t revealWait = 0;
};

// The results a text sprite keeps from its last layout.
struct KLibTextLayoutResults {
    // Characters that are not ruby on lines that fit the height, and all of
    // them.
    std::uint32_t fittingChars = 0;
    std::uint32_t laidOutChars = 0;
    // The text area plus the margins.
    std::int32_t laidOutWidth = 0;
    std::int32_t laidOutHeight = 0;
    std::uint8_t overflowed = 0;
    // Where the owner may put something after the text.
    KLibPoint pen;
};

// What the text sprite does after a layout.
struct KLibTextLayoutOutcome {
    // The layout began on an empty line list: a fresh text, whose reveal
    // starts over.
    bool freshText = false;
    // The sprite grows to this size.
    bool grew = false;
    KLibSize grownSize;
};

// Lays the characters out into `lines`. 0, or E_FAIL (after the error box)
// when a line must break while the text area has no width; then no character
// gets a new rectangle and the results stay 0. Ends for every width: a
// character that alone is wider than the text area stands alone on its line.
HRESULT LayoutText(std::deque<KLibTextChar>& chars, std::deque<KLibTextLine>& lines,
                   const KLibTextLayoutParams& params, KLibTextLayoutResults& results,
                   KLibTextLayoutOutcome& outcome);

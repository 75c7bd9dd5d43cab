// The fade of the message and choice windows when the player hides them
// ("win_hide"): a cosine ease-in-out over a time the screen-effect setting
// chooses.
#pragma once

#include <cstdint>

// 0 ms for "none", 20 ms for "high", 100 ms for any other text (null
// included); the words compare exactly.
std::int32_t WindowHideFadeMs(const char* screenEffect);
// The windows' opacity t ms into a fade of fadeMs: the fade out falls from
// 255 to 0, the fade in rises from 0 to 255; before the start and from the
// end on they hold their end values.
std::uint8_t WindowHideFadeOut(std::int32_t t, std::int32_t fadeMs);
std::uint8_t WindowHideFadeIn(std::int32_t t, std::int32_t fadeMs);

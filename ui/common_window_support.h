// What the game's common windows (popup menu, message box, yes/no question,
// popup notices) share: the common font set, the text-style record of their
// texts, the animation factor of the "view/screen_effect" setting, the
// published input services and the rounding of a frame to whole tiles.
#pragma once

#include <cstdint>

#include "image/bg.h"
#include "kernel/guid.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "sprite/text/text_attrib.h"

struct IKInput;
struct IKMouse;
class KLibRootJob;

// The font set the game registers at start-up from
// "pic/parts/font/font_common.txt".
inline constexpr GUID FontSet_Common = ParseGuid("{1C5EA319-909D-4ABD-9390-37DB58A536D1}");

// The keyboard action that cancels (the right button and Esc, as the key
// configuration binds it).
inline constexpr std::uint32_t kActionCancel = 0x10000020;
// Keyboard actions of the mouse buttons.
inline constexpr std::uint32_t kActionLeftButton = 1;
inline constexpr std::uint32_t kActionRightButton = 2;

// The common windows' text style: proportional, the given line gap, the two
// font sets and the face "ＭＳ Ｐ明朝" for both.
KLibTextFontDesc CommonTextFont(std::int32_t lineGap, const GUID& fontSet, const GUID& rubyFontSet);

// The multiplier of the animations that follow "view/screen_effect": "none"
// 0.01, "high" 0.2, anything else (or no scenario player) 1.0. Read anew on
// every call.
float ScreenEffectFactor();

// The published keyboard and mouse services and root job; empty when none
// is published. Looked up on every call.
ref_ptr<IKInput> FindKeyboard();
ref_ptr<IKMouse> FindMouse();
ref_ptr<KLibRootJob> FindRootJob();

// One frame of the current application (the quit exception passes
// through); false, with nothing run, when no application is current, so a
// modal wait without one ends instead of spinning.
bool RunModalFrame();

// The position that centres a box of the size on the logical screen,
// moved by (dx, dy); halves truncated toward zero.
KLibPoint CentredOnScreen(std::int32_t width, std::int32_t height, std::int32_t dx, std::int32_t dy);

// With a "%tile" layer whose entry 0 has a positive width (height), the
// width (height) grows to the picture's size plus whole tiles:
// pictureSize + ceil((size - pictureSize) / tile) x tile, truncated; a tile
// dimension of zero or less leaves that dimension as it is. Answers the tile
// flag of the frame builders: false with the layer (the frame repeats whole
// tiles), true without it (the frame stretches).
bool RoundUpToTiles(IKBg* picture, std::int32_t& width, std::int32_t& height);

// right - left and bottom - top, held in the 32-bit range.
std::int32_t RectWidth(const KLibRect& rect);
std::int32_t RectHeight(const KLibRect& rect);

// The picture's size; 0 x 0 for none.
void PictureSize(IKBg* picture, std::int32_t& width, std::int32_t& height);

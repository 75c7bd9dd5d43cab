// The look of the platform's own UI, in one table: a plain light theme
// (light grey bars, a white box, black text, a blue highlight with white
// text, grey for disabled text) with the metrics of Windows' classic
// defaults. Pixels are 0xAARRGGBB.
#pragma once

#include <cstdint>

namespace platform::ui_theme {

inline constexpr std::uint32_t kBarColour = 0xFFF0F0F0;
inline constexpr std::uint32_t kBoxColour = 0xFFFFFFFF;
inline constexpr std::uint32_t kTextColour = 0xFF000000;
inline constexpr std::uint32_t kHighlightColour = 0xFF3399FF;
inline constexpr std::uint32_t kHighlightTextColour = 0xFFFFFFFF;
inline constexpr std::uint32_t kDisabledTextColour = 0xFF808080;
inline constexpr std::uint32_t kBorderColour = 0xFF808080;
inline constexpr std::uint32_t kButtonColour = 0xFFE1E1E1;
inline constexpr std::uint32_t kButtonPressedColour = 0xFFCCE4F7;
inline constexpr std::uint32_t kButtonFrameColour = 0xFFADADAD;
inline constexpr std::uint32_t kErrorMarkColour = 0xFFE81123;
inline constexpr std::uint32_t kQuestionMarkColour = 0xFF3399FF;
inline constexpr std::uint32_t kWarningMarkColour = 0xFFFFC83D;
inline constexpr std::uint32_t kInformationMarkColour = 0xFF3399FF;
inline constexpr std::uint32_t kMarkSymbolColour = 0xFFFFFFFF;

// Text: the face the name "ＭＳ Ｐゴシック" resolves to, this many pixels high.
inline constexpr std::int32_t kTextHeight = 12;
// Space between a line's text and the right-aligned column after a tab.
inline constexpr std::int32_t kTabGap = 16;

inline constexpr std::int32_t kButtonWidth = 75;
inline constexpr std::int32_t kButtonHeight = 23;
inline constexpr std::int32_t kButtonGap = 6;
inline constexpr std::int32_t kMenuRowHeight = 20;
inline constexpr std::int32_t kCaptionHeight = 20;
inline constexpr std::int32_t kCaptionTextIndent = 6;
inline constexpr std::int32_t kBoxMargin = 12;
inline constexpr std::int32_t kIconSize = 32;
inline constexpr std::int32_t kBoxMinTextWidth = 120;
// A box's text wraps at this width, or at the window's, whichever is less.
inline constexpr std::int32_t kBoxMaxTextWidth = 420;
inline constexpr std::int32_t kFocusFrameWidth = 2;

}  // namespace platform::ui_theme

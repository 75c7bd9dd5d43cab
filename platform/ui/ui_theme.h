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
// Common controls: the track bar's channel and thumb, the check box, the
// drop-down button and list, the sheet's tab row, links.
inline constexpr std::uint32_t kChannelColour = 0xFFE7EAEA;
inline constexpr std::uint32_t kChannelFrameColour = 0xFFD6D6D6;
inline constexpr std::uint32_t kThumbColour = 0xFF007AD9;
inline constexpr std::uint32_t kThumbDisabledColour = 0xFFCCCCCC;
inline constexpr std::uint32_t kTickColour = 0xFFC4C4C4;
inline constexpr std::uint32_t kCheckBoxFrameColour = 0xFF333333;
inline constexpr std::uint32_t kDropButtonColour = 0xFFE5F1FB;
inline constexpr std::uint32_t kListFrameColour = 0xFF646464;
inline constexpr std::uint32_t kScrollTrackColour = 0xFFF0F0F0;
inline constexpr std::uint32_t kScrollThumbColour = 0xFFCDCDCD;
inline constexpr std::uint32_t kTabColour = 0xFFE1E1E1;
inline constexpr std::uint32_t kTabSelectedColour = 0xFFFFFFFF;
inline constexpr std::uint32_t kPageColour = 0xFFFFFFFF;
inline constexpr std::uint32_t kLinkColour = 0xFF0066CC;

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
inline constexpr std::int32_t kCheckBoxSize = 13;
inline constexpr std::int32_t kThumbWidth = 11;
inline constexpr std::int32_t kThumbHeight = 19;
inline constexpr std::int32_t kChannelHeight = 4;
inline constexpr std::int32_t kTickLength = 4;
inline constexpr std::int32_t kDropButtonWidth = 17;
// A drop-down list shows at most this many rows at once.
inline constexpr int kDropListRows = 30;
inline constexpr std::int32_t kTabPadding = 6;
// The sheet's smallest UI text size when it must shrink to fit.
inline constexpr std::int32_t kSmallestTextHeight = 8;

}  // namespace platform::ui_theme

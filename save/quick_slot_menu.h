// The quick-slot menu: a small list over the running scene of the ten quick
// slots (number, the save's name and date) and one last row that opens the
// full save or load screen. It runs its own frames until a row is chosen,
// it is cancelled, or a request waits behind the handler that opened it.
//
// The list's origin is the rectangle of "%save" (save mode) or "%load" (load
// mode) of "parts/save/qsave.png" and the row pitch that layer's option text
// (decimal); a missing layer puts the list at (0, 0), a missing or
// non-numeric option gives the pitch 0. Only the picture's information is
// read; the picture itself is not shown.
//
// Under the root job the rows hang with the message window's key + 1 and
// the preview with its key + 2 (the key is 0 without a message window).
// The menu is opened by save::ShowQuickSlotMenu (save/save_screens.h).
#pragma once

#include <cstdint>

namespace quick_slot {

inline constexpr const char kLayoutPicture[] = "parts/save/qsave.png";
inline constexpr std::int32_t kSlotRows = 10;
inline constexpr std::uint32_t kOpenMs = 150;
inline constexpr std::uint32_t kCloseMs = 70;
// The pointer rests this long on a row before its preview shows.
inline constexpr std::uint32_t kPreviewDelayMs = 300;
inline constexpr std::int32_t kRowKeyOffset = 1;
inline constexpr std::int32_t kPreviewKeyOffset = 2;
inline constexpr const char kOpenSaveScreen[] = "＜セーブ画面を開く＞";
inline constexpr const char kOpenLoadScreen[] = "＜ロード画面を開く＞";

// The pitch of an option text: its leading decimal digits (an optional
// minus first), held within ±100000; anything else 0.
std::int32_t ParsePitch(const char* option);

}  // namespace quick_slot

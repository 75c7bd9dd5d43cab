// The scenario's own keyboard actions: identifiers the key configuration binds
// to keys (and to mouse buttons and the wheel), read by the scenario's
// observer and by the game's screens through IKInput::GetAction.
#pragma once

#include <cstdint>

// Left button and the keys of "control/keyconf_push" (and its second set).
inline constexpr std::uint32_t KLIB_SC_ACTION_PUSH = 0x10000010;
// The Shift key.
inline constexpr std::uint32_t KLIB_SC_ACTION_SHIFT = 0x10000011;
// The keys of "control/keyconf_ctrlskip" (and its second set).
inline constexpr std::uint32_t KLIB_SC_ACTION_CTRLSKIP = 0x10000012;
// The mouse button whose choice is "system_menu".
inline constexpr std::uint32_t KLIB_SC_ACTION_SYSMENU = 0x10000013;
// Page Up and the wheel turned up, without repeat: opens the history.
inline constexpr std::uint32_t KLIB_SC_ACTION_HISTORY = 0x10000014;
// Page Up and the wheel turned up, repeating: the previous page of a list.
inline constexpr std::uint32_t KLIB_SC_ACTION_PAGEUP = 0x10000015;
// Page Down and the wheel turned down, repeating.
inline constexpr std::uint32_t KLIB_SC_ACTION_PAGEDOWN = 0x10000016;
// The keys of "control/keyconf_hide".
inline constexpr std::uint32_t KLIB_SC_ACTION_HIDE = 0x10000017;
// The keys of "control/keyconf_tabskip": skip to the next choice.
inline constexpr std::uint32_t KLIB_SC_ACTION_TABSKIP = 0x10000018;
// The keys of "control/keyconf_auto": auto-play.
inline constexpr std::uint32_t KLIB_SC_ACTION_AUTO = 0x10000019;
// The mouse button whose choice is "mute_switch".
inline constexpr std::uint32_t KLIB_SC_ACTION_MUTE = 0x1000001A;
// The keys of "control/keyconf_menu".
inline constexpr std::uint32_t KLIB_SC_ACTION_MENU = 0x1000001B;
// The keys of "control/keyconf_snapshot".
inline constexpr std::uint32_t KLIB_SC_ACTION_SNAPSHOT = 0x1000001C;
// The keys of "control/keyconf_qsave".
inline constexpr std::uint32_t KLIB_SC_ACTION_QSAVE = 0x1000001D;
// The keys of "control/keyconf_qload".
inline constexpr std::uint32_t KLIB_SC_ACTION_QLOAD = 0x1000001E;
// The keys of "control/keyconf_back".
inline constexpr std::uint32_t KLIB_SC_ACTION_BACK = 0x1000001F;
// Esc and the right button: closes, cancels or answers no.
inline constexpr std::uint32_t KLIB_SC_ACTION_CANCEL = 0x10000020;
// The keys of "control/keyconf_savenow".
inline constexpr std::uint32_t KLIB_SC_ACTION_SAVENOW = 0x10000021;
// The keys of "control/keyconf_boss".
inline constexpr std::uint32_t KLIB_SC_ACTION_BOSS = 0x10000022;
// The keys of "control/keyconf_voice": replays the page's voice.
inline constexpr std::uint32_t KLIB_SC_ACTION_VOICE = 0x10000023;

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
// Page Down and the wheel turned down.
inline constexpr std::uint32_t KLIB_SC_ACTION_PAGEDOWN = 0x10000016;
// The keys of "control/keyconf_snapshot".
inline constexpr std::uint32_t KLIB_SC_ACTION_SNAPSHOT = 0x1000001C;

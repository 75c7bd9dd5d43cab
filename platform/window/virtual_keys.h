// The one table between SDL's keys and the Windows virtual-key numbers that
// the engine and its configuration store. Keys are taken by position
// (scancode), with the OEM keys laid out by keyboard type: 4 (the 101/102-key
// layouts, by their US names) or 7 (Japanese). Letters take the letter the
// key types in the current layout, as Windows does, else their position.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// GetKeyboardType(0): 7 when the layout is Japanese (the key at the US "["
// position types "@"), else 4, unless the setting ENGINE_KEYBOARD_TYPE ("1"
// to "7") says otherwise; GetKeyboardType(2), the function keys: 12 unless
// the setting ENGINE_FUNCTION_KEYS ("0" to "24") says otherwise;
// GetKeyboardType(1): 0.
int GetKeyboardType(int which);

// The virtual key of an SDL scancode under the current keyboard type and
// layout; the keypad's digits and "." depend on Num Lock. 0 for a key the
// table does not know (it makes no message).
std::uint8_t VirtualKeyFromScancode(int scancode, bool numLock = true);

// The first SDL scancode giving this virtual key with Num Lock on; 0
// (unknown) when none. A generic modifier (Shift, Ctrl, Alt) gives its left
// key.
int ScancodeFromVirtualKey(std::uint8_t virtualKey);

// The generic key of a left or right modifier (0xA0..0xA5 -> Shift, Ctrl,
// Alt); 0 for any other key.
std::uint8_t GenericModifierKey(std::uint8_t virtualKey);

// The key that types the character in the current layout: the virtual key
// in the low byte, 1 in the high byte when Shift is needed; -1 when no key
// types it.
std::int16_t VkKeyScanA(char character);

// Tests fix the keyboard type (0 detects it again) and the layout: what
// character (an SDL key code, lower case for letters) each scancode types;
// an empty function restores SDL's.
void SetKeyboardTypeForTesting(int type);
// The function-key count GetKeyboardType(2) reports; -1 restores the usual.
void SetFunctionKeyCountForTesting(int count);
void SetKeyLayoutForTesting(std::function<int(int scancode)> layout);

}  // namespace platform

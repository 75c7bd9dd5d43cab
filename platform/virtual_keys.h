// The one table between SDL's keys and the Windows virtual-key numbers that
// the engine and its configuration store. Keys are taken by position
// (scancode), laid out as on a US keyboard.
#pragma once

#include <cstdint>

namespace platform {

// The virtual key of an SDL scancode; 0 for a key the table does not know.
std::uint8_t VirtualKeyFromScancode(int scancode);

// The first SDL scancode giving this virtual key; 0 (unknown) when none.
// A generic modifier (Shift, Ctrl, Alt) gives its left key.
int ScancodeFromVirtualKey(std::uint8_t virtualKey);

// The generic key of a left or right modifier (0xA0..0xA5 -> Shift, Ctrl,
// Alt); 0 for any other key.
std::uint8_t GenericModifierKey(std::uint8_t virtualKey);

}  // namespace platform

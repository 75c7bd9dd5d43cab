// The height of the director's message window, which the choice window keeps
// free at the bottom of the screen.
#pragma once

#include <cstdint>

// Reached through the scenario player's director; 0 without a player, a
// director or a message window.
std::int32_t GetMessageWindowHeight();

// A new game's identity: its identifier, an empty chapter title, no save
// loaded yet, and the protagonist's default names, in the per-game data that
// every save of the game carries.
#pragma once

#include <cstdint>
#include <string>

// The identifier of a game started at the file time (100 ns units since
// 1601, UTC): 16 upper-case hexadecimal digits, the low half first.
std::string FormatGameUid(std::uint64_t fileTime);

// Writes the identity into the per-game data of the application's player,
// stamped with the file time given (now when none is given).
void InitNewGameIds();
void InitNewGameIdsAt(std::uint64_t fileTime);

// The checks of the protagonist's names: full-width characters only, none
// of the refused symbols, and not the whole name of one of the game's
// characters (given names against given names, family names against family
// names). A failed check has shown its message box over the owner.
#pragma once

#include <string>
#include <vector>

// True when the name passes; the refused table is compared whole and byte
// for byte. An empty name passes.
bool CheckNameChars(void* owner, const std::string& name, const std::vector<std::string>& refused);

// The given name first (a fault there hides one of the family name), then
// the family name, each against its own table of the start-up set.
bool CheckProtagonistNames(void* window, const std::string& given, const std::string& family);

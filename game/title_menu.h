// The title menu's fixed parts.
#pragma once

#include <string>
#include <vector>

// The title buttons in their order: "start", "load", "omake", "config",
// "exit". The order sets the keyboard navigation and the order in which
// pressed buttons are looked at.
const std::vector<std::string>& TitleButtonNames();


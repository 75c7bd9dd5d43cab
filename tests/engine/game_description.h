// The description a game gives its application: the maker's and the game's
// names, and the full HD frame it composes.
#pragma once

#include <string>

#include "kernel/app_description.h"

inline AppDescription GameDescription(const std::string& maker, const std::string& name) {
    AppDescription description;
    description.maker = maker;
    description.product = name;
    description.title = name;
    description.className = name;
    description.logicalWidth = 1920;
    description.logicalHeight = 1080;
    return description;
}

// A window as large as that frame.
inline WindowPlacement FullHdPlacement() {
    WindowPlacement placement;
    placement.width = 1920;
    placement.height = 1080;
    return placement;
}

// The in-game system menu: a small popup over the scene offering to leave the
// game (or the scene replay), hide the windows, skip, save, load, the
// configuration and quitting. The game's director opens it for the "system"
// request; what it chooses goes to the running game as named requests, which
// run after the menu has closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "director/game/avg_game_services.h"
#include "kernel/unknown.h"

struct KLibPoint;

// The menu's items as shown: identifier and text.
struct SystemMenuItem {
    std::int32_t identifier;
    std::string text;
};

// The items for a scene replay or a game: a replay offers neither saving
// nor loading, and its first item ends the replay.
std::vector<SystemMenuItem> SystemMenuItems(bool sceneReplay);

// Where a menu of the size goes on a screen of the size: 10 units in from
// the bottom-right corner, or at the cursor kept inside the screen.
struct SystemMenuPosition {
    std::int32_t x;
    std::int32_t y;
};
SystemMenuPosition PlaceSystemMenu(bool corner, const KLibPoint* cursor, std::int32_t width, std::int32_t height,
                                   std::int32_t screenWidth, std::int32_t screenHeight);

// Opens the menu, waits for a choice or a cancel, closes it and acts on the
// choice.
void ShowSystemPopupMenu(bool corner);

// The game's shell services for the director, published while the game's
// application runs.
class AvgGameShell final : public KLibCounted<IAvgGameShell> {
public:
    void ShowSystemPopupMenu(bool corner) override;
};

/*
 * Follows the chain from scenario player to director to text window, checking each pointer before
 * the next step, so a missing link yields 0.
 */
#include "ui/message_window_height.h"

#include "scenario/sc_director.h"
#include "scenario/sc_player.h"
#include "ui/sc_text_window.h"
#include "scenario/scenario_player.h"

std::int32_t GetMessageWindowHeight() {
    IKScPlayer* player = GetScenarioPlayer();
    IKScDirector* director = player ? player->GetDirector() : nullptr;
    KLibScTextWindow* window = director ? director->GetTextWindow() : nullptr;
    // The window is as high as its "%textwin" rectangle.
    return window ? window->GetSizePtr()->height : 0;
}

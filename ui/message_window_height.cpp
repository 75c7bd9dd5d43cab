#include "ui/message_window_height.h"

#include "scenario/sc_director.h"
#include "scenario/sc_player.h"
#include "ui/scenario_player.h"

std::int32_t GetMessageWindowHeight() {
    IKScPlayer* player = GetScenarioPlayer();
    IKScDirector* director = player ? player->GetDirector() : nullptr;
    if (!director || !director->GetTextWindow()) return 0;
    // The message window's class is not declared here yet.
    return 0;
}

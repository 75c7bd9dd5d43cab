/*
 * Finds the scenario player: a test's player comes first, then the current KLibApp's, and null
 * without such an application.
 */
#include "scenario/scenario_player.h"

#include "kernel/app.h"
#include "kernel/app_manager.h"

namespace {

IKScPlayer* g_testPlayer = nullptr;

}  // namespace

IKScPlayer* GetScenarioPlayer() {
    if (g_testPlayer) return g_testPlayer;
    auto* app = dynamic_cast<KLibApp*>(GetApp());
    return app ? app->GetScenarioPlayer() : nullptr;
}

void SetScenarioPlayerForTests(IKScPlayer* player) { g_testPlayer = player; }

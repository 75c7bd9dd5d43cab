#include "game/app_class.h"

#include "scenario/sc_player.h"

namespace {

AppClass* g_appClass = nullptr;

}  // namespace

AppClass::AppClass() { g_appClass = this; }

AppClass::~AppClass() {
    if (g_appClass == this) g_appClass = nullptr;
}

void AppClass::Main() {
    // Ends with the quit request's exception from the frame step.
    for (;;) DoFrame();
}

IKScPlayer* AppClass::GetScenarioPlayer() { return m_player.Get(); }

void AppClass::SetScenarioPlayer(IKScPlayer* player) { m_player.ResetCom(player); }

AppClass* GetAppClass() { return g_appClass; }

#include "game/app_class.h"

#include "kernel/if_singleton.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "scenario/sc_player.h"
#include "ui/popup_notice.h"

namespace {

AppClass* g_appClass = nullptr;

}  // namespace

AppClass::AppClass() { g_appClass = this; }

AppClass::~AppClass() {
    if (g_appClass == this) g_appClass = nullptr;
    m_player.Reset();
    m_popupMng.Reset();
}

void AppClass::Initialize() {
    KLibApp::Initialize();
    m_popupMng = ref_ptr<AvgPopupMng2>::New();
    if (KLibRootJob* root = KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob)) root->AddChild(m_popupMng.Get(), 0);
    KLibIfSingleton<AvgPopupMng2>::Set(m_popupMng.Get(), IID_AvgPopupMng2);
}

void AppClass::Terminate() {
    KLibApp::Terminate();
    m_popupMng.Reset();
    KLibIfSingleton<AvgPopupMng2>::Set(nullptr, IID_AvgPopupMng2);
}

void AppClass::Main() {
    if (FAILED(InitGameSettings())) return;
    RunGame();
}

IKScPlayer* AppClass::GetScenarioPlayer() { return m_player.Get(); }

void AppClass::SetScenarioPlayer(IKScPlayer* player) { m_player.ResetCom(player); }

AvgPopupMng2* AppClass::GetPopupMng() const { return m_popupMng.Get(); }

AppClass* GetAppClass() { return g_appClass; }

#include "device/display/scene_fader.h"

#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "sprite/sprite_effector.h"

KLibSceneFader::KLibSceneFader(IKDisplay* display) : m_display(display) {}

KLibSceneFader::~KLibSceneFader() = default;

void KLibSceneFader::Prepare() {
    KLibRootJob* root = m_display ? m_display->GetRootJob() : nullptr;
    if (!root) return;
    // A frozen screen or a transition is still there.
    if (m_effector && m_effector->HasParent()) return;
    IKInterfaceMng* mng = GetInterfaceMng();
    ref_ptr<KLibSpriteEffector> effector;
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibSpriteEffector, effector.GetOutAddress())) || !effector) return;
    m_effector = effector;
    m_host = ref_ptr<EfSceneFaderPlugin>::New();
    m_effector->SetPlugin(m_host.Get());
    root->AddChild(m_effector.Get(), kEffectorKey);
    m_prepared = true;
}

void KLibSceneFader::Start(IKFaderPlugin* transition, std::uint32_t total) {
    m_prepared = false;
    if (!m_display || !m_display->GetRootJob() || !m_effector || !m_host) return;
    m_host->SetTransition(transition, total);
}

void KLibSceneFader::Stop() {
    if (m_effector) m_effector->Detach();
}

bool KLibSceneFader::IsPrepared() { return m_prepared; }

bool KLibSceneFader::IsRunning() { return m_effector && m_effector->HasParent(); }

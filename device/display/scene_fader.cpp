#include "device/display/scene_fader.h"

#include "device/draw_target.h"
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
    // The frame-sized pictures of the last transition serve this one: its
    // layer, while the frame keeps its size (the first frame draws all of
    // it again over the captured screen), and its spare capture.
    if (m_effector) {
        IKDrawTarget* layer = m_effector->GetDrawTarget();
        IKBg* surface = layer ? layer->GetSurface() : nullptr;
        const KLibSize* frame = root->GetFrameSize();
        const KLibSize* extent = surface && surface->GetPixels() ? surface->GetExtent() : nullptr;
        if (frame && extent && extent->width == frame->width && extent->height == frame->height)
            effector->SetDrawTarget(layer);
    }
    ref_ptr<EfSceneFaderPlugin> host = ref_ptr<EfSceneFaderPlugin>::New();
    if (m_host) host->GiveSparePicture(m_host->TakeSparePicture());
    m_effector = effector;
    m_host = host;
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

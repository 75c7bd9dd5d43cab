#include <algorithm>
#include <utility>

#include "device/display/scene_fader.h"
#include "image/bg.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "sprite/sprite_effector.h"

EfSceneFaderPlugin::EfSceneFaderPlugin() = default;

EfSceneFaderPlugin::~EfSceneFaderPlugin() = default;

std::uint32_t EfSceneFaderPlugin::GetFlags() { return m_transition ? m_transition->GetKind() : kFrozenFlags; }

void EfSceneFaderPlugin::Begin(KLibSpriteEffector* effector) {
    m_effector = effector;
    m_preDraws = 0;
    if (!effector) return;
    effector->SetEnable(true);
    effector->SetExclusive(true);
}

void EfSceneFaderPlugin::End() {
    // Held for the call: the transition may be what keeps itself alive.
    if (ref_ptr<IKFaderPlugin> transition = m_transition) transition->End();
    if (m_effector) {
        m_effector->SetExclusive(false);
        m_effector->SetEnable(false);
    }
    DropOldPicture();
}

namespace {

// No one but the caller's reference holds the picture.
bool HeldOnlyOnce(IKBg* picture) {
    picture->AddRef();
    return picture->Release() == 1;
}

}  // namespace

ref_ptr<IKBg> EfSceneFaderPlugin::Capture(IKBg* surface) {
    if (!surface) return {};
    ref_ptr<IKBg> picture;
    // A transition may still hold the spare (it lets go at its end): then it
    // is not written over.
    if (m_spare && HeldOnlyOnce(m_spare.Get())) picture = std::move(m_spare);
    if (!picture) {
        IKInterfaceMng* mng = GetInterfaceMng();
        if (!mng || FAILED(mng->CreateInstance(CLSID_KLibBg, picture.GetOutAddress())) || !picture) return {};
    }
    if (FAILED(picture->CopyFrom(surface))) return {};
    return picture;
}

void EfSceneFaderPlugin::DropOldPicture() {
    if (!m_oldPicture) return;
    if (!m_spare) m_spare = std::move(m_oldPicture);
    m_oldPicture.Reset();
}

ref_ptr<IKBg> EfSceneFaderPlugin::TakeSparePicture() { return std::move(m_spare); }

void EfSceneFaderPlugin::GiveSparePicture(ref_ptr<IKBg> picture) {
    if (!m_spare) m_spare = std::move(picture);
}

bool EfSceneFaderPlugin::Update(IKBg* outerSurface) {
    m_currentSurface = outerSurface;
    ref_ptr<IKFaderPlugin> transition = m_transition;
    if (!transition) return true;
    switch (m_step) {
        case 0:
            if (!m_oldPicture) m_oldPicture = Capture(m_currentSurface);
            transition->Begin(m_total, m_oldPicture.Get());
            m_timer.Reset(0, 0);
            return true;
        case 1:
            break;
        case 2:
            transition->Restart(m_total, m_oldPicture.Get(), m_currentSurface);
            DropOldPicture();
            m_timer.Reset(0, 0);
            break;
        case 3:
            // The visible time starts here: the first frames after a scene
            // change, often slow ones, do not eat into it.
            m_timer.Reset(0, 0);
            break;
        default:
            break;
    }
    const std::uint32_t elapsed = std::min(m_timer.GetTime(), m_total);
    transition->Step(m_total, elapsed, m_currentSurface);
    return elapsed < m_total;
}

void EfSceneFaderPlugin::PreDraw(IKBg*, IKBg* outerSurface) {
    if (m_preDraws == 0) {
        // The screen as drawn up to the effector in this frame.
        ref_ptr<IKBg> captured = Capture(m_currentSurface ? m_currentSurface : outerSurface);
        if (captured) {
            DropOldPicture();
            m_oldPicture = std::move(captured);
        }
    }
    ++m_preDraws;
    if (!m_transition) return;
    // From the next frame on the layers below, with the new scene, are
    // drawn again.
    if (m_step == 0 && m_effector) m_effector->SetExclusive(false);
    ++m_step;
}

void EfSceneFaderPlugin::Draw(IKBg* layerSurface, const KLibRect* rect, IKBg* outerSurface) {
    if (!layerSurface) return;
    if (m_transition && m_step > 2) {
        m_transition->Draw(layerSurface, rect, outerSurface);
        return;
    }
    if (m_oldPicture) layerSurface->Blt(m_oldPicture.Get(), 0, 0, 255, nullptr, nullptr, rect, kBltNormal);
}

void EfSceneFaderPlugin::SetTransition(IKFaderPlugin* transition, std::uint32_t total) {
    m_transition.ResetCom(transition);
    m_step = 0;
    m_total = total;
}

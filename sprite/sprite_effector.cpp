/*
 * Gives a sprite its own draw target and lets a plug-in decide what is drawn there and which areas
 * are redrawn. The outer target supplies the picture below as the plug-in's source. In a frame,
 * MergeOuterDirty gathers the areas to redraw, the draw calls pass the surfaces to the plug-in,
 * PostDraw advances the frame counter that MergeOuterDirty tests, and EndLayer empties the dirty
 * set. Activation and termination are passed on as the plug-in's Begin and End.
 */
#include "sprite/sprite_effector.h"

#include "device/draw_target.h"
#include "device/multi_rects.h"
#include "image/bg.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"

namespace {

// The plug-in every effector starts with: the layer starts as a copy of the
// layer below, drawn once fully and then kept current from the changes
// below.
class innerSpriteEffectorDefaultPlugin final : public KLibCounted<IKEffectorPlugin> {
public:
    static constexpr std::uint32_t kFlags = kEffectorRedrawFirst | kEffectorTakeOuterDirty | kEffectorDrawn;

    std::uint32_t GetFlags() override { return kFlags; }
    void Begin(KLibSpriteEffector*) override {}
    void End() override {}
    // True keeps the effector attached; on false Exec detaches it.
    bool Update(IKBg*) override { return true; }
    void PreDraw(IKBg*, IKBg*) override {}
    void Draw(IKBg* layerSurface, const KLibRect* rect, IKBg* outerSurface) override {
        if (!layerSurface || !outerSurface) return;
        layerSurface->Blt(outerSurface, 0, 0, 255, nullptr, nullptr, rect, kBltNormal);
    }
};

ref_ptr<IKDrawTarget> MakeDrawTarget() {
    ref_ptr<IKDrawTarget> target;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibDrawTarget2D, target.GetOutAddress())) || !target) return {};
    return target;
}

}  // namespace

KLibSpriteEffector::KLibSpriteEffector() {
    m_layerState.Reset();
    // Has to follow Reset, which puts this field back to 0.
    m_layerState.computed = 1;
    m_plugin = ref_ptr<innerSpriteEffectorDefaultPlugin>::New();
}

KLibSpriteEffector::~KLibSpriteEffector() = default;

// Reading the kind uses up the one-shot request, even while the effector is disabled, so an extra
// call changes what the next caller gets. After SetExclusive(true) the first call leaves out
// kJobKindFreezeBelow and the second includes it, which gives the sprites below one more draw
// before they freeze.
std::uint32_t KLibSpriteEffector::GetKind() {
    const bool drawBelowOnce = m_drawBelowOnce != 0;
    m_drawBelowOnce = 0;
    if (!m_enabled) return kJobKindSprite;
    std::uint32_t kind = kJobKindGroupSprite | kJobKindSprite;
    if (m_plugin && (m_plugin->GetFlags() & kEffectorDrawn)) kind |= kJobKindDraws;
    if (m_exclusive && !drawBelowOnce) kind |= kJobKindFreezeBelow;
    return kind;
}

HRESULT KLibSpriteEffector::SetKind(std::uint32_t) { return S_OK; }

IKMultiRects* KLibSpriteEffector::OwnDirtySet() { return m_ownTarget ? m_ownTarget->GetDirtyRects() : nullptr; }

IKBg* KLibSpriteEffector::OwnSurface() { return m_ownTarget ? m_ownTarget->GetSurface() : nullptr; }

IKBg* KLibSpriteEffector::OuterSurface() { return m_outerTarget ? m_outerTarget->GetSurface() : nullptr; }

// Life cycle.

void KLibSpriteEffector::OnActivate() {
    // A target set before activation is kept.
    if (!m_ownTarget) {
        ref_ptr<IKDrawTarget> target = MakeDrawTarget();
        if (target) {
            // Before the root has a frame the target stays without a surface.
            KLibRootJob* root = IsActive();
            // The size is set before SetDrawTarget, which copies the surface's extent into the
            // layer state.
            if (const KLibSize* frameSize = root ? root->GetFrameSize() : nullptr) target->SetSize(frameSize);
            SetDrawTarget(target.Get());
        }
    }
    // Held for the call: the plug-in may replace itself.
    ref_ptr<IKEffectorPlugin> plugin = m_plugin;
    if (plugin) plugin->Begin(this);
    m_frameCounter = 0;
}

void KLibSpriteEffector::Exec() {
    if (!m_enabled || !m_plugin) return;
    ref_ptr<IKEffectorPlugin> plugin = m_plugin;
    if (!plugin->Update(OuterSurface())) Detach();
}

void KLibSpriteEffector::KillThread() {
    ref_ptr<IKEffectorPlugin> plugin = m_plugin;
    if (plugin) plugin->End();
}

// Drawing the layer.

void KLibSpriteEffector::PreDraw() {
    ref_ptr<IKEffectorPlugin> plugin = m_plugin;
    if (plugin) plugin->PreDraw(OwnSurface(), OuterSurface());
}

HRESULT KLibSpriteEffector::Draw(IKBg* surface, const KLibSpriteDrawState*, const KLibRect* rect) {
    ref_ptr<IKEffectorPlugin> plugin = m_plugin;
    if (plugin && surface && rect) plugin->Draw(surface, rect, OuterSurface());
    return S_OK;
}

void KLibSpriteEffector::PostDraw() { ++m_frameCounter; }

// The layer state doesn't follow a parent: SetDrawTarget fills it in. Both state getters return
// the same record, so comparing them shows no change, and redraws are driven by the dirty set
// instead.
bool KLibSpriteEffector::UpdateDrawState(const KLibSpriteDrawState*, IKDrawTarget*) { return false; }

KLibSpriteDrawState* KLibSpriteEffector::GetDrawState() { return &m_layerState; }

KLibSpriteDrawState* KLibSpriteEffector::GetPrevDrawState() { return &m_layerState; }

void KLibSpriteEffector::MergeOuterDirty(IKMultiRects* outerChanges) {
    IKMultiRects* own = OwnDirtySet();
    if (!m_plugin || !own) return;
    const std::uint32_t flags = m_plugin->GetFlags();
    if (flags & kEffectorRedrawFirst) {
        if (m_frameCounter == 0) {
            own->AddRect(nullptr);
        } else if (m_frameCounter == 1) {
            // Drops the full rectangle added in frame 0, which would otherwise stay when
            // kEffectorKeepDirty stops EndLayer from clearing. This must come before the additions
            // below, or frame 1 would lose its own outer changes.
            own->Clear();
        }
    }
    if (flags & kEffectorRedrawAll) own->AddRect(nullptr);
    if ((flags & kEffectorTakeOuterDirty) && outerChanges) own->AddFrom(outerChanges);
}

void KLibSpriteEffector::EndLayer() {
    IKMultiRects* own = OwnDirtySet();
    // Emptied so that the next frame starts with new changes only, unless the plug-in wants them
    // to accumulate.
    if (m_plugin && own && !(m_plugin->GetFlags() & kEffectorKeepDirty)) own->Clear();
}

// Settings.

HRESULT KLibSpriteEffector::SetDrawTarget(IKDrawTarget* target) {
    if (target != m_ownTarget.Get()) m_ownTarget.ResetCom(target);
    // This pointer is not counted; m_ownTarget keeps the target alive for it. The state is
    // refreshed even for an unchanged target, so calling again after a resize picks up the new
    // size.
    m_layerState.target = m_ownTarget.Get();
    m_layerState.position = KLibVector3{};
    IKBg* surface = OwnSurface();
    const KLibSize* extent = surface ? surface->GetExtent() : nullptr;
    m_layerState.size = extent ? *extent : KLibSize{};
    return S_OK;
}

IKDrawTarget* KLibSpriteEffector::GetDrawTarget() { return m_ownTarget.Get(); }

HRESULT KLibSpriteEffector::SetEnable(bool enable) {
    m_enabled = enable ? 1 : 0;
    return S_OK;
}

bool KLibSpriteEffector::IsEnable() { return m_enabled != 0; }

HRESULT KLibSpriteEffector::SetExclusive(bool exclusive) {
    // Only the switch from off to on arms the extra draw; repeating the call while exclusive
    // doesn't.
    if (exclusive && !m_exclusive) m_drawBelowOnce = 1;
    m_exclusive = exclusive ? 1 : 0;
    return S_OK;
}

HRESULT KLibSpriteEffector::DrawBelowOnce() {
    m_drawBelowOnce = 1;
    return S_OK;
}

bool KLibSpriteEffector::IsExclusive() { return m_exclusive != 0; }

void KLibSpriteEffector::SetOuterTarget(IKDrawTarget* target) {
    // Told every frame, mostly the same target.
    if (target != m_outerTarget.Get()) m_outerTarget.ResetCom(target);
}

IKDrawTarget* KLibSpriteEffector::GetOuterTarget() { return m_outerTarget.Get(); }

HRESULT KLibSpriteEffector::SetPlugin(IKEffectorPlugin* plugin) {
    // Begin is called from OnActivate and not here, so a plug-in that relies on it should be set
    // before activation. With null the effector stays in place but draws nothing, and GetKind
    // leaves out kJobKindDraws.
    m_plugin.ResetCom(plugin);
    return S_OK;
}

IKEffectorPlugin* KLibSpriteEffector::GetPlugin() { return m_plugin.Get(); }

// Tests for a parent and not for the enable flag, so a disabled effector that is still attached
// counts as running.
bool KLibSpriteEffector::IsRunning() { return HasParent(); }

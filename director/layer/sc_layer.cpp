#include "director/layer/sc_layer.h"

#include <algorithm>
#include <vector>

#include "kernel/logical_screen.h"
#include "kernel/numeric.h"
#include "sprite/sprite_matrix.h"
#include "ui/easing.h"

namespace {

// The change's marks, as fractions of its time (taken unsigned, truncated).
constexpr double kNextOpaqueMark = 0.9;
constexpr double kOldFadeLength = 0.5;
constexpr double kOldFadeStart = 0.3;
// The new picture's eased opacity is raised by this factor, so it reaches
// its own opacity well before its easing ends.
constexpr double kNextOpacityBoost = 1.2;

std::int32_t Mark(std::uint32_t time, double fraction) {
    return static_cast<std::int32_t>(static_cast<double>(time) * fraction);
}

}  // namespace

KLibScLayer::KLibScLayer() {
    // Walked and updated, never filed for drawing: only its pictures draw.
    SetKind(kJobKindSprite);
}

KLibScLayer::~KLibScLayer() = default;

void KLibScLayer::OnActivate() {
    KLibSprite::OnActivate();
    FinishChange();
    if (m_picture && !m_picture->HasParent()) AddChild(m_picture.Get(), 0);
}

void KLibScLayer::KillThread() {
    KLibSprite::KillThread();
    FinishChange();
    TakeOffChildrenNow();
    // A picture whose addition was still queued: taking it off cancels the
    // addition at once.
    if (m_picture && m_picture->GetParent() == this) m_picture->Detach();
}

void KLibScLayer::Exec() {
    KLibSprite::Exec();
    if (!IsChanging()) {
        FinishChange();
        return;
    }
    const auto time = static_cast<std::uint32_t>(m_changeTime);
    const auto elapsed = static_cast<std::int32_t>(m_timer.GetTime());
    if (m_next && elapsed >= 0) FadeNextPicture(elapsed, Mark(time, kNextOpaqueMark));
    if (m_picture) FadeCurrentPicture(elapsed, Mark(time, kOldFadeStart), Mark(time, kOldFadeLength));
}

void KLibScLayer::FadeNextPicture(std::int32_t elapsed, std::int32_t mark) {
    if (mark < 1 || elapsed >= mark) {
        m_next->SetOpacity(m_nextOpacity);
        return;
    }
    const std::int32_t eased = EaseInt(kEaseQuadraticOut, mark, elapsed, 0, m_nextOpacity);
    const auto boosted = static_cast<std::int32_t>(kNextOpacityBoost * eased);
    m_next->SetOpacity(static_cast<std::uint8_t>(std::min<std::int32_t>(m_nextOpacity, boosted)));
}

void KLibScLayer::FadeCurrentPicture(std::int32_t elapsed, std::int32_t start, std::int32_t length) {
    if (elapsed < start) return;
    if (length < 1 || elapsed >= start + length) {
        m_picture->SetOpacity(0);
        return;
    }
    const std::int32_t eased = EaseInt(kEaseCosineIn, length, elapsed - start, m_pictureOpacity, 0);
    m_picture->SetOpacity(static_cast<std::uint8_t>(std::min<std::int32_t>(m_pictureOpacity, eased)));
}

HRESULT KLibScLayer::SetPicture(KLibSprite* picture, std::int32_t changeTimeMs) {
    FinishChange();
    if (picture == m_picture.Get()) return S_OK;
    m_changeTime = changeTimeMs;
    if (changeTimeMs == 0) {
        DetachPicture(m_picture.Get());
        m_picture.ResetCom(picture);
        if (picture) AttachPicture(picture);
    } else {
        m_timer.Reset(0, 0);
        m_next.ResetCom(picture);
        if (picture) AttachPicture(picture);
        // Also without a new picture: the old one then fades out.
        m_changing = true;
    }
    m_pictureOpacity = m_picture ? m_picture->GetOpacity() : 0;
    m_nextOpacity = m_next ? m_next->GetOpacity() : 0;
    return S_OK;
}

HRESULT KLibScLayer::FinishChange() {
    if (!m_changing) return S_OK;
    m_timer.Reset(static_cast<std::uint32_t>(m_changeTime), 0);
    DetachPicture(m_picture.Get());
    m_picture = m_next;
    m_next.Reset();
    if (m_picture) m_picture->SetOpacity(m_nextOpacity);
    m_changeTime = 0;
    m_changing = false;
    return S_OK;
}

bool KLibScLayer::IsChanging() {
    if (m_changeTime == 0) return false;
    return static_cast<std::int32_t>(m_timer.GetTime()) < m_changeTime;
}

HRESULT KLibScLayer::SetPlacement(const PlaneInfo* placement) {
    if (!placement) return S_OK;
    m_placement = *placement;
    const auto opacity = static_cast<std::uint8_t>(m_placement.alpha & 0xFF);
    if (m_picture) {
        Place(m_picture.Get(), true);
        if (m_changing) m_pictureOpacity = opacity;
    }
    // A picture fading in is placed too (a stand that arrives or changes
    // during a change would otherwise stay where its maker put it); its
    // opacity belongs to the fade, which now ends at the record's.
    if (m_next) {
        Place(m_next.Get(), false);
        m_nextOpacity = opacity;
    }
    return S_OK;
}

void KLibScLayer::Place(KLibSprite* picture, bool withOpacity) {
    const std::int32_t screenHeight = GetLogicalScreenSize().height;
    const KLibSize* size = picture->GetSizePtr();
    const std::int32_t pictureHeight = size ? size->height : 0;
    // The record comes from a script: the bottom-edge sum stops at the
    // range's ends.
    const std::int32_t y = AddClampedInt32(m_placement.y, AddClampedInt32(screenHeight, -pictureHeight));
    picture->SetPositionXYZ(m_placement.x, y, 0);
    if (withOpacity) picture->SetOpacity(static_cast<std::uint8_t>(m_placement.alpha & 0xFF));
    if (m_placement.zoomX == kPlaneZoomOne && m_placement.zoomY == kPlaneZoomOne) return;
    KLibSpriteMatrix scale;
    scale.SetScale(static_cast<float>(m_placement.zoomX) / kPlaneZoomOne,
                   static_cast<float>(m_placement.zoomY) / kPlaneZoomOne);
    scale.Apply(picture);
}

void KLibScLayer::AttachPicture(KLibSprite* picture) {
    if (picture->GetParent() != this) {
        AddChild(picture, 0);
        return;
    }
    // Still listed under the plane with its removal queued (it left in this
    // frame's completed change): a new addition after that removal brings it
    // back, above the current picture.
    PostTask(kTaskAddChild, picture, 0);
    if (!IsActive()) Update();
}

void KLibScLayer::DetachPicture(KLibSprite* picture) {
    if (!picture || picture->GetParent() != this) return;
    picture->Detach();
    // Outside an active tree the plane's own change applies at once, so a
    // plane never keeps a removal queued while it waits to be shown.
    if (!IsActive()) Update();
}

void KLibScLayer::TakeOffChildrenNow() {
    // The plane is leaving the tree, whose walk has already ended its
    // pictures: they are taken off at once, without the queued removal that
    // would wait for the plane's next frame and so outlive its return.
    std::vector<KLibJob*> children;
    EnumHandle* handle = EnumChildren();
    while (KLibJob* child = NextChild(handle)) children.push_back(child);
    EndEnumChildren(handle);
    for (KLibJob* child : children) {
        PostTask(kTaskEraseNow, child, 0);
        if (child->GetParent() == this) child->SetParent(nullptr, 0);
        child->Release();  // the reference the plane's list held
    }
}

#include "sprite/ui_sprite.h"

#include "kernel/root_job.h"

KLibUISprite::KLibUISprite() { SetKind(kJobKindInput | kJobKindSprite); }

KLibUISprite::~KLibUISprite() = default;

bool KLibUISprite::HasFocus() {
    KLibRootJob* root = IsActive();
    return root && root->GetFocus() == this;
}

HRESULT KLibUISprite::SetEnable(bool enable) {
    if (enable) {
        m_requested.inputFlags &= ~kInputDisabled;
    } else {
        m_requested.inputFlags |= kInputDisabled;
    }
    return S_OK;
}

bool KLibUISprite::IsEnable() { return (m_requested.inputFlags & kInputDisabled) == 0; }

HRESULT KLibUISprite::SetNavigation(const NavigationRecord* record) {
    if (!record) {
        m_navigationPtr = nullptr;
        return S_OK;
    }
    m_navigation = *record;
    m_navigationPtr = &m_navigation;
    return S_OK;
}

const KLibUISprite::NavigationRecord* KLibUISprite::GetNavigation() { return m_navigationPtr; }

bool KLibUISprite::OnInput(std::uint32_t, IKMouse*, IKInput*) { return false; }

void KLibUISprite::OnFocusGained(bool) {}

void KLibUISprite::OnFocusLost(bool) {}

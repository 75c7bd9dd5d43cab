/*
 * Keeps a sprite's own input state and passes focus questions on to the root job. Focus is not
 * stored here: it is asked of the root job each time, so a sprite outside an active tree has none.
 * The enable and lock calls edit and read the requested bits alone, so their answers leave out
 * whatever a parent imposes. Tip text and user object share one level as their limit.
 */
#include "sprite/ui_sprite.h"

#include "kernel/root_job.h"

KLibUISprite::KLibUISprite() { SetKind(kJobKindInput | kJobKindSprite); }

KLibUISprite::~KLibUISprite() = default;

HRESULT KLibUISprite::TakeFocus() {
    if (KLibRootJob* root = IsActive()) root->SetFocus(this, false);
    return S_OK;
}

HRESULT KLibUISprite::ReleaseFocus() {
    KLibRootJob* root = IsActive();
    // Only the holder may clear the focus; without this comparison a sprite could take it away
    // from another one.
    if (root && root->GetFocus() == this) root->SetFocus(nullptr, false);
    return S_OK;
}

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

HRESULT KLibUISprite::SetInputLock(bool lock) {
    if (lock) {
        m_requested.inputFlags |= kInputLocked;
    } else {
        m_requested.inputFlags &= ~kInputLocked;
    }
    return S_OK;
}

bool KLibUISprite::IsInputLocked() { return (m_requested.inputFlags & kInputLocked) != 0; }

HRESULT KLibUISprite::SetNavigation(const NavigationRecord* record) {
    if (!record) {
        m_navigationPtr = nullptr;
        return S_OK;
    }
    m_navigation = *record;
    // The pointer aims at the sprite's own copy, so the caller's record need not outlive the call.
    m_navigationPtr = &m_navigation;
    return S_OK;
}

const KLibUISprite::NavigationRecord* KLibUISprite::GetNavigation() { return m_navigationPtr; }

const char* KLibUISprite::GetTipText(std::int32_t level) {
    // With a tip level of 2, levels up to 2 are answered and 3 gets null.
    if (!m_hasTip || level > m_tipLevel) return nullptr;
    return m_tipText.c_str();
}

HRESULT KLibUISprite::SetTipText(const char* text) {
    if (!text) {
        m_tipText.clear();
        m_hasTip = false;
        return S_OK;
    }
    m_tipText = text;
    m_hasTip = true;
    return S_OK;
}

IUnknown* KLibUISprite::GetUserObject(std::int32_t level) {
    if (level > m_tipLevel) return nullptr;
    return m_userObject.Get();
}

HRESULT KLibUISprite::SetUserObject(IUnknown* object) {
    m_userObject.Reset();
    m_userObject.ResetCom(object);
    return S_OK;
}

HRESULT KLibUISprite::SetTipLevel(std::int32_t level) {
    m_tipLevel = level;
    return S_OK;
}

std::int32_t KLibUISprite::GetTipLevel() { return m_tipLevel; }

bool KLibUISprite::OnInput(std::uint32_t, IKMouse*, IKInput*) { return false; }

void KLibUISprite::OnFocusGained(bool) {}

void KLibUISprite::OnFocusLost(bool) {}

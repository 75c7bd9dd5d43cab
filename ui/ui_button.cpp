#include "ui/ui_button.h"

KLibUIButton::KLibUIButton(std::int32_t type, bool fireOnRelease) : m_type(type), m_fireOnRelease(fireOnRelease) {}

KLibUIButton::~KLibUIButton() = default;

void KLibUIButton::OnActivate() { KLibUISprite::OnActivate(); }

void KLibUIButton::KillThread() { KLibUISprite::KillThread(); }

bool KLibUIButton::OnInput(std::uint32_t, IKMouse*, IKInput*) { return false; }

HRESULT KLibUIButton::SetType(std::int32_t type, bool fireOnRelease) {
    m_type = type;
    m_fireOnRelease = fireOnRelease;
    return S_OK;
}

HRESULT KLibUIButton::GetType(std::int32_t* type, bool* fireOnRelease) {
    if (type) *type = m_type;
    if (fireOnRelease) *fireOnRelease = m_fireOnRelease;
    return S_OK;
}

void KLibUIButton::UpdateStateImage() {}
void KLibUIButton::OnFocusEnter() {}
void KLibUIButton::OnFocusLeave() {}
void KLibUIButton::OnPressStart(bool) {}
void KLibUIButton::OnPressState(bool, bool) {}
void KLibUIButton::OnDoubleClick() {}
void KLibUIButton::OnAction() {}

void KLibUIButton::Fire() {}

HRESULT KLibUIButton::SetOn(bool on) {
    m_on = on;
    return S_OK;
}

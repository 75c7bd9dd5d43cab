/*
 * Keeps one held sprite in step with the button's state flags and lets that sprite set the
 * button's size. Without a sprite, state updates return at once.
 */
#include "ui/basic_button.h"

#include <string>

#include "sprite/sprite_parts.h"

KLibBasicButton::KLibBasicButton(KLibSpriteParts* parts, std::int32_t type, bool fireOnRelease)
    : KLibUIButton(type, fireOnRelease) {
    if (parts) SetParts(parts);
}

KLibBasicButton::~KLibBasicButton() = default;

void KLibBasicButton::UpdateStateImage() {
    if (!m_parts) return;
    const std::uint32_t flags = StateFlags();
    std::string names = (flags & (kStateOn | kStatePressed)) ? "on" : "off";
    // Disabled hides the focus: a pressed, disabled button holding the focus shows "on|disable".
    if (flags & kStateDisabled) {
        names += "|disable";
    } else if (flags & kStateFocus) {
        names += "|focus";
    }
    m_parts->SetParts(names.c_str());
}

HRESULT KLibBasicButton::SetParts(KLibSpriteParts* parts) {
    // The old sprite leaves its parent before the pointer to it is dropped.
    if (m_parts) {
        if (m_parts->HasParent()) m_parts->Detach();
        m_parts.Reset();
    }
    if (!parts) return S_OK;
    m_parts.ResetCom(parts);
    m_parts->SetParts("off");
    AddChild(m_parts.Get(), 0);
    std::int32_t width = 0;
    std::int32_t height = 0;
    m_parts->GetSize(width, height);
    SetSize(width, height);
    return S_OK;
}

KLibSpriteParts* KLibBasicButton::GetParts() { return m_parts.Get(); }

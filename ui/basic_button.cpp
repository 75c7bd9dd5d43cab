#include "ui/basic_button.h"

#include "sprite/sprite_parts.h"

KLibBasicButton::KLibBasicButton(KLibSpriteParts* parts, std::int32_t type, bool fireOnRelease)
    : KLibUIButton(type, fireOnRelease) {
    if (parts) SetParts(parts);
}

KLibBasicButton::~KLibBasicButton() = default;

void KLibBasicButton::UpdateStateImage() {}

HRESULT KLibBasicButton::SetParts(KLibSpriteParts* parts) {
    m_parts.ResetCom(parts);
    return S_OK;
}

KLibSpriteParts* KLibBasicButton::GetParts() { return m_parts.Get(); }

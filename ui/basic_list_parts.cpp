/*
 * Shows an item's picture centred in its cell, at an opacity chosen from the state names.
 */
#include "ui/basic_list_parts.h"

BasicListDefaultParts::BasicListDefaultParts() {
    if (SUCCEEDED(CreateSpriteBg(m_sprite)) && m_sprite) AddChild(m_sprite.Get(), 0);
}

BasicListDefaultParts::~BasicListDefaultParts() = default;

HRESULT BasicListDefaultParts::SetPicture(IKBg* picture) {
    m_picture.ResetCom(picture);
    if (m_sprite) m_sprite->SetBg(picture);
    return 0;
}

void BasicListDefaultParts::Exec() {
    if (!m_sprite) return;
    const KLibSize& size = *GetSizePtr();
    const KLibSize& shown = *m_sprite->GetSizePtr();
    // A picture larger than the cell gets a negative offset and overlaps evenly: 60 pixels in 40
    // start at -10.
    m_sprite->SetPositionXYZ((size.width - shown.width) / 2, (size.height - shown.height) / 2, 0);
    std::uint8_t opacity = 0;
    // Confirm outranks select, so a focused item with both gets 255.
    if (HasPart("focus"))
        opacity = HasPart("confirm") ? 255 : HasPart("select") ? 240 : 180;
    else
        opacity = HasPart("confirm") ? 215 : HasPart("select") ? 200 : 140;
    m_sprite->SetOpacity(opacity);
}

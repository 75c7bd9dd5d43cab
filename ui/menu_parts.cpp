/*
 * Builds a choice button in one pass of the constructor: the text sprite gets its font and fit
 * mode, then its region, then its string, and only after that is it measured to widen the button
 * and hung below it.
 */
#include "ui/menu_parts.h"

#include "kernel/numeric.h"
#include "sprite/picture/bg_info.h"
#include "sprite/text/text_sprite.h"
#include "ui/default_font_desc.h"
#include "ui/font_sets.h"
#include "ui/picture_cells.h"

AVGMenuParts::AVGMenuParts(IKBg* picture, const char* text, bool jumped)
    : AVGZoomButton(picture, kTypeLatch, true) {
    CreateText(jumped);
    // A missing layer leaves the text at the button's origin without room,
    // so the whole text widens the button.
    KLibBgInfo(picture).GetLayerRect("%text", 0, &m_textRect);
    m_text->SetSize(PositiveSpan(m_textRect.left, m_textRect.right), PositiveSpan(m_textRect.top, m_textRect.bottom));
    m_text->SetPositionXYZ(m_textRect.left, m_textRect.top, 0);
    m_text->SetText(text ? text : "");
    WidenForText();
    AddChild(m_text.Get(), 0);
}

AVGMenuParts::~AVGMenuParts() = default;

KLibTextSprite* AVGMenuParts::GetTextSprite() { return m_text.Get(); }

void AVGMenuParts::CreateText(bool jumped) {
    m_text = ref_ptr<KLibTextSprite>::New();
    KLibTextFontDesc font;
    InitDefaultFontDesc(font);
    font.fontSet = jumped ? FontSet_Menu2 : FontSet_Menu;
    m_text->SetMargin(0, 0, 0, 0);
    // One line that grows as wide as the text.
    m_text->SetFitMode(true, false);
    m_text->SetFont(font);
    m_text->ResetAttrib();
}

void AVGMenuParts::WidenForText() {
    // The width read below is a result of this layout, so it runs after font, region and text are
    // set. With a region 300 wide and a text of 360 the button grows by 60; its height stays.
    m_text->Layout();
    const std::int32_t room = PositiveSpan(m_textRect.left, m_textRect.right);
    const std::int32_t laidOut = m_text->GetSizePtr()->width;
    if (laidOut <= room) return;
    const KLibSize size = *GetSizePtr();
    SetSize(AddClampedInt32(size.width, laidOut - room), size.height);
}

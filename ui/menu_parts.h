// One choice of the choice window: a zoom button with the choice text on it.
// The text is laid out on one line in the picture's "%text" region; a text
// wider than the region widens the button by the excess, so a long choice
// still fits on its button.
#pragma once

#include "image/bg.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "ui/zoom_button.h"

class KLibTextSprite;

class AVGMenuParts : public AVGZoomButton {
public:
    // A latching button fired on release, with the text in the choice font
    // set ("font_menu.txt"), or the second one ("font_menu2.txt") for a
    // choice whose jump target was reached before.
    AVGMenuParts(IKBg* picture, const char* text, bool jumped);
    ~AVGMenuParts() override;

    KLibTextSprite* GetTextSprite();
    // The picture's "%text" entry 0; empty at the origin without one.
    const KLibRect& GetTextRect() const { return m_textRect; }

private:
    void CreateText(bool jumped);
    void WidenForText();

    ref_ptr<KLibTextSprite> m_text;
    KLibRect m_textRect;
};

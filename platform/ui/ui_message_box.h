// The message box as a UI element: a caption bar with the caption, an icon
// mark, the text and the buttons ("OK" / "OK", "キャンセル" / "はい(&Y)",
// "いいえ(&N)" / "はい(&Y)", "いいえ(&N)", "キャンセル"), centred over the owner's
// client area and never larger than the window's drawable area.
//
// Keys: Enter presses the focused button (the default one at first), and so
// does Space; Tab, Shift+Tab and the arrow keys move the focus; Esc answers
// Cancel where the box has it and OK in an OK-only box (nothing in a Yes/No
// box); the mnemonic letters (Y, N) answer their button, with or without
// Alt. Mouse: a button answers when the left button is released over the
// button it went down on; clicks outside the box do nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/message_boxes/message_box.h"
#include "platform/ui/ui_element.h"
#include "platform/ui/ui_text.h"

namespace platform {

class MessageBoxElement final : public UiElement {
public:
    // Lays the box out for a window whose drawable area is width x height
    // with the menu strip on top.
    MessageBoxElement(const MessageBoxRequest& request, std::int32_t width, std::int32_t height,
                      std::int32_t stripHeight);

    // Where the box goes (window coordinates).
    const WindowRect& Placement() const { return m_placement; }
    // The answer once given.
    const std::optional<MessageBoxResult>& Answer() const { return m_answer; }
    void SetAnswer(MessageBoxResult answer);
    // The button with the focus, and each button's rectangle.
    MessageBoxResult FocusedButton() const { return m_buttons[m_focus].result; }
    std::vector<WindowRect> ButtonRects() const;
    // What a quit request answers: Cancel where there is one, else the default.
    MessageBoxResult QuitAnswer() const;

    void Draw(UiCanvas& canvas) override;
    bool OnKey(const UiKeyEvent& event) override;
    bool OnPointer(const UiPointerEvent& event) override;
    bool HitTest(WindowPoint) const override { return true; }

private:
    struct Button {
        MessageBoxResult result;
        UiTextBlock label;
        WindowRect rect;  // window coordinates
    };

    void Layout(std::int32_t width, std::int32_t height, std::int32_t stripHeight);
    void MoveFocus(int step);
    int ButtonAt(WindowPoint point) const;
    void DrawButton(UiCanvas& canvas, std::size_t index);

    MessageBoxRequest m_request;
    UiTextBlock m_caption;
    UiTextBlock m_text;
    std::vector<Button> m_buttons;
    std::size_t m_focus = 0;
    int m_pressed = -1;  // the button the left button went down on
    bool m_pressedInside = false;
    WindowRect m_placement;
    WindowRect m_iconRect;
    WindowRect m_textRect;
    std::optional<MessageBoxResult> m_answer;
};

}  // namespace platform

/*
 * Lays out, draws and runs a message box inside the UI overlay. Construction builds the buttons
 * and then places everything in window coordinates; drawing and hit tests both read those stored
 * rectangles. Keys and the left mouse button lead to one recorded answer, after which further
 * input is swallowed without effect. The box does not remove itself from its layer: it only holds
 * the answer.
 */
#include "platform/ui/ui_message_box.h"

#include <algorithm>
#include <string>

#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_theme.h"
#include "platform/window/window_rect.h"

namespace platform {
namespace {

using namespace ui_theme;

const char* LabelOf(MessageBoxResult button) {
    switch (button) {
    case MessageBoxResult::Ok: return "OK";
    case MessageBoxResult::Cancel: return "キャンセル";
    case MessageBoxResult::Yes: return "はい(&Y)";
    case MessageBoxResult::No: return "いいえ(&N)";
    }
    return "OK";
}

// An empty result makes Layout reserve no icon space and Draw skip the mark.
std::optional<UiMark> MarkOf(MessageBoxIcon icon) {
    switch (icon) {
    case MessageBoxIcon::Error: return UiMark::Error;
    case MessageBoxIcon::Question: return UiMark::Question;
    case MessageBoxIcon::Warning: return UiMark::Warning;
    case MessageBoxIcon::Information: return UiMark::Information;
    case MessageBoxIcon::None: break;
    }
    return std::nullopt;
}

// Where a block of the given size sits centred in the rectangle.
WindowPoint Centred(const WindowRect& rect, std::int32_t width, std::int32_t height) {
    // A block larger than the rectangle overhangs both sides equally: 100 wide in 80 starts 10 to
    // the left. DrawButton clips the overhang.
    return {rect.left + (rect.right - rect.left - width) / 2, rect.top + (rect.bottom - rect.top - height) / 2};
}

}  // namespace

MessageBoxElement::MessageBoxElement(const MessageBoxRequest& request, std::int32_t width, std::int32_t height,
                                     std::int32_t stripHeight)
    : m_request(request) {
    for (MessageBoxResult result : ButtonsOf(request.buttons)) {
        Button button{result, LayoutUiText(LabelOf(result), 0), {}};
        m_buttons.push_back(std::move(button));
        if (result == request.defaultButton) m_focus = m_buttons.size() - 1;
    }
    // Must follow the loop, since the box width depends on the number of buttons.
    Layout(width, height, stripHeight);
}

// Sets only the box's own placement, not the element's rectangle in the layer. Drawing is clipped
// to that rectangle and Invalidate covers just it, so the two have to agree.
void MessageBoxElement::Layout(std::int32_t width, std::int32_t height, std::int32_t stripHeight) {
    const bool hasIcon = MarkOf(m_request.icon).has_value();
    const std::int32_t iconSpace = hasIcon ? kIconSize + kBoxMargin : 0;
    const auto count = static_cast<std::int32_t>(m_buttons.size());
    const std::int32_t buttonsWidth = count * kButtonWidth + (count - 1) * kButtonGap;
    // In a narrow window the subtraction can reach zero or less, so the limit is held at 1 or
    // more.
    const std::int32_t textLimit = std::max(1, std::min(kBoxMaxTextWidth, width - 2 * kBoxMargin - iconSpace));

    m_caption = LayoutUiText(PlainUiText(m_request.caption), 0);
    m_text = LayoutUiText(PlainUiText(m_request.text), textLimit);

    const std::int32_t contentWidth = iconSpace + std::max(m_text.width, kBoxMinTextWidth);
    // The widest of content, button row and caption decides. Two margins are added to the result
    // below, so the caption term takes them off first and ends up as caption width plus two
    // indents.
    const std::int32_t innerWidth =
        std::max({contentWidth, buttonsWidth, m_caption.width + 2 * kCaptionTextIndent - 2 * kBoxMargin});
    const std::int32_t boxWidth = std::min(innerWidth + 2 * kBoxMargin, width);
    const std::int32_t contentHeight = std::max(m_text.height, hasIcon ? kIconSize : 0);
    // The three margins lie above the content, between content and buttons, and below the buttons.
    const std::int32_t boxHeight =
        std::min(kCaptionHeight + 3 * kBoxMargin + contentHeight + kButtonHeight, height);

    const std::int32_t clientHeight = std::max(0, height - stripHeight);
    const std::int32_t left = (width - boxWidth) / 2;
    std::int32_t top = stripHeight + (clientHeight - boxHeight) / 2;
    // Centred in the client area, but a box too tall for it moves up over the strip. With height
    // 480, strip 20 and box 470, centring gives 20 + (460 - 470) / 2 = 15, which is cut to 10 so
    // that the bottom edge stays in the window.
    top = std::max(0, std::min(top, height - boxHeight));
    m_placement = {left, top, left + boxWidth, top + boxHeight};

    const std::int32_t contentTop = top + kCaptionHeight + kBoxMargin;
    m_iconRect = hasIcon ? WindowRect{left + kBoxMargin, contentTop, left + kBoxMargin + kIconSize,
                                      contentTop + kIconSize}
                         : WindowRect{};
    // Text lower than the icon is centred beside it; taller text sets the content height itself
    // and gets offset 0.
    const std::int32_t textTop = contentTop + std::max(0, (contentHeight - m_text.height) / 2);
    const std::int32_t textLeft = left + kBoxMargin + iconSpace;
    m_textRect = {textLeft, textTop, textLeft + m_text.width, textTop + m_text.height};

    const std::int32_t buttonsTop = top + boxHeight - kBoxMargin - kButtonHeight;
    std::int32_t x = left + (boxWidth - buttonsWidth) / 2;
    for (Button& button : m_buttons) {
        button.rect = {x, buttonsTop, x + kButtonWidth, buttonsTop + kButtonHeight};
        x += kButtonWidth + kButtonGap;
    }
}

std::vector<WindowRect> MessageBoxElement::ButtonRects() const {
    std::vector<WindowRect> rects;
    for (const Button& button : m_buttons) rects.push_back(button.rect);
    return rects;
}

// Cancel if the box has it, otherwise the default button. Unlike Esc, this gives a result for a
// Yes/No box too.
MessageBoxResult MessageBoxElement::QuitAnswer() const {
    for (const Button& button : m_buttons)
        if (button.result == MessageBoxResult::Cancel) return button.result;
    return m_request.defaultButton;
}

// The first answer stands; later calls change nothing.
void MessageBoxElement::SetAnswer(MessageBoxResult answer) {
    if (!m_answer) m_answer = answer;
}

void MessageBoxElement::Draw(UiCanvas& canvas) {
    const WindowRect& box = m_placement;
    canvas.Fill(box, kBoxColour);
    const WindowRect bar{box.left, box.top, box.right, std::min(box.bottom, box.top + kCaptionHeight)};
    canvas.Fill(bar, kBarColour);
    UiCanvas captionCanvas = canvas.Narrowed({bar.left + 1, bar.top, bar.right - 1, bar.bottom});
    const WindowPoint captionAt{box.left + kCaptionTextIndent, box.top + (kCaptionHeight - m_caption.lineHeight) / 2};
    DrawUiText(captionCanvas, m_caption, captionAt, kTextColour);
    canvas.Frame(box, kBorderColour);
    if (const std::optional<UiMark> mark = MarkOf(m_request.icon)) canvas.Mark(m_iconRect, *mark);
    // The border is already drawn, so the text is kept one pixel inside it. Text running down into
    // the button row is covered by the buttons, which are filled last.
    const WindowRect textArea{box.left + 1, bar.bottom, box.right - 1, box.bottom - 1};
    UiCanvas textCanvas = canvas.Narrowed(IntersectRects(box, textArea));
    DrawUiText(textCanvas, m_text, {m_textRect.left, m_textRect.top}, kTextColour);
    for (std::size_t i = 0; i < m_buttons.size(); ++i) DrawButton(canvas, i);
}

void MessageBoxElement::DrawButton(UiCanvas& canvas, std::size_t index) {
    const Button& button = m_buttons[index];
    // A held button looks released while the pointer is off it.
    const bool pressed = m_pressed == static_cast<int>(index) && m_pressedInside;
    canvas.Fill(button.rect, pressed ? kButtonPressedColour : kButtonColour);
    if (index == m_focus)
        canvas.Frame(button.rect, kHighlightColour, kFocusFrameWidth);
    else
        canvas.Frame(button.rect, kButtonFrameColour);
    UiCanvas inside = canvas.Narrowed(button.rect);
    DrawUiText(inside, button.label, Centred(button.rect, button.label.width, button.label.height), kTextColour);
}

void MessageBoxElement::MoveFocus(int step) {
    const auto count = static_cast<int>(m_buttons.size());
    // Adding count keeps the remainder from going negative: with three buttons, stepping -1 from 0
    // gives (0 - 1 + 3) % 3 = 2. Needs at least one button.
    m_focus = static_cast<std::size_t>((static_cast<int>(m_focus) + step + count) % count);
    Invalidate();
}

bool MessageBoxElement::OnKey(const UiKeyEvent& event) {
    // Key releases are taken as well, but do nothing.
    if (!event.down || m_answer) return true;
    switch (event.virtualKey) {
    case 0x0D:  // Enter
    case 0x20:  // Space
        SetAnswer(m_buttons[m_focus].result);
        return true;
    case 0x09:  // Tab
        MoveFocus(event.shift ? -1 : 1);
        return true;
    case 0x25:  // Left
    case 0x26:  // Up
        MoveFocus(-1);
        return true;
    case 0x27:  // Right
    case 0x28:  // Down
        MoveFocus(1);
        return true;
    case 0x1B:  // Esc
        // Esc answers Cancel where there is such a button, or Ok when Ok is the only choice. A
        // Yes/No box ignores it.
        for (const Button& button : m_buttons)
            if (button.result == MessageBoxResult::Cancel) SetAnswer(button.result);
        if (m_request.buttons == MessageBoxButtons::Ok) SetAnswer(MessageBoxResult::Ok);
        return true;
    default:
        break;
    }
    for (const Button& button : m_buttons) {
        const char letter = button.label.mnemonic;
        // Turns a lower-case letter into its virtual-key code, which equals the capital's: 'y'
        // becomes 0x59. Zero means the label has no letter.
        if (letter && event.virtualKey == static_cast<std::uint8_t>(letter - 'a' + 'A')) {
            SetAnswer(button.result);
            break;
        }
    }
    return true;
}

int MessageBoxElement::ButtonAt(WindowPoint point) const {
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        if (RectContains(m_buttons[i].rect, point)) return static_cast<int>(i);
    return -1;
}

bool MessageBoxElement::OnPointer(const UiPointerEvent& event) {
    if (m_answer || event.button != 0) return true;
    switch (event.kind) {
    case UiPointerEvent::Kind::Down: {
        const int button = ButtonAt(event.at);
        if (button < 0) return true;
        m_pressed = button;
        m_pressedInside = true;
        // The focus follows the press and stays there even if the release lands elsewhere, so
        // Enter then picks this button.
        m_focus = static_cast<std::size_t>(button);
        Invalidate();
        return true;
    }
    case UiPointerEvent::Kind::Move: {
        if (m_pressed < 0) return true;
        const bool inside = ButtonAt(event.at) == m_pressed;
        // Redraws only when the pointer crosses the pressed button's edge, not on every move.
        if (inside != m_pressedInside) {
            m_pressedInside = inside;
            Invalidate();
        }
        return true;
    }
    case UiPointerEvent::Kind::Up: {
        // The press is cleared before the test, so it ends wherever the button is released. Only a
        // release over the same button answers; sliding off first cancels the click.
        const int pressed = m_pressed;
        m_pressed = -1;
        m_pressedInside = false;
        if (pressed >= 0) {
            Invalidate();
            if (ButtonAt(event.at) == pressed) SetAnswer(m_buttons[static_cast<std::size_t>(pressed)].result);
        }
        return true;
    }
    case UiPointerEvent::Kind::Wheel: return true;
    }
    return true;
}

}  // namespace platform

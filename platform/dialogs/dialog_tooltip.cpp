// Tooltip windows: tools by control window, the tip drawn in the owner's UI
// overlay below the pointer, wrapped at the maximum width.
#include <algorithm>
#include <cstring>

#include "platform/dialogs/dialog_internal.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_layer.h"
#include "platform/ui/ui_theme.h"
#include "platform/window/window_internal.h"

namespace platform::detail {
namespace {

// Above dialogs, below the modal box.
constexpr int kTooltipZOrder = 600;
constexpr std::int32_t kTipPadding = 4;
constexpr std::int32_t kTipBelowPointer = 20;
// What TTM_ENUMTOOLSA copies of a text at most, as Windows' tooltips do.
constexpr std::size_t kEnumTextRoom = 80;
constexpr std::uint32_t kTipColour = 0xFFFFFFE1;

class TipElement final : public UiElement {
public:
    explicit TipElement(UiTextBlock block) : m_block(std::move(block)) {}
    void Draw(UiCanvas& canvas) override {
        canvas.Fill(Rect(), kTipColour);
        canvas.Frame(Rect(), ui_theme::kBorderColour);
        DrawUiText(canvas, m_block, {Rect().left + kTipPadding, Rect().top + kTipPadding}, ui_theme::kTextColour);
    }
    // The tip is no pointer target at any point, so it does not come between the pointer and the
    // control it describes.
    bool HitTest(WindowPoint) const override { return false; }

private:
    UiTextBlock m_block;
};

}  // namespace

// The owner's layer shares the tip element, so it has to be taken out there before this object
// goes.
TooltipWindow::~TooltipWindow() { Hide(); }

// A tool's id is a control handle only with TTF_IDISHWND; tools without the flag are never found
// here. The first match wins.
const TooltipWindow::Tool* TooltipWindow::ToolOf(HWND control) const {
    for (const Tool& tool : m_tools)
        if ((tool.flags & TTF_IDISHWND) && reinterpret_cast<HWND>(tool.id) == control) return &tool;
    return nullptr;
}

const std::string& TooltipWindow::ShownText() const { return m_shownText; }

// Only the tool messages carry a TOOLINFOA in lParam. For TTM_SETMAXTIPWIDTH it is a plain number,
// so info must not be read before the message is known.
LRESULT TooltipWindow::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    auto* info = reinterpret_cast<TOOLINFOA*>(lParam);
    switch (message) {
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(m_tools.size());
    case TTM_ENUMTOOLSA: {
        if (!info || wParam >= m_tools.size()) return 0;
        const Tool& tool = m_tools[wParam];
        info->uFlags = tool.flags;
        info->hwnd = tool.window;
        info->uId = tool.id;
        if (info->lpszText) {
            // At most 79 bytes and the NUL are written, so a 200-byte text arrives cut; the
            // caller's buffer needs 80 bytes.
            const std::size_t length = std::min(tool.text.size(), kEnumTextRoom - 1);
            std::memcpy(info->lpszText, tool.text.data(), length);
            info->lpszText[length] = '\0';
        }
        return 1;
    }
    case TTM_ADDTOOLA: {
        if (!info || !IsWindow(info->hwnd)) return 0;
        // The text is copied, so the caller's string may go after the call; a null one becomes
        // empty, and Show gives such a tool no tip.
        Tool tool{info->uFlags, info->hwnd, info->uId, info->lpszText ? info->lpszText : ""};
        m_tools.push_back(std::move(tool));
        return 1;
    }
    case TTM_DELTOOLA: {
        if (!info) return 0;
        const auto end = std::remove_if(m_tools.begin(), m_tools.end(), [&](const Tool& tool) {
            return tool.window == info->hwnd && tool.id == info->uId;
        });
        // The shown tip goes when any tool matched, even if it belonged to another tool.
        if (end != m_tools.end()) Hide();
        m_tools.erase(end, m_tools.end());
        return 0;
    }
    case TTM_SETMAXTIPWIDTH: {
        // The answer is the former width, -1 before the first setting. Show lays text out with 0
        // for a width that is not positive.
        const std::int32_t former = m_maxWidth;
        m_maxWidth = static_cast<std::int32_t>(lParam);
        return former;
    }
    default: return 0;
    }
}

// Hiding first means one tip at most per tooltip window, and none left when the control has no
// tool or text.
void TooltipWindow::Show(HWND control, WindowPoint below) {
    Hide();
    const Tool* tool = ToolOf(control);
    if (!tool || tool->text.empty()) return;
    // The owner of a tooltip window is the dialog; the layer and the size limits come from the
    // window that owns the dialog.
    std::shared_ptr<DialogWindow> dialog = FindDialog(m_owner);
    std::shared_ptr<WindowState> state = dialog ? FindWindowState(dialog->Owner()) : nullptr;
    std::shared_ptr<UiLayer> layer = dialog ? UiLayerOf(dialog->Owner()) : nullptr;
    if (!state || !layer) return;
    const UiTextBlock block = LayoutUiText(PlainUiText(tool->text), m_maxWidth > 0 ? m_maxWidth : 0);
    const std::int32_t width = block.width + 2 * kTipPadding;
    const std::int32_t height = block.height + 2 * kTipPadding;
    // In a window 640 wide, a tip 200 wide asked for at 500 starts at 440. One wider than the
    // window starts at 0.
    std::int32_t left = std::max(0, std::min(below.x, state->width - width));
    std::int32_t top = below.y + kTipBelowPointer;
    // A tip that would pass the bottom goes above the point: with height 480, a tip 30 high and y
    // 450, 470 + 30 is too far, so the top becomes 420.
    if (top + height > state->height) top = std::max(0, below.y - height);
    auto element = std::make_shared<TipElement>(block);
    layer->Add(element, {left, top, left + width, top + height}, kTooltipZOrder, false);
    m_shown = element;
    m_shownText = tool->text;
}

void TooltipWindow::Hide() {
    if (!m_shown) return;
    if (UiLayer* layer = m_shown->Layer()) layer->Remove(m_shown.get());
    m_shown.reset();
    m_shownText.clear();
}

}  // namespace platform::detail

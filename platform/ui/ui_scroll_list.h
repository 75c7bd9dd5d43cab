// A scrolling list of one-line rows (CP932) on the platform's UI: a white
// box, the highlighted row in the highlight colour, a vertical scroll bar
// when not every row fits. The pointer highlights the row it is over, a
// click chooses a row, the wheel scrolls three rows a notch, the scroll
// bar's arrows, track and thumb scroll; Up, Down, Page Up, Page Down, Home
// and End move the highlight, Enter chooses it. As a pop-up (the drop-down
// frame of a list box) it is modal: Esc, F4, Alt+Up and a press outside it
// close it without a choice. As a list box inside a dialog it keeps a
// selection instead: a press selects the row under it, the keys move the
// selection, and Enter or a double click confirm it; its owner hears of
// every change and every confirmation. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ui_element.h"
#include "platform/ui/ui_text.h"

namespace platform {

class UiScrollList : public UiElement {
public:
    // index: the chosen row; called after a pop-up has closed.
    using ChooseHandler = std::function<void(int index)>;
    using CloseHandler = std::function<void()>;

    UiScrollList();

    // The height of a row in pixels (the face's line height and a margin).
    std::int32_t RowHeight() const;
    // The text size of the rows (0: the UI's own).
    void SetTextHeight(std::int32_t height) { m_textHeight = height; }
    // Pixels from the box's edge to the rows (the frame).
    static constexpr std::int32_t kInset = 1;
    static constexpr std::int32_t kScrollBarWidth = 17;

    void SetRows(std::vector<std::string> rows);
    const std::vector<std::string>& Rows() const { return m_rows; }
    // -1 for none; the highlight is scrolled into view.
    void SetHighlight(int index);
    int Highlight() const { return m_highlight; }
    int TopRow() const { return m_top; }
    void SetTopRow(int row);
    // How many rows the box shows at once (from its height).
    int VisibleRows() const;
    bool HasScrollBar() const { return static_cast<int>(m_rows.size()) > VisibleRows(); }

    void OnChoose(ChooseHandler handler) { m_onChoose = std::move(handler); }
    // Pop-up: keys that close and presses outside close the list (removing it
    // from its layer), then call the handler.
    void SetPopup(CloseHandler onClose) {
        m_popup = true;
        m_onClose = std::move(onClose);
    }
    // List box: the highlight is the selection; onSelect hears of every
    // change made by a key or the pointer (index), onConfirm of Enter and a
    // double click on a row. Keys it does not use are left to its owner.
    void SetListBox(ChooseHandler onSelect, ChooseHandler onConfirm) {
        m_listBox = true;
        m_onChoose = std::move(onSelect);
        m_onConfirm = std::move(onConfirm);
    }
    // Places a list drawn inside another element (not in a layer).
    void PlaceInside(const WindowRect& rect) { SetRectOutsideLayer(rect); }

    void Draw(UiCanvas& canvas) override;
    bool OnKey(const UiKeyEvent& event) override;
    bool OnPointer(const UiPointerEvent& event) override;

private:
    WindowRect RowArea() const;
    WindowRect ScrollBarArea() const;
    WindowRect ThumbArea() const;
    int RowAt(WindowPoint point) const;
    int MaxTop() const;
    void Choose(int index);
    // List box: selects the row and tells the owner when it changed.
    void Select(int index);
    bool ListBoxKey(const UiKeyEvent& event);
    bool ListBoxPointer(const UiPointerEvent& event);
    void Close();
    void ScrollBarPress(WindowPoint point);
    void DragThumb(std::int32_t y);

    std::int32_t m_textHeight = 0;
    std::vector<std::string> m_rows;
    std::vector<UiTextBlock> m_blocks;
    int m_highlight = -1;
    int m_top = 0;
    bool m_popup = false;
    bool m_listBox = false;
    bool m_draggingThumb = false;
    std::int32_t m_dragOffset = 0;
    bool m_pressedOnRows = false;
    ChooseHandler m_onChoose;
    CloseHandler m_onClose;
    ChooseHandler m_onConfirm;
};

}  // namespace platform

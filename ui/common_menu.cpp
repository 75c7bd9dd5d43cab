/*
 * Runs a vertical text menu with a framed window and a highlight that glides to the focused item.
 * Items collect in m_added; Layout copies them into m_built, renders their texts and creates the
 * frame and buttons, so later additions show only after another Layout. OnState then runs each
 * frame: it fades or idles, applies the enable flags, reads cancel and button states, and finally
 * moves or blinks the highlight. The value -1 stands for no item in the result, the focus and the
 * initial focus.
 */
#include "ui/common_menu.h"

#include <algorithm>
#include <cstring>

#include "device/input.h"
#include "device/mouse.h"
#include "image/bg_helpers.h"
#include "kernel/frame_activity.h"
#include "kernel/numeric.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/frame_image.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/font/take_reference.h"
#include "sprite/text/text_sprite.h"
#include "ui/bg_button.h"
#include "ui/common_window_support.h"
#include "ui/easing.h"

namespace {

constexpr std::int32_t kPictureFlags = 5;
constexpr std::int32_t kFrameKey = 0;
constexpr std::int32_t kHighlightKey = 1;
constexpr std::int32_t kItemKey = 2;
constexpr std::int32_t kTextCharHeight = 40;

// A rectangle of the picture's description; empty when it has none.
KLibRect LayerRect(IKBg* picture, const char* layer) {
    KLibRect rect;
    if (picture) KLibBgInfo(picture).GetLayerRect(layer, 0, &rect);
    return rect;
}

KLibRect PatternCell0(IKBg* picture) {
    KLibRect rect;
    if (picture) KLibBgInfo(picture).GetPatternRect(0, &rect);
    return rect;
}

std::int32_t Truncated(float value) { return TruncToInt32(value); }

bool PressedThisFrame(IKInput* keyboard, std::uint32_t action) {
    return keyboard && (keyboard->GetAction(action) & kActionPressed) != 0;
}

ref_ptr<IKBg> RealizeText(KLibTextSprite& text) {
    IKBg* picture = nullptr;
    if (FAILED(text.Realize(&picture))) return {};
    return TakeReference(picture);
}

}  // namespace

// A null text becomes an empty one, since a std::string must not be built from a null pointer.
AvgCommonMenu::Item::Item(std::int32_t id, const char* itemText, bool isEnabled)
    : text(itemText ? itemText : ""), identifier(id), enabled(isEnabled) {}

AvgCommonMenu::AvgCommonMenu() : m_fontSet(FontSet_Common), m_rubyFontSet(FontSet_Common) {
    SetKind(kKindCommonWindow);
    m_window = LoadBg("pic/parts/common/cmn_window.png", kPictureFlags);
    m_select = LoadBg("pic/parts/common/cmn_select.png", kPictureFlags);
    // The highlight is created once and outlives every Layout, which replaces just the frame and
    // the buttons. Creation can fail, so its users test m_highlight first.
    if (SUCCEEDED(CreateSpriteBg(m_highlight)) && m_highlight) AddChild(m_highlight.Get(), kHighlightKey);
}

AvgCommonMenu::~AvgCommonMenu() = default;

void AvgCommonMenu::OnActivate() {
    KLibScWindow::OnActivate();
    m_idleFrames = 0;
    Layout();
}

// Touches only the pending list; buttons already built stay on screen and keep working until the
// next Layout.
HRESULT AvgCommonMenu::ClearItems() {
    m_added.clear();
    return S_OK;
}

// An identifier of -1 would be taken for "no item" by Select, OnState and PlaceHighlight.
// Identifiers should also be unique: with a duplicate, FindItem reaches the last item added, while
// SetItemEnable changes the first.
HRESULT AvgCommonMenu::AddItem(std::int32_t identifier, const char* text) {
    m_added.emplace_back(identifier, text, true);
    return S_OK;
}

HRESULT AvgCommonMenu::SetItemEnable(std::int32_t identifier, bool enabled) {
    // Both lists are updated: the built item changes at the next ApplyItemEnables, and the pending
    // one carries the flag into the next Layout. An unknown identifier is ignored and still
    // returns S_OK.
    for (std::list<Item>* items : {&m_built, &m_added}) {
        const auto found = std::find_if(items->begin(), items->end(),
                                        [identifier](const Item& item) { return item.identifier == identifier; });
        if (found != items->end()) found->enabled = enabled;
    }
    return S_OK;
}

// The request is kept until StepIdle spends it, so it can be made before the buttons exist.
HRESULT AvgCommonMenu::SetInitialFocus(std::int32_t identifier) {
    m_initialFocus = identifier;
    return S_OK;
}

HRESULT AvgCommonMenu::Select(std::int32_t identifier) {
    // The button of the focused item is switched off before the chosen one is switched on, so
    // choosing the focused item again ends with it on. The result is stored even when no item has
    // the identifier.
    if (m_focusItem != -1) {
        if (Item* focused = FindItem(m_focusItem); focused && focused->button) focused->button->SetOn(false);
    }
    if (identifier != -1) {
        if (Item* chosen = FindItem(identifier); chosen && chosen->button) chosen->button->SetOn(true);
    }
    m_result = identifier;
    return S_OK;
}

std::int32_t AvgCommonMenu::GetResult() { return m_result; }

std::int32_t AvgCommonMenu::GetFocusItem() { return m_focusItem; }

bool AvgCommonMenu::IsCanceled() { return m_canceled; }

HRESULT AvgCommonMenu::SetFontSets(const GUID& first, const GUID& second) {
    m_fontSet = first;
    m_rubyFontSet = second;
    return S_OK;
}

// The pointer refers to an element of m_built and is valid only until the next Layout clears that
// list.
AvgCommonMenu::Item* AvgCommonMenu::FindItem(std::int32_t identifier) {
    const auto found = m_itemMap.find(identifier);
    return found == m_itemMap.end() ? nullptr : found->second;
}

HRESULT AvgCommonMenu::Layout() {
    // Old buttons are detached from the menu while m_built still holds them, and the map is
    // emptied before the items it points to are destroyed.
    for (Item& item : m_built) {
        if (item.button) item.button->Detach();
    }
    m_itemMap.clear();
    m_built.clear();
    std::int32_t contentWidth = 0;
    std::int32_t contentHeight = 0;
    for (const Item& added : m_added) {
        // m_built must keep its elements in place as it grows, as std::list does, because
        // m_itemMap stores their addresses.
        Item& item = m_built.emplace_back(added);
        item.button.Reset();
        item.normal.Reset();
        item.highlighted.Reset();
        RenderItem(item);
        std::int32_t width = 0;
        std::int32_t height = 0;
        PictureSize(item.normal.Get(), width, height);
        contentWidth = std::max(contentWidth, width);
        // A gap is counted after each item, the last included: three items 50 high need 150 plus
        // three gaps. PlaceButtons advances by the same amounts.
        contentHeight = AddClampedInt32(contentHeight, AddClampedInt32(height, kItemGap));
        m_itemMap[item.identifier] = &item;
    }
    std::int32_t selectWidth = 0;
    std::int32_t selectHeight = 0;
    PictureSize(m_select.Get(), selectWidth, selectHeight);
    contentWidth = std::max(contentWidth, selectWidth);
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    BuildFrame(contentWidth, contentHeight, dx, dy);
    PlaceButtons(contentWidth, dx, dy);
    return S_OK;
}

// One text sprite is realized twice, before and after the colour change, so both pictures share
// the same font, size and margins. Clear empties the sprite before the text is set again.
void AvgCommonMenu::RenderItem(Item& item) {
    auto text = ref_ptr<KLibTextSprite>::New();
    text->SetFont(CommonTextFont(kItemGap, m_fontSet, m_rubyFontSet));
    text->SetFitMode(true, true);
    text->SetFontSize(kTextCharHeight);
    text->SetMargin(5, 3, 5, 3);
    text->ResetAttrib();
    text->SetText(item.text.c_str());
    item.normal = RealizeText(*text);
    text->Clear();
    text->SetColor(kHighlightTextColor);
    text->SetText(item.text.c_str());
    item.highlighted = RealizeText(*text);
}

// The frame around the content: the window picture's borders added, rounded
// to whole tiles, raised to the picture's minimum. The extra size the
// minimum added comes back in dx and dy. Without a window picture there is
// no frame and the menu is the content's size.
void AvgCommonMenu::BuildFrame(std::int32_t contentWidth, std::int32_t contentHeight, std::int32_t& dx,
                               std::int32_t& dy) {
    if (m_frame) m_frame->Detach();
    m_frame.Reset();
    IKBg* window = m_window.Get();
    const KLibRect text = LayerRect(window, "%text");
    const KLibRect zoom = LayerRect(window, "%zoom");
    const KLibRect cell = window ? PatternCell0(window) : KLibRect{};
    // Cell size minus text area size is the space the borders take: a cell 64 wide with a text
    // area 40 wide adds 24 to the content. Without a window picture these rectangles are empty and
    // nothing is added.
    std::int32_t width = AddClampedInt32(contentWidth, RectWidth(cell) - RectWidth(text));
    std::int32_t height = AddClampedInt32(contentHeight, RectHeight(cell) - RectHeight(text));
    if (!window) {
        SetSize(width, height);
        return;
    }
    const bool tileFlag = RoundUpToTiles(window, width, height);
    std::int32_t pictureWidth = 0;
    std::int32_t pictureHeight = 0;
    PictureSize(window, pictureWidth, pictureHeight);
    // The zoom area is the part that may stretch, so the rest of the picture is the least size. A
    // picture 96 wide with a zoom area of 32 gives 64; a frame of 50 is raised to 64 and dx
    // becomes 14. Space added earlier by tile rounding is not part of dx.
    const std::int32_t minWidth = pictureWidth - RectWidth(zoom);
    const std::int32_t minHeight = pictureHeight - RectHeight(zoom);
    if (width < minWidth) {
        dx = minWidth - width;
        width = minWidth;
    }
    if (height < minHeight) {
        dy = minHeight - height;
        height = minHeight;
    }
    ref_ptr<IKBg> framePicture;
    CreateFrameBg(framePicture, window, &cell, width, height, zoom.left, zoom.top, pictureWidth - zoom.right,
                  pictureHeight - zoom.bottom, tileFlag, tileFlag);
    if (SUCCEEDED(CreateSpriteBg(m_frame)) && m_frame) {
        m_frame->SetBg(framePicture.Get());
        AddChild(m_frame.Get(), kFrameKey);
        SetSizeFrom(*m_frame->GetSizePtr());
    } else {
        SetSize(width, height);
    }
}

void AvgCommonMenu::PlaceButtons(std::int32_t contentWidth, std::int32_t dx, std::int32_t dy) {
    const KLibRect text = LayerRect(m_window.Get(), "%text");
    std::int32_t y = text.top;
    for (Item& item : m_built) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        PictureSize(item.normal.Get(), width, height);
        ref_ptr<IKBg> padded;
        // The normal picture is copied to the left edge of one as wide as the content. Because a
        // button takes its off picture's size, all rows then share one width whatever their text.
        // If the wider picture can't be created, the row keeps its own width.
        if (item.normal && SUCCEEDED(CreateBg(padded, contentWidth, height, true, false)) && padded) {
            padded->Blt(item.normal.Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0);
            item.normal = padded;
        }
        // With the other looks null, the highlighted picture also serves as on, on focus and on
        // disabled, and the normal one as off disabled.
        auto button = ref_ptr<AVGBgButton>::New(item.normal.Get(), nullptr, item.highlighted.Get(), nullptr, nullptr,
                                                nullptr, KLibUIButton::kTypeLatch, true);
        KLibJob::NavigationRecord navigation;
        navigation.left = navigation.right = navigation.up = navigation.down = KLibJob::kNavigateOwnDirection;
        navigation.flag = 0;
        button->SetNavigation(&navigation);
        AddChild(button.Get(), kItemKey);
        // Half of the extra size goes before the items, which centres them in a frame raised to
        // its minimum: a dx of 14 moves them 7 to the right.
        button->SetPositionXYZ(AddClampedInt32(text.left, dx / 2), AddClampedInt32(y, dy / 2), 0);
        item.button = button;
        y = AddClampedInt32(y, AddClampedInt32(height, kItemGap));
    }
}

// The order matters. StepState may unlock the input, so the lock for a made choice must come after
// it and after ScanItems, which finds the choice. BlinkHighlight comes last because it overrides
// the visibility set by PlaceHighlight.
void AvgCommonMenu::OnState(std::uint32_t elapsedMs) {
    StepState(elapsedMs);
    ApplyItemEnables();
    UpdateCanceled();
    ScanItems();
    if (m_result != -1) SetInputLock(true);
    PlaceHighlight();
    BlinkHighlight();
}

void AvgCommonMenu::StepState(std::uint32_t elapsedMs) {
    const std::string& state = GetState();
    // The easing takes a signed time, so very long times are capped before the conversion.
    const auto t = static_cast<std::int32_t>(std::min<std::uint32_t>(elapsedMs, INT32_MAX));
    if (state.empty()) {
        StepIdle();
        return;
    }
    SetInputLock(true);
    if (state == "open") {
        if (elapsedMs >= kOpenMs) {
            SetOpacity(255);
            m_idleFrames = 0;
            EndState();
        } else {
            SetOpacity(static_cast<std::uint8_t>(Truncated(EaseFloat(kEaseQuadraticOut, kOpenMs, t, 0, 255))));
        }
    } else if (state == "close") {
        if (elapsedMs >= kCloseHoldMs + kCloseFadeMs) {
            SetOpacity(0);
            EndState();
        } else if (elapsedMs >= kCloseHoldMs) {
            // Nothing changes during the hold; the fade then counts its time from the end of the
            // hold, so it starts at 255. A state other than open and close ends at once.
            SetOpacity(static_cast<std::uint8_t>(
                Truncated(EaseFloat(kEaseQuadraticOut, kCloseFadeMs, t - static_cast<std::int32_t>(kCloseHoldMs), 255, 0))));
        }
    } else {
        EndState();
    }
}

void AvgCommonMenu::StepIdle() {
    SetInputLock(false);
    // The count is 0 in the first idle frame, so focus is taken in the second. The request is then
    // dropped, even if no item matched, and later idle frames leave the focus alone.
    if (m_idleFrames == 1 && m_initialFocus != -1) {
        if (Item* item = FindItem(m_initialFocus); item && item->button) item->button->TakeFocus();
        m_initialFocus = -1;
    }
    ++m_idleFrames;
}

void AvgCommonMenu::ApplyItemEnables() {
    for (Item& item : m_built) {
        if (!item.button) continue;
        item.button->SetEnable(item.enabled);
        item.button->SetOpacity(item.enabled ? 255 : kDisabledOpacity);
    }
}

void AvgCommonMenu::UpdateCanceled() {
    // The flag is worked out anew each frame, so a cancel is visible to the owner only until the
    // next OnState.
    m_canceled = false;
    const ref_ptr<IKInput> keyboard = FindKeyboard();
    if (PressedThisFrame(keyboard.Get(), kActionEscape) || PressedThisFrame(keyboard.Get(), kActionRightButton)) {
        m_canceled = true;
        return;
    }
    if (!PressedThisFrame(keyboard.Get(), kActionLeftButton)) return;
    const ref_ptr<IKMouse> mouse = FindMouse();
    const KLibPoint* pointer = mouse ? mouse->GetPos() : nullptr;
    // A left click cancels only when the pointer position is known and lies outside the menu;
    // escape and the right button cancel anywhere.
    if (pointer && !HitTest(*pointer)) m_canceled = true;
}

void AvgCommonMenu::ScanItems() {
    for (Item& item : m_built) {
        if (!item.button) continue;
        if (item.button->IsOn()) {
            m_result = item.identifier;
            m_focusItem = item.identifier;
            // A chosen button can stay on for many frames. Restarting the timer in each of them
            // would hold its time near zero and the blink would never advance.
            if (m_decideTimer.GetState() != 1) m_decideTimer.Reset(0, 1);
            return;
        }
        // Only a change of focus starts a move; otherwise the glide would restart in every frame.
        if (item.button->HasFocus() && item.identifier != m_focusItem) {
            m_focusItem = item.identifier;
            MoveHighlightTo(item);
        }
    }
}

void AvgCommonMenu::MoveHighlightTo(const Item& item) {
    if (!m_highlight) return;
    const KLibRect text = LayerRect(m_select.Get(), "%text");
    std::int32_t buttonWidth = 0;
    std::int32_t buttonHeight = 0;
    item.button->GetSize(buttonWidth, buttonHeight);
    std::int32_t width = 0;
    std::int32_t height = 0;
    m_highlight->GetSize(width, height);
    if (width != buttonWidth || height != buttonHeight) FitHighlight(buttonWidth, buttonHeight);
    std::int32_t x = 0;
    std::int32_t y = 0;
    item.button->GetPositionXY(x, y);
    m_moveTarget[0] = static_cast<float>(x - text.left) + 1.0f;
    // Lines up the middle of the select picture's text area with the middle of the button. For a
    // button at y 100, 50 high, and a text area from 10 to 40, the target is 100 - 10 + 25 - 15 =
    // 100, and both middles lie at 125.
    m_moveTarget[1] = static_cast<float>(y - text.top + buttonHeight / 2 - RectHeight(text) / 2);
    // The first move starts at its own target, so the highlight appears there without gliding in.
    // Later moves start from the current position, so a change of focus in mid-glide causes no
    // jump.
    if (m_firstMove) {
        std::copy(std::begin(m_moveTarget), std::end(m_moveTarget), std::begin(m_moveStart));
    } else {
        const KLibVector3* position = m_highlight->GetPositionPtr();
        m_moveStart[0] = position->x;
        m_moveStart[1] = position->y;
        m_moveStart[2] = position->z;
    }
    m_firstMove = false;
    m_moveTimer.Reset(0, 1);
}

// The glow around a button: the select picture's borders added to the
// button's width, at least one pattern cell. Without a select picture the
// highlight shows nothing.
void AvgCommonMenu::FitHighlight(std::int32_t buttonWidth, std::int32_t buttonHeight) {
    IKBg* select = m_select.Get();
    if (!select) return;
    const KLibRect text = LayerRect(select, "%text");
    const KLibRect cell = PatternCell0(select);
    std::int32_t selectWidth = 0;
    std::int32_t selectHeight = 0;
    PictureSize(select, selectWidth, selectHeight);
    // Only the width grows by the borders: a picture 200 wide with text from 20 to 180 adds 40, so
    // a button of 300 gets 340. The height is just the larger of button and cell.
    const std::int32_t width = std::max(AddClampedInt32(buttonWidth, selectWidth - text.right + text.left), RectWidth(cell));
    const std::int32_t height = std::max(buttonHeight, RectHeight(cell));
    IKBg* frame = nullptr;
    if (SUCCEEDED(CreateZoomFrame(select, nullptr, width, height, &frame)) && frame) {
        m_highlight->SetBg(frame);
        frame->Release();
    }
    KLibBgInfo info(select);
    const char* option = info.GetLayerCount("focus") > 0 ? info.GetLayerOption("focus", 0) : nullptr;
    m_highlight->SetBltMode(option && std::strcmp(option, "add") == 0 ? 1 : 0);
}

void AvgCommonMenu::PlaceHighlight() {
    if (!m_highlight) return;
    // The focused identifier can outlast its item when Layout rebuilds the list, so it is looked
    // up again before the highlight is shown.
    if (m_focusItem == -1 || !FindItem(m_focusItem)) {
        m_highlight->SetVisible(false);
        return;
    }
    m_highlight->SetVisible(true);
    if (m_moveTimer.GetState() != 1) return;
    const auto t = static_cast<std::int32_t>(std::min<std::uint32_t>(m_moveTimer.GetTime(), INT32_MAX));
    const std::int32_t x = Truncated(EaseFloat(kEaseQuadraticOut, kGlideMs, t, m_moveStart[0], m_moveTarget[0]));
    const std::int32_t y = Truncated(EaseFloat(kEaseQuadraticOut, kGlideMs, t, m_moveStart[1], m_moveTarget[1]));
    m_highlight->SetPositionXYZ(x, y, 0);
    // The timer stops only after the position has been set, so the first frame past kGlideMs still
    // places the highlight.
    if (t > static_cast<std::int32_t>(kGlideMs)) m_moveTimer.Reset(0, 0);
}

void AvgCommonMenu::BlinkHighlight() {
    if (!m_highlight || m_decideTimer.GetState() == 0) return;
    const std::uint32_t t = m_decideTimer.GetTime();
    // Even phases hide the highlight and odd ones show it, so the blink starts hidden. If kBlinkMs
    // were 50, a time of 120 would be in phase 2, hidden, with 30 left until the next change.
    m_highlight->SetVisible((t / kBlinkMs) % 2 == 1);
    m_highlight->SetMatrix(nullptr);
    // The next blink comes on time however long the frames between wait.
    frame_activity::NoteDueIn(kBlinkMs - t % kBlinkMs);
}

KLibSpriteBg* AvgCommonMenu::GetFrameSprite() const { return m_frame.Get(); }

KLibSpriteBg* AvgCommonMenu::GetHighlightSprite() const { return m_highlight.Get(); }

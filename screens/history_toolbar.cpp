/*
 * Builds a row of named picture buttons from the layers of a background and runs them once per
 * frame. Exec is the hub: it first settles the Tab focus, then turns presses into names in a queue
 * that PopEvent drains, and last pushes visibility and opacity to the child sprites. Calls such as
 * SetVisible and LockButtons therefore reach the screen only at the following Exec. Until Show has
 * been called, nothing is drawn, no press is collected and no button accepts the Tab focus.
 */
#include "screens/history_toolbar.h"

#include "kernel/frame_activity.h"
#include "kernel/rect.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"

namespace {
constexpr std::int32_t kStateShown = 0;
constexpr std::int32_t kStateNotShown = 1;
constexpr std::int32_t kLookOnFocus = 3;
constexpr std::uint32_t kHighlightMs = 100;

// The two buttons the screen keeps usable while its page list is shown.
bool IsNeverLocked(const std::string& name) { return name == "mode" || name == "close"; }
}  // namespace

// --- The button ---

AvgHistoryToolbarButton::AvgHistoryToolbarButton(IKBg* picture, const std::string& name)
    : AVGPtButton(picture, name.c_str(), 0, true), m_name(name) {
    m_highlight.Reset(0, 0);
}

std::int32_t AvgHistoryToolbarButton::GetStateIndex(std::uint32_t flags) {
    const std::int32_t own = AVGPtButton::GetStateIndex(flags);
    // A look of the picture button's own hides the highlight and skips its clock, so an expired
    // highlight is noticed only at the next call where the own state is 0.
    if (own != 0) return own;
    if (m_highlight.GetState() != 1) return 0;
    // The highlight goes once its time is up and shows one frame more: a
    // frame at each, however long the frames between may wait.
    const std::uint32_t elapsed = m_highlight.GetTime();
    // At 40 ms a frame is asked for in 61 ms, at 100 ms in 1 ms. At 101 ms the counter is reset
    // and a frame is due at once, while this call still returns the lit look; that next frame
    // draws the button unlit.
    if (elapsed > kHighlightMs) {
        m_highlight.Reset(0, 0);
        frame_activity::NoteDueIn(0);
    } else {
        frame_activity::NoteDueIn(kHighlightMs - elapsed + 1);
    }
    return kLookOnFocus;
}

void AvgHistoryToolbarButton::StartHighlight() { m_highlight.Reset(0, 1); }

bool AvgHistoryToolbarButton::TakeKeyFocus() {
    // The root job hands the keyboard to a focused sprite with a navigation
    // record; one whose every way leads nowhere leaves the arrows to paging.
    NavigationRecord stay;
    // The record is set before the focus is asked for, and taken back if HasFocus shows the
    // request failed, so an unfocused button is not left with one.
    stay.left = stay.right = stay.up = stay.down = kNavigateNone;
    stay.flag = 0;
    SetNavigation(&stay);
    TakeFocus();
    if (HasFocus()) return true;
    SetNavigation(nullptr);
    return false;
}

void AvgHistoryToolbarButton::DropKeyFocus() { SetNavigation(nullptr); }

// --- The toolbar ---

AvgHistoryToolbar::AvgHistoryToolbar(IKBg* background, IKBg* buttonPicture) {
    KLibBgInfo info(background);
    m_background = ref_ptr<KLibSpriteBg>::New();
    m_background->SetBg(background);
    AddChild(m_background.Get(), 0);
    const std::int32_t count = info.GetLayerCount("%btn");
    m_buttons.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // A layer without option text yields a button with an empty name.
        const char* option = info.GetLayerOption("%btn", i);
        ref_ptr<AvgHistoryToolbarButton> button =
            ref_ptr<AvgHistoryToolbarButton>::New(buttonPicture, option ? std::string(option) : std::string());
        m_buttons[static_cast<std::size_t>(i)] = button;
        AddChild(button.Get(), 0);
        KLibRect rect{};
        info.GetLayerRect("%btn", i, &rect);
        button->SetPositionXYZ(rect.left, rect.top, 0);
    }
    m_state.Reset(0, kStateNotShown);
}

AvgHistoryToolbar::~AvgHistoryToolbar() {
    m_keyFocus.Reset();
    m_events.clear();
    m_buttons.clear();
    m_background.Reset();
}

void AvgHistoryToolbar::Show() {
    // Show also sets the requested visibility, so an earlier SetVisible(false) does not survive
    // it.
    m_state.Reset(0, kStateShown);
    SetVisible(true);
}

void AvgHistoryToolbar::SetVisible(bool visible) { m_requestedVisible = visible; }

AvgHistoryToolbarButton* AvgHistoryToolbar::FindButton(const std::string& name) const {
    for (const ref_ptr<AvgHistoryToolbarButton>& button : m_buttons)
        if (button && button->GetName() == name) return button.Get();
    // Null lets the callers ignore a name that this background has no button for.
    return nullptr;
}

void AvgHistoryToolbar::SetButtonEnable(const std::string& name, bool enable) {
    if (AvgHistoryToolbarButton* button = FindButton(name)) button->SetEnable(enable);
}

void AvgHistoryToolbar::LockButtons(bool lock) {
    // Input stops at once, but the dimming waits for Exec, which also takes the Tab focus off a
    // button locked here.
    for (const ref_ptr<AvgHistoryToolbarButton>& button : m_buttons)
        if (button && !IsNeverLocked(button->GetName())) button->SetInputLock(lock);
}

void AvgHistoryToolbar::FlashButton(const std::string& name) {
    if (AvgHistoryToolbarButton* button = FindButton(name)) button->StartHighlight();
}

bool AvgHistoryToolbar::TakesKeyFocus(AvgHistoryToolbarButton& button) const {
    return m_state.GetState() == kStateShown && m_requestedVisible && button.IsEnable() && !button.IsInputLocked();
}

void AvgHistoryToolbar::MoveKeyFocus(bool backward) {
    const auto count = static_cast<std::int32_t>(m_buttons.size());
    // Without a focused button the walk starts just outside the row: with 5 buttons, forward goes
    // from -1 to 0 and backward from 5 to 4.
    std::int32_t from = backward ? count : -1;
    for (std::int32_t i = 0; i < count; ++i)
        if (m_buttons[static_cast<std::size_t>(i)] && m_buttons[static_cast<std::size_t>(i)]->HasFocus()) from = i;
    for (std::int32_t n = 1; n <= count; ++n) {
        // The remainder of a negative number is negative in C++, hence the second step: backward
        // from 0 among 5 gives -1, then 4. The last n comes back to the focused button itself.
        const std::int32_t i = ((from + (backward ? -n : n)) % count + count) % count;
        const ref_ptr<AvgHistoryToolbarButton>& button = m_buttons[static_cast<std::size_t>(i)];
        if (!button || !TakesKeyFocus(*button) || !button->TakeKeyFocus()) continue;
        // The old button gives up its navigation record only after another has taken the focus, so
        // a walk that finds no taker changes nothing. The comparison spares the record just set
        // when the walk ends where it began.
        if (m_keyFocus && m_keyFocus != button) m_keyFocus->DropKeyFocus();
        m_keyFocus = button;
        return;
    }
}

void AvgHistoryToolbar::FollowKeyFocus() {
    if (!m_keyFocus) return;
    if (m_keyFocus->HasFocus()) {
        if (TakesKeyFocus(*m_keyFocus)) return;
        // Disabled, locked or hidden since: Return must not press it.
        m_keyFocus->ReleaseFocus();
    }
    // Reached both when the focus moved away by itself and when it was released above; either way
    // the record must go with it.
    m_keyFocus->DropKeyFocus();
    m_keyFocus.Reset();
}

std::string AvgHistoryToolbar::PopEvent() {
    if (m_events.empty()) return std::string();
    std::string name = std::move(m_events.front());
    m_events.pop_front();
    return name;
}

void AvgHistoryToolbar::CollectClicks() {
    for (const ref_ptr<AvgHistoryToolbarButton>& button : m_buttons) {
        if (!button || !button->IsOn()) continue;
        m_events.push_back(button->GetName());
        // Clearing the switch makes one press give one event; otherwise the name would be queued
        // again every frame.
        button->SetOn(false);
    }
}

void AvgHistoryToolbar::Exec() {
    FollowKeyFocus();
    const std::uint8_t opacity = 255;
    bool visible = false;
    if (m_state.GetState() == kStateShown) {
        visible = m_requestedVisible;
        // Depends on the state alone, so presses are also gathered while SetVisible(false) is in
        // force.
        CollectClicks();
    }
    if (m_background) {
        m_background->SetVisible(visible);
        m_background->SetOpacity(opacity);
    }
    for (const ref_ptr<AvgHistoryToolbarButton>& button : m_buttons) {
        if (!button) continue;
        button->SetVisible(visible);
        // A locked button gets 255 / 2 = 127.
        button->SetOpacity(button->IsInputLocked() ? opacity / 2 : opacity);
    }
}

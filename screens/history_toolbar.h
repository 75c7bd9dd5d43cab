// The history screen's toolbar: picture buttons over a background picture.
// Every "%btn" layer of the background makes one button at the layer's
// corner, named by the layer's option text; the toolbar gives the names no
// meaning. Clicks become the buttons' names in a queue the screen job takes
// from; the job enables, locks and lights buttons by name.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite.h"
#include "ui/pt_button.h"

struct IKBg;

// A toolbar button: a picture button with a name and a short highlight that
// shows its "on focus" look when a key starts the button's action. While
// Tab has given it the focus it hears the keyboard, so Return presses it; the
// arrow keys keep paging and never move that focus.
class AvgHistoryToolbarButton : public AVGPtButton {
public:
    // The button's look is the "%parts" entry of the picture named like it.
    AvgHistoryToolbarButton(IKBg* picture, const std::string& name);

    // The picture button's own look while it has one of its own; else the
    // highlight's "on focus" for 100 ms and one frame more, then "off".
    std::int32_t GetStateIndex(std::uint32_t flags) override;
    void StartHighlight();
    bool IsHighlighting() const { return m_highlight.GetState() == 1; }
    std::string GetName() const { return m_name; }
    // Takes the focus and the keyboard with it; false when the button cannot
    // take the focus now.
    bool TakeKeyFocus();
    // Hears the keyboard no more (the focus went elsewhere).
    void DropKeyFocus();

private:
    KLibTimeCounter m_highlight;
    std::string m_name;
};

class AvgHistoryToolbar : public KLibSprite {
public:
    // Both pictures are borrowed: the background with its "%btn" layers, and
    // the buttons' picture with their "%parts" entries.
    AvgHistoryToolbar(IKBg* background, IKBg* buttonPicture);
    ~AvgHistoryToolbar() override;

    // From the next frame on the background and the buttons are shown and
    // clicks are collected.
    void Show();
    // Only remembers what the background and the buttons show from the next
    // frame on; the toolbar's own sprite stays visible.
    void SetVisible(bool visible) override;
    bool GetRequestedVisibility() const { return m_requestedVisible; }

    // The first button of that name, in layer order.
    void SetButtonEnable(const std::string& name, bool enable);
    // Every button but "mode" and "close": locked buttons take no input and
    // are drawn at half opacity.
    void LockButtons(bool lock);
    void FlashButton(const std::string& name);
    // The keyboard focus to the next button that takes input, in layer
    // order (the one before with `backward`), round from the last to the
    // first; nothing when none can take it.
    void MoveKeyFocus(bool backward);
    // The oldest clicked name, removed; "" when none.
    std::string PopEvent();

    void Exec() override;

    const std::vector<ref_ptr<AvgHistoryToolbarButton>>& GetButtons() const { return m_buttons; }
    KLibSpriteBg* GetBackground() const { return m_background.Get(); }

private:
    AvgHistoryToolbarButton* FindButton(const std::string& name) const;
    bool TakesKeyFocus(AvgHistoryToolbarButton& button) const;
    // Forgets the button Tab focused once the focus has gone elsewhere, and
    // takes the focus from it once it can no longer be pressed.
    void FollowKeyFocus();
    void CollectClicks();

    bool m_requestedVisible = false;
    ref_ptr<KLibSpriteBg> m_background;
    std::vector<ref_ptr<AvgHistoryToolbarButton>> m_buttons;
    std::deque<std::string> m_events;
    ref_ptr<AvgHistoryToolbarButton> m_keyFocus;
    // State 1 until Show, 0 from then on.
    KLibTimeCounter m_state;
};

// The game's message box: a framed window showing one marked-up text,
// optionally with an "ok" button, fading in and out with the speed of the
// "view/screen_effect" setting. ShowMessageAndWait shows one modally;
// AvgScopedMsgBox keeps one without button open (a busy box) for as long as
// it lives, optionally over a darkened screen.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/guid.h"
#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "ui/sc_window.h"

class AVGPtButton;
class KLibSpriteBg;
class KLibSpriteBox;
class KLibTextSprite;

class AvgCommonMsgBox : public KLibScWindow {
public:
    // The kind bits added to the script window's.
    static constexpr std::uint32_t kKindCommonWindowBits = 0x6000;
    static constexpr std::int32_t kTypeText = 0;
    static constexpr std::int32_t kTypeOkButton = 1;
    static constexpr float kOpenMs = 300.0f;
    static constexpr float kCloseMs = 200.0f;
    // The widest text before it wraps, as a share of the screen's width.
    static constexpr float kWidthLimitShare = 0.8f;

    AvgCommonMsgBox();
    ~AvgCommonMsgBox() override;

    void OnState(std::uint32_t elapsedMs) override;

    // Builds the text sprite (markup allowed; null: empty) and hangs it. 0.
    HRESULT SetText(const char* text);
    // 0 text only, 1 with the "ok" button; another value lays out like 0.
    // Then Layout. 0.
    HRESULT SetType(std::int32_t type);
    // Milliseconds after the opening fade; 0 none. 0.
    HRESULT SetTimeLimit(std::int32_t milliseconds);
    // The font sets of the next SetText. 0.
    HRESULT SetFontSets(const GUID& first, const GUID& second);
    // Centres the box on the logical screen, moved by (dx, dy).
    void CenterOnScreen(std::int32_t dx, std::int32_t dy);
    // Builds the frame around the text and places text and button. Without
    // its window picture the box is the text alone.
    void Layout();
    // The time limit passed since the opening fade, else the "ok" button
    // (type 1 with a button; it has the focus once the box has opened, so
    // Return presses it) or the cancel action, else any key or button
    // pressed this frame.
    bool IsDone();

    KLibSpriteBg* GetFrameSprite() const;
    KLibTextSprite* GetTextSprite() const;
    AVGPtButton* GetOkButton() const;

private:
    ref_ptr<KLibSpriteBg> m_frame;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    ref_ptr<KLibTextSprite> m_text;
    std::int32_t m_type = kTypeText;
    ref_ptr<AVGPtButton> m_button;
    std::int32_t m_timeLimit = 0;
    // The opening has ended and the button has not yet taken the focus.
    bool m_focusPending = false;
    KLibTimeCounter m_limitTimer;
    GUID m_fontSet;
    GUID m_rubyFontSet;
};

// Shows a box under the root job with the key, 40 pixels above the screen's
// centre, and waits (running the scenario player's pending named request on
// every pass) until it is done, then closes it.
void ShowMessageAndWait(const char* text, std::int32_t type, std::int32_t timeLimitMs, std::int32_t key);

// A busy box: opened by the constructor, closed by Close or the destructor.
class AvgScopedMsgBox : public KLibObject {
public:
    static constexpr std::uint32_t kBackdropColor = 0x80000000u;  // black at alpha 128
    static constexpr float kBackdropInMs = 200.0f;
    static constexpr float kBackdropOutMs = 150.0f;

    // Fades the backdrop in when dim is set, then opens the box; returns
    // with it shown.
    AvgScopedMsgBox(const std::string& text, bool dim, std::int32_t key);
    // Without an earlier Close the backdrop and the box leave the tree at
    // once, without running frames: a frame may throw the quit exception,
    // which must never leave a destructor.
    ~AvgScopedMsgBox() override;
    AvgScopedMsgBox(const AvgScopedMsgBox&) = delete;
    AvgScopedMsgBox& operator=(const AvgScopedMsgBox&) = delete;

    // Fades the backdrop out, then closes the box, running frames; a second
    // call does nothing.
    void Close();

    AvgCommonMsgBox* GetBox() const;
    KLibSpriteBox* GetBackdrop() const;

private:
    ref_ptr<AvgCommonMsgBox> m_box;
    ref_ptr<KLibSpriteBox> m_backdrop;
};

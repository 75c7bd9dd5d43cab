// The game's confirmation window: a question drawn into a frame picture and
// two picture buttons, "yes" and "no". AskYesNo asks one question modally:
// the buttons, Return on the focused one, Y, N or the cancel action answer
// it. The fades are fixed: 300 ms in, and out after a 200 ms hold over
// 400 ms.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/guid.h"
#include "kernel/ref_ptr.h"
#include "ui/sc_window.h"

class KLibSpriteBg;
class KLibUIButton;

class AvgCommonYesNo : public KLibScWindow {
public:
    static constexpr std::uint32_t kKindCommonWindow = 0x7001;
    static constexpr std::int32_t kOpenMs = 300;
    static constexpr std::int32_t kCloseHoldMs = 200;
    static constexpr std::int32_t kCloseFadeMs = 400;
    // Keyboard actions of the Y and N keys.
    static constexpr std::uint32_t kActionYes = 89;
    static constexpr std::uint32_t kActionNo = 78;

    AvgCommonYesNo();
    ~AvgCommonYesNo() override;

    // Joining an active tree lays the window out.
    void OnActivate() override;
    void OnState(std::uint32_t elapsedMs) override;

    HRESULT SetText(const char* text);
    const std::string& GetText() const { return m_text; }
    // 1 the yes button, 0 the no button, -1 none. 0.
    HRESULT SetInitialFocus(std::int32_t value);
    // 1 while the yes button holds the focus, 0 the no button, -1 neither.
    std::int32_t GetFocusAnswer() const { return m_focusAnswer; }
    // 1 yes, 0 no, -1 not answered.
    std::int32_t GetResult() const { return m_result; }
    // Switches yes to the value and no to its opposite; without buttons the
    // answer is taken at once.
    void Select(bool yes);
    void ClearSelection();
    HRESULT SetFontSets(const GUID& first, const GUID& second);

    KLibSpriteBg* GetFrameSprite() const;
    KLibUIButton* GetYesButton() const;
    KLibUIButton* GetNoButton() const;

private:
    void Layout();
    void StepState(std::int32_t t);
    void UpdateAnswer();

    std::int32_t m_initialFocus = -1;
    std::int32_t m_focusAnswer = -1;
    std::int32_t m_result = -1;
    ref_ptr<KLibSpriteBg> m_frame;
    ref_ptr<KLibUIButton> m_yes;
    ref_ptr<KLibUIButton> m_no;
    std::string m_text;
    GUID m_fontSet;
    GUID m_rubyFontSet;
};

// Asks the question under the root job with the key, at the position
// (x, y) when given, else centred on the screen; true for yes.
bool AskYesNo(const char* question, std::int32_t initialFocus, std::int32_t key, const std::int32_t* position);

/*
 * Shows a question with a yes and a no button and runs frames until one is chosen. AskYesNo
 * creates the window, hangs it under the root job and drives it through "open", the wait and
 * "close"; activation runs Layout, which builds the picture and the buttons. Keyboard actions go
 * through Select, which switches the buttons, and UpdateAnswer turns a switched button into
 * m_result, so mouse and keyboard meet in one place. A result of -1 means no answer yet.
 */
#include "ui/common_yes_no.h"

#include <algorithm>

#include "device/input.h"
#include "image/bg_helpers.h"
#include "kernel/logical_screen.h"
#include "kernel/numeric.h"
#include "kernel/root_job.h"
#include "sprite/font/take_reference.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/frame_image.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_sprite.h"
#include "ui/common_window_support.h"
#include "ui/easing.h"
#include "ui/pt_button.h"

namespace {

constexpr std::int32_t kYesNoPictureFlags = 5;
constexpr std::int32_t kYesNoFrameKey = 0;
constexpr std::int32_t kButtonKey = 1;
constexpr std::int32_t kYesNoTextLineGap = 14;
constexpr std::int32_t kYesNoTextCharHeight = 40;

KLibRect YesNoLayerRect(IKBg* picture, const char* layer) {
    KLibRect rect;
    if (picture) KLibBgInfo(picture).GetLayerRect(layer, 0, &rect);
    return rect;
}

ref_ptr<IKBg> RenderQuestion(const std::string& text, const GUID& fontSet, const GUID& rubyFontSet) {
    auto sprite = ref_ptr<KLibTextSprite>::New();
    sprite->SetFont(CommonTextFont(kYesNoTextLineGap, fontSet, rubyFontSet));
    sprite->SetMargin(5, 5, 5, 5);
    sprite->SetFitMode(true, true);
    sprite->SetFontSize(kYesNoTextCharHeight);
    sprite->SetText(text.c_str());
    IKBg* picture = nullptr;
    if (FAILED(sprite->Realize(&picture))) return {};
    return TakeReference(picture);
}

ref_ptr<KLibUIButton> NewAnswerButton(IKBg* buttons, const char* part) {
    if (!buttons) return {};
    return ref_ptr<AVGPtButton>::New(buttons, part, KLibUIButton::kTypeLatch, true);
}

void Uncouple(ref_ptr<KLibUIButton>& button) {
    if (button) button->Detach();
    button.Reset();
}

void WaitWhileBusy(KLibScWindow& window) {
    while (window.IsBusy() && RunModalFrame()) {
    }
}

}  // namespace

AvgCommonYesNo::AvgCommonYesNo() : m_fontSet(FontSet_Common), m_rubyFontSet(FontSet_Common) {
    SetKind(kKindCommonWindow);
}

AvgCommonYesNo::~AvgCommonYesNo() = default;

// Stores the text without drawing it; the next Layout, which activation runs, renders it. The same
// holds for the font sets.
HRESULT AvgCommonYesNo::SetText(const char* text) {
    m_text = text ? text : "";
    return S_OK;
}

HRESULT AvgCommonYesNo::SetInitialFocus(std::int32_t value) {
    m_initialFocus = value;
    return S_OK;
}

HRESULT AvgCommonYesNo::SetFontSets(const GUID& first, const GUID& second) {
    m_fontSet = first;
    m_rubyFontSet = second;
    return S_OK;
}

void AvgCommonYesNo::Select(bool yes) {
    // Without both buttons UpdateAnswer has no pair to read, so the answer is stored directly, and
    // the first one stands.
    if (!m_yes || !m_no) {
        if (m_result == -1) m_result = yes ? 1 : 0;
        return;
    }
    // Both are set, because UpdateAnswer takes no when both are on. The result itself follows in
    // the next OnState.
    m_yes->SetOn(yes);
    m_no->SetOn(!yes);
}

void AvgCommonYesNo::ClearSelection() {
    if (m_yes) m_yes->SetOn(false);
    if (m_no) m_no->SetOn(false);
}

void AvgCommonYesNo::OnActivate() {
    KLibScWindow::OnActivate();
    Layout();
}

// The frame is the window picture rebuilt around the question, which is
// drawn into it; without the window picture it is the question alone.
void AvgCommonYesNo::Layout() {
    const ref_ptr<IKBg> window = LoadBg("pic/parts/common/cmn_window_yesno.png", kYesNoPictureFlags);
    const ref_ptr<IKBg> question = RenderQuestion(m_text, m_fontSet, m_rubyFontSet);
    const KLibRect text = YesNoLayerRect(window.Get(), "%text");
    const KLibRect zoom = YesNoLayerRect(window.Get(), "%zoom");
    std::int32_t pictureWidth = 0;
    std::int32_t pictureHeight = 0;
    PictureSize(window.Get(), pictureWidth, pictureHeight);
    std::int32_t textWidth = 0;
    std::int32_t textHeight = 0;
    PictureSize(question.Get(), textWidth, textHeight);
    // The picture less its text area is the border. With a picture 600 wide and a "%text" area of
    // 500, a question of 450 gives 550 and is raised to 600, while one of 700 gives 800. The
    // height has no such lower bound here.
    std::int32_t width = std::max(pictureWidth, AddClampedInt32(textWidth, pictureWidth - RectWidth(text)));
    std::int32_t height = AddClampedInt32(textHeight, pictureHeight - RectHeight(text));
    ref_ptr<IKBg> framePicture;
    if (window) {
        const bool tileFlag = RoundUpToTiles(window.Get(), width, height);
        CreateFrameBg(framePicture, window.Get(), nullptr, width, height, zoom.left, zoom.top,
                      pictureWidth - zoom.right, pictureHeight - zoom.bottom, tileFlag, tileFlag);
        if (framePicture && question)
            framePicture->Blt(question.Get(), text.left, text.top, 255, nullptr, nullptr, nullptr, 0);
    } else {
        framePicture = question;
    }
    // Layout runs again on each activation, so the previous frame must leave the tree before a new
    // one is hung.
    if (m_frame) m_frame->Detach();
    m_frame.Reset();
    if (SUCCEEDED(CreateSpriteBg(m_frame)) && m_frame) {
        m_frame->SetBg(framePicture.Get());
        AddChild(m_frame.Get(), kYesNoFrameKey);
        SetSizeFrom(*m_frame->GetSizePtr());
    }
    if (!framePicture) SetSize(width, height);

    Uncouple(m_yes);
    Uncouple(m_no);
    const ref_ptr<IKBg> buttons = LoadBg("pic/parts/common/cmn_buttons.png", kYesNoPictureFlags);
    m_yes = NewAnswerButton(buttons.Get(), "yes");
    m_no = NewAnswerButton(buttons.Get(), "no");
    // The buttons exist as a pair or not at all; with only one, the question could not be answered
    // both ways.
    if (!m_yes || !m_no) {
        Uncouple(m_yes);
        Uncouple(m_no);
        return;
    }
    std::int32_t frameWidth = 0;
    std::int32_t frameHeight = 0;
    GetSize(frameWidth, frameHeight);
    const KLibRect yes = YesNoLayerRect(window.Get(), "%yes");
    const KLibRect no = YesNoLayerRect(window.Get(), "%no");
    // The buttons keep their distance from the frame's right and lower edges. With a picture 600
    // wide, "%yes" at 150 and a frame of 800, the button sits at 150 - 600 + 800 = 350, still 450
    // from the right edge.
    m_yes->SetPositionXYZ(yes.left - pictureWidth + frameWidth, yes.top - pictureHeight + frameHeight, 0);
    m_no->SetPositionXYZ(no.left - pictureWidth + frameWidth, no.top - pictureHeight + frameHeight, 0);
    KLibJob::NavigationRecord navigation;
    navigation.left = navigation.right = navigation.up = navigation.down = KLibJob::kNavigateOwnDirection;
    navigation.flag = 0;
    for (KLibUIButton* button : {m_yes.Get(), m_no.Get()}) {
        button->SetNavigation(&navigation);
        AddChild(button, kButtonKey);
    }
}

void AvgCommonYesNo::OnState(std::uint32_t elapsedMs) {
    // The order matters: the idle state lifts the input lock, and UpdateAnswer sets it again once
    // there is a result. The other way round, an answered window would accept input again.
    StepState(static_cast<std::int32_t>(std::min<std::uint32_t>(elapsedMs, INT32_MAX)));
    UpdateAnswer();
}

void AvgCommonYesNo::StepState(std::int32_t t) {
    const std::string& state = GetState();
    if (state.empty()) {
        SetInputLock(false);
    } else if (state == "open") {
        if (t >= kOpenMs) {
            SetOpacity(255);
            // Cleared before the tests below, so the last opening frame and the idle ones leave
            // the focus alone. In the opening frames before that it is claimed anew each time.
            m_initialFocus = -1;
            EndState();
        } else {
            SetOpacity(static_cast<std::uint8_t>(TruncToInt32(EaseFloat(kEaseQuadraticOut, kOpenMs, t, 0, 255))));
        }
        if (m_initialFocus == 1 && m_yes) m_yes->TakeFocus();
        if (m_initialFocus == 0 && m_no) m_no->TakeFocus();
    } else if (state == "close") {
        SetInputLock(true);
        // The opacity is left untouched during the hold, so the window stays visible for a moment
        // after the choice. The fade then counts its time from the end of the hold.
        if (t >= kCloseHoldMs + kCloseFadeMs) {
            SetOpacity(0);
            EndState();
        } else if (t >= kCloseHoldMs) {
            SetOpacity(static_cast<std::uint8_t>(
                TruncToInt32(EaseFloat(kEaseQuadraticOut, kCloseFadeMs, t - kCloseHoldMs, 255, 0))));
        }
    } else {
        SetInputLock(true);
        EndState();
    }
}

void AvgCommonYesNo::UpdateAnswer() {
    // Built anew each frame: the focus comes first, then a switched-on button overrides it, with
    // no tested last. m_result is not cleared here, so an answer outlasts the button's state.
    m_focusAnswer = -1;
    if (m_yes && m_yes->HasFocus()) m_focusAnswer = 1;
    if (m_no && m_no->HasFocus()) m_focusAnswer = 0;
    if (m_yes && m_yes->IsOn()) m_focusAnswer = m_result = 1;
    if (m_no && m_no->IsOn()) m_focusAnswer = m_result = 0;
    if (m_result != -1) SetInputLock(true);
}

bool AskYesNo(const char* question, std::int32_t initialFocus, std::int32_t key, const std::int32_t* position) {
    auto window = ref_ptr<AvgCommonYesNo>::New();
    window->SetText(question);
    window->SetInitialFocus(initialFocus);
    if (const ref_ptr<KLibRootJob> root = FindRootJob()) root->AddChild(window.Get(), key);
    // The window runs one frame unseen, so it does not show up at its default place. The centring
    // below needs the size that Layout sets on activation.
    window->SetVisible(false);
    RunModalFrame();
    if (position) {
        window->SetPositionXYZ(position[0], position[1], 0);
    } else {
        const KLibSize screen = GetLogicalScreenSize();
        std::int32_t width = 0;
        std::int32_t height = 0;
        window->GetSize(width, height);
        window->SetPositionXYZ((screen.width - width) / 2, (screen.height - height) / 2, 0);
    }
    window->SetVisible(true);
    window->SetState("open");
    WaitWhileBusy(*window);
    while (window->GetResult() == -1) {
        if (const ref_ptr<IKInput> keyboard = FindKeyboard()) {
            // Any bit of the action counts here, not just kActionPressed as in the message box.
            // With both buttons present, no and yes in the same pass end as yes, since the later
            // Select switches no off again.
            if (keyboard->GetAction(kActionCancel) != 0 || keyboard->GetAction(AvgCommonYesNo::kActionNo) != 0)
                window->Select(false);
            if (keyboard->GetAction(AvgCommonYesNo::kActionYes) != 0) window->Select(true);
        }
        // This frame runs OnState, which turns the switched button into the result the loop tests.
        // Without an application the loop ends unanswered.
        if (!RunModalFrame()) break;
    }
    window->SetState("close");
    WaitWhileBusy(*window);
    window->Detach();
    // Unanswered (no application ran the frames) is not a yes.
    return window->GetResult() == 1;
}

KLibSpriteBg* AvgCommonYesNo::GetFrameSprite() const { return m_frame.Get(); }

KLibUIButton* AvgCommonYesNo::GetYesButton() const { return m_yes.Get(); }

KLibUIButton* AvgCommonYesNo::GetNoButton() const { return m_no.Get(); }

/*
 * Builds a framed text box, fades it through the "open" and "close" states and offers two ways to
 * run it. A caller sets the text first and the type second, since SetType runs the layout that
 * measures the text; centring comes last because it needs the resulting size. ShowMessageAndWait
 * then runs frames itself until IsDone answers, while AvgScopedMsgBox opens a box in its
 * constructor and leaves the work in between to its owner. The fades take their length from
 * ScreenEffectFactor, and the waits end when RunModalFrame finds no application.
 */
#include "ui/common_msg_box.h"

#include <algorithm>

#include "device/input.h"
#include "image/bg_helpers.h"
#include "kernel/logical_screen.h"
#include "kernel/numeric.h"
#include "kernel/root_job.h"
#include "scenario/sc_player.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/frame_image.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite_box.h"
#include "sprite/text/text_sprite.h"
#include "ui/common_window_support.h"
#include "ui/pt_button.h"
#include "scenario/scenario_player.h"

namespace {

constexpr std::int32_t kMsgBoxPictureFlags = 5;
constexpr std::int32_t kMsgBoxFrameKey = 0;
constexpr std::int32_t kContentKey = 1;
constexpr std::int32_t kMsgBoxTextLineGap = 20;
constexpr std::int32_t kMsgBoxTextCharHeight = 40;
// The box sits this far above the screen's centre.
constexpr std::int32_t kRaise = 40;

KLibRect MsgBoxLayerRect(IKBg* picture, const char* layer) {
    KLibRect rect;
    if (picture) KLibBgInfo(picture).GetLayerRect(layer, 0, &rect);
    return rect;
}

// Holds the count at INT32_MAX, since a larger unsigned value would turn negative in the cast and
// make a finished fade look like one just begun.
std::int32_t ElapsedAsInt(std::uint32_t ms) { return static_cast<std::int32_t>(std::min<std::uint32_t>(ms, INT32_MAX)); }

// 255 x min(t, bound) / bound, truncated: 0 to 255 linearly, 255 from the
// bound on.
std::uint8_t FadeIn(std::int32_t t, std::int32_t bound) {
    // The test comes before the division, so a bound of 0, from a duration below one millisecond,
    // counts as finished. With t 150 and bound 300 the value is 127.5, cut to 127.
    if (t >= bound || bound <= 0) return 255;
    return static_cast<std::uint8_t>(TruncToInt32(255.0f * static_cast<float>(std::max(t, 0)) / static_cast<float>(bound)));
}

// (1 - min(t, bound) / bound) x 255, truncated.
std::uint8_t FadeOut(std::int32_t t, std::int32_t bound) {
    // With t 50 and bound 200 the share is 0.25, and 0.75 x 255 = 191.25 gives 191.
    if (t >= bound || bound <= 0) return 0;
    const float share = static_cast<float>(std::max(t, 0)) / static_cast<float>(bound);
    return static_cast<std::uint8_t>(TruncToInt32((1.0f - share) * 255.0f));
}

void RunFrames(KLibScWindow& window) {
    while (window.IsBusy() && RunModalFrame()) {
    }
}

// Fades a sprite's opacity over factor x ms on a fresh counter, one frame
// per step; the opacity is final afterwards.
void FadeSprite(KLibSprite& sprite, float durationMs, bool in) {
    const float duration = ScreenEffectFactor() * durationMs;
    const std::int32_t bound = TruncToInt32(duration);
    KLibTimeCounter counter;
    counter.Reset(0, 0);
    for (;;) {
        const std::int32_t t = ElapsedAsInt(counter.GetTime());
        if (!(duration > static_cast<float>(t))) break;
        sprite.SetOpacity(in ? FadeIn(t, bound) : FadeOut(t, bound));
        if (!RunModalFrame()) break;
    }
    // Reached on both exits of the loop, so the sprite ends fully shown or hidden even when no
    // frame could run. An exception from a frame skips it.
    sprite.SetOpacity(in ? 255 : 0);
}

// The box is complete before it joins the tree, so its first frame there already has size and
// place. Without a root job it is still returned, just not hung. The returned reference keeps it
// alive after the caller detaches it.
ref_ptr<AvgCommonMsgBox> NewRaisedBox(const char* text, std::int32_t type, std::int32_t timeLimitMs,
                                      std::int32_t key) {
    auto box = ref_ptr<AvgCommonMsgBox>::New();
    box->SetText(text);
    box->SetType(type);
    box->SetTimeLimit(timeLimitMs);
    box->CenterOnScreen(0, -kRaise);
    if (const ref_ptr<KLibRootJob> root = FindRootJob()) root->AddChild(box.Get(), key);
    return box;
}

}  // namespace

AvgCommonMsgBox::AvgCommonMsgBox() : m_fontSet(FontSet_Common), m_rubyFontSet(FontSet_Common) {
    SetKind(GetKind() | kKindCommonWindowBits);
}

AvgCommonMsgBox::~AvgCommonMsgBox() = default;

// Replaces the text sprite but leaves the frame as it was; a following SetType or Layout fits the
// box to the new text. The font sets are read here, so SetFontSets must come earlier to count.
HRESULT AvgCommonMsgBox::SetText(const char* text) {
    if (m_text) m_text->Detach();
    m_text = ref_ptr<KLibTextSprite>::New();
    m_text->SetFitMode(true, true);
    m_text->SetMargin(5, 5, 5, 5);
    m_text->SetFont(CommonTextFont(kMsgBoxTextLineGap, m_fontSet, m_rubyFontSet));
    m_text->SetFontSize(kMsgBoxTextCharHeight);
    m_text->SetText(text ? text : "");
    m_text->Layout();
    // The first layout measures the text unwrapped; a text wider than the limit is laid out again
    // with a fixed width and a free height. On a screen 1920 wide the limit is 1536: a text of
    // 1500 keeps its own width, one of 2000 wraps at 1536.
    const std::int32_t limit = TruncToInt32(static_cast<float>(GetLogicalScreenSize().width) * kWidthLimitShare);
    std::int32_t width = 0;
    std::int32_t height = 0;
    m_text->GetSize(width, height);
    if (width > limit) {
        m_text->SetSize(limit, 0);
        m_text->SetFitMode(false, true);
        m_text->Layout();
    }
    AddChild(m_text.Get(), kContentKey);
    return S_OK;
}

HRESULT AvgCommonMsgBox::SetType(std::int32_t type) {
    m_type = type;
    // Any type but 1 lays out like type 0: no button.
    if (m_button) m_button->Detach();
    // The old button goes whatever the new type is, so a change of type can neither leave one
    // behind nor hang two.
    m_button.Reset();
    if (type == kTypeOkButton) {
        // Without its picture the box has no button and any key ends it.
        const ref_ptr<IKBg> buttons = LoadBg("pic/parts/common/cmn_buttons.png", kMsgBoxPictureFlags);
        if (buttons) {
            m_button = ref_ptr<AVGPtButton>::New(buttons.Get(), "ok", KLibUIButton::kTypeLatch, true);
            // A navigation record makes the button a focus stop, so the
            // keyboard can reach it once the box has opened.
            KLibJob::NavigationRecord navigation;
            navigation.left = navigation.right = navigation.up = navigation.down = KLibJob::kNavigateOwnDirection;
            m_button->SetNavigation(&navigation);
            AddChild(m_button.Get(), kContentKey);
        }
    }
    Layout();
    return S_OK;
}

HRESULT AvgCommonMsgBox::SetTimeLimit(std::int32_t milliseconds) {
    m_timeLimit = milliseconds;
    return S_OK;
}

HRESULT AvgCommonMsgBox::SetFontSets(const GUID& first, const GUID& second) {
    m_fontSet = first;
    m_rubyFontSet = second;
    return S_OK;
}

void AvgCommonMsgBox::CenterOnScreen(std::int32_t dx, std::int32_t dy) {
    const KLibPoint at = CentredOnScreen(m_width, m_height, dx, dy);
    SetPositionXYZ(at.x, at.y, 0);
}

void AvgCommonMsgBox::Layout() {
    std::int32_t textWidth = 0;
    std::int32_t textHeight = 0;
    if (m_text) m_text->GetSize(textWidth, textHeight);
    // Created once and kept over later layouts, which swap its picture.
    if (!m_frame && SUCCEEDED(CreateSpriteBg(m_frame)) && m_frame) AddChild(m_frame.Get(), kMsgBoxFrameKey);
    const ref_ptr<IKBg> window =
        LoadBg(m_type == kTypeOkButton ? "pic/parts/common/cmn_window_yesno.png" : "pic/parts/common/cmn_window.png",
               kMsgBoxPictureFlags);
    const KLibRect text = MsgBoxLayerRect(window.Get(), "%text");
    const KLibRect zoom = MsgBoxLayerRect(window.Get(), "%zoom");
    KLibRect cell;
    if (window) KLibBgInfo(window.Get()).GetPatternRect(0, &cell);
    // The cell less the text area is the border around the text. With a cell 200 wide, a "%text"
    // area 120 wide and a text of 300, the width is 300 + (200 - 120) = 380.
    std::int32_t width = AddClampedInt32(textWidth, RectWidth(cell) - RectWidth(text));
    std::int32_t height = AddClampedInt32(textHeight, RectHeight(cell) - RectHeight(text));
    ref_ptr<IKBg> framePicture;
    if (window) {
        const bool tileFlag = RoundUpToTiles(window.Get(), width, height);
        std::int32_t pictureWidth = 0;
        std::int32_t pictureHeight = 0;
        PictureSize(window.Get(), pictureWidth, pictureHeight);
        // Keeps the frame at least as large as the parts outside the "%zoom" area. A picture 200
        // wide with a zoom area of 120 holds the width to 80 or more.
        width = std::max(width, pictureWidth - RectWidth(zoom));
        height = std::max(height, pictureHeight - RectHeight(zoom));
        CreateFrameBg(framePicture, window.Get(), &cell, width, height, zoom.left, zoom.top,
                      pictureWidth - zoom.right, pictureHeight - zoom.bottom, tileFlag, tileFlag);
    }
    if (m_frame) {
        m_frame->SetBg(framePicture.Get());
        m_frame->SetVisible(framePicture.IsValid());
        if (framePicture) m_frame->GetSize(width, height);
    }
    m_width = width;
    m_height = height;
    SetSize(m_width, m_height);
    if (m_text) m_text->SetPositionXYZ(text.left, text.top, 0);
    if (m_type == kTypeOkButton && m_button) {
        const KLibRect no = MsgBoxLayerRect(window.Get(), "%no");
        // The button takes the place of "%no" and keeps its distance from the right and lower
        // edges as the box grows. With a cell from 0 to 200, "%no" at 150 and a box 380 wide, it
        // sits at 380 - 200 + 150 = 330, still 50 from the edge.
        m_button->SetPositionXYZ(m_width - cell.right + no.left + cell.left,
                                 m_height - cell.bottom + no.top + cell.top, 0);
    }
}

void AvgCommonMsgBox::OnState(std::uint32_t elapsedMs) {
    const std::string& state = GetState();
    if (state.empty()) {
        // The "ok" button takes the focus once the box has opened, so Return
        // presses it and a player without a mouse is not stuck in front of
        // the box. The lock of the opening still holds in the frame that
        // lifts it, so the button qualifies from the next one.
        if (m_focusPending && m_button && m_type == kTypeOkButton) {
            m_button->TakeFocus();
            m_focusPending = !m_button->HasFocus();
        }
        return;
    }
    const std::int32_t t = ElapsedAsInt(elapsedMs);
    if (state == "open") {
        const float duration = ScreenEffectFactor() * kOpenMs;
        if (static_cast<float>(t) < duration) {
            SetInputLock(true);
            SetOpacity(FadeIn(t, TruncToInt32(duration)));
            return;
        }
        // The limit starts counting here, after the fade, so a slow opening does not shorten the
        // time for reading. IsDone heeds the limit only while this timer's state is 1.
        m_limitTimer.Reset(0, 1);
        SetInputLock(false);
        SetOpacity(255);
        m_focusPending = true;
        EndState();
    } else if (state == "close") {
        const float duration = ScreenEffectFactor() * kCloseMs;
        if (static_cast<float>(t) < duration) {
            SetInputLock(true);
            SetOpacity(FadeOut(t, TruncToInt32(duration)));
            return;
        }
        SetOpacity(0);
        EndState();
    } else {
        // Another state name ends at once, so a wait on IsBusy is not held up by it.
        EndState();
    }
}

bool AvgCommonMsgBox::IsDone() {
    // Zero switches the limit off; otherwise the time must exceed it, so with 3000 the box is done
    // from 3001 ms on. The limit is tested before the input and therefore works without a keyboard
    // service too.
    if (m_limitTimer.GetState() == 1 && m_timeLimit != 0 &&
        static_cast<std::int64_t>(m_limitTimer.GetTime()) > m_timeLimit) {
        return true;
    }
    const ref_ptr<IKInput> keyboard = FindKeyboard();
    if (m_button && m_type == kTypeOkButton) {
        // The button, or the cancel action as the yes/no question takes it.
        return m_button->IsOn() || (keyboard && (keyboard->GetAction(kActionCancel) & kActionPressed) != 0);
    }
    return keyboard && keyboard->IsAnyPressed();
}

void ShowMessageAndWait(const char* text, std::int32_t type, std::int32_t timeLimitMs, std::int32_t key) {
    ref_ptr<AvgCommonMsgBox> box = NewRaisedBox(text, type, timeLimitMs, key);
    box->SetState("open");
    RunFrames(*box);
    while (!box->IsDone()) {
        if (IKScPlayer* player = GetScenarioPlayer()) player->RunPendingRequest();
        if (!RunModalFrame()) break;
    }
    box->SetState("close");
    RunFrames(*box);
    box->Detach();
}

AvgScopedMsgBox::AvgScopedMsgBox(const std::string& text, bool dim, std::int32_t key) {
    const ref_ptr<KLibRootJob> root = FindRootJob();
    // The backdrop is hung at opacity 0, so it does not flash up at full strength, and its fade
    // has finished before the box is created.
    if (dim && SUCCEEDED(CreateSpriteBox(m_backdrop)) && m_backdrop) {
        const KLibSize screen = GetLogicalScreenSize();
        m_backdrop->SetSize(screen.width, screen.height);
        m_backdrop->SetColor(kBackdropColor);
        m_backdrop->SetOpacity(0);
        if (root) root->AddChild(m_backdrop.Get(), key);
        FadeSprite(*m_backdrop, kBackdropInMs, true);
    }
    m_box = NewRaisedBox(text.c_str(), AvgCommonMsgBox::kTypeText, 0, key);
    m_box->SetState("open");
    RunFrames(*m_box);
}

AvgScopedMsgBox::~AvgScopedMsgBox() {
    if (m_backdrop) m_backdrop->Detach();
    if (m_box) m_box->Detach();
}

// Each member is reset after its detach, so a second call and the destructor find nothing to do.
// If a frame throws during a fade, the member is still set and the destructor takes the object off
// the tree.
void AvgScopedMsgBox::Close() {
    if (m_backdrop) {
        FadeSprite(*m_backdrop, kBackdropOutMs, false);
        m_backdrop->Detach();
        m_backdrop.Reset();
    }
    if (m_box) {
        m_box->SetState("close");
        RunFrames(*m_box);
        m_box->Detach();
        m_box.Reset();
    }
}

KLibSpriteBg* AvgCommonMsgBox::GetFrameSprite() const { return m_frame.Get(); }

KLibTextSprite* AvgCommonMsgBox::GetTextSprite() const { return m_text.Get(); }

AVGPtButton* AvgCommonMsgBox::GetOkButton() const { return m_button.Get(); }

AvgCommonMsgBox* AvgScopedMsgBox::GetBox() const { return m_box.Get(); }

KLibSpriteBox* AvgScopedMsgBox::GetBackdrop() const { return m_backdrop.Get(); }

/*
 * Builds notices, queues them and moves them through fade-in, display and exit. AvgPopupMng2 tends
 * the shown notices first and places waiting ones only in a frame where nothing is moving or
 * starting to leave. Each AvgPopupWindow2 steps its own slide, fade and display countdown in Exec,
 * and the manager reads the resulting states and positions to decide what comes next. The shown
 * queue runs from the oldest, topmost notice to the newest.
 */
#include "ui/popup_notice.h"

#include <algorithm>

#include "image/bg_helpers.h"
#include "kernel/frame_activity.h"
#include "kernel/if_singleton.h"
#include "kernel/logical_screen.h"
#include "kernel/numeric.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/frame_image.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_sprite.h"
#include "ui/common_window_support.h"
#include "ui/default_font_desc.h"

namespace {

constexpr std::int32_t kPopupPictureFlags = 5;
constexpr std::int32_t kPopupTextCharHeight = 40;
// Equal to AvgPopupMng2::kRightOverhang: the part of a notice pushed past the screen edge is this
// empty margin, so the two must change together.
constexpr std::int32_t kTextRightMargin = 40;
// The frame is this much lower than the text and its borders, and the text
// half of it higher.
constexpr std::int32_t kFrameTrim = 16;

// A countdown starts below zero but is stored unsigned; the cast brings the negative value back.
std::int32_t SignedTime(KLibTimeCounter& timer) { return static_cast<std::int32_t>(timer.GetTime()); }

}  // namespace

AvgPopupWindow2::AvgPopupWindow2(const std::string& text, std::int32_t displayMs) {
    // The timer counts up from minus the display time: 3000 ms starts at -3000 and is up once it
    // passes 0. Negating in 64 bits avoids overflow for the lowest 32-bit value.
    m_displayTimer.Reset(static_cast<std::uint32_t>(-static_cast<std::int64_t>(displayMs)), 0);
    // Held until Exec finds the notice standing still, so time spent in the waiting queue does not
    // count.
    m_displayTimer.Pause(true);

    m_text = ref_ptr<KLibTextSprite>::New();
    m_text->SetFitMode(true, true);
    m_text->SetMargin(0, 0, kTextRightMargin, 0);
    // The game's default text style, in the common font set.
    KLibTextFontDesc font;
    InitDefaultFontDesc(font);
    font.fontSet = FontSet_Common;
    font.rubyFontSet = FontSet_Common;
    m_text->SetFont(font);
    m_text->SetFontSize(kPopupTextCharHeight);
    m_text->AddText(text.c_str());
    // The text must be laid out before its size is read, because the frame is built around that
    // size.
    m_text->Layout();
    std::int32_t textWidth = 0;
    std::int32_t textHeight = 0;
    m_text->GetSize(textWidth, textHeight);

    const ref_ptr<IKBg> window = LoadBg("pic/parts/common/cmn_window.png", kPopupPictureFlags);
    IKBg* frame = nullptr;
    std::int32_t borderWidth = 0;
    std::int32_t borderHeight = 0;
    if (window) {
        KLibRect textRect;
        GetBgLayerRect(window.Get(), "%text", 0, &textRect);
        std::int32_t pictureWidth = 0;
        std::int32_t pictureHeight = 0;
        PictureSize(window.Get(), pictureWidth, pictureHeight);
        // The border is what the picture has outside its text area. A picture 200 wide with a text
        // area of 140 leaves 60, so a text 300 wide gets a frame of 360 and starts at x 30. With a
        // border height of 60, a text 40 high gets 40 + 60 - 16 = 84 and starts at y 30 - 8 = 22.
        borderWidth = pictureWidth - RectWidth(textRect);
        borderHeight = pictureHeight - RectHeight(textRect);
        CreateZoomFrame(window.Get(), nullptr, AddClampedInt32(textWidth, borderWidth),
                        AddClampedInt32(textHeight, borderHeight - kFrameTrim), &frame);
    }
    if (frame && SUCCEEDED(CreateSpriteBg(m_frame)) && m_frame) {
        m_frame->SetBg(frame);
        AddChild(m_frame.Get(), 0);
    }
    // The reference received from CreateZoomFrame is given up here whether or not a sprite could
    // be made for the frame.
    if (frame) frame->Release();
    AddChild(m_text.Get(), 0);
    if (m_frame) {
        // Without a frame the notice is its text alone.
        m_text->SetPositionXYZ(borderWidth / 2, borderHeight / 2 - kFrameTrim / 2, 0);
        SetSizeFrom(*m_frame->GetSizePtr());
    } else {
        SetSize(textWidth, textHeight);
    }
}

KLibTextSprite* AvgPopupWindow2::GetTextSprite() const { return m_text.Get(); }

AvgPopupWindow2::~AvgPopupWindow2() = default;

bool AvgPopupWindow2::IsTimeUp() {
    // The display timer still reads as up after the exit slide. Without this test StepShown would
    // start the exit again instead of removing the notice.
    if (HasLeft()) return false;
    return SignedTime(m_displayTimer) > 0;
}

void AvgPopupWindow2::StartFadeIn() { m_fadeTimer.Reset(0, 1); }

void AvgPopupWindow2::MoveTo(std::int32_t y) {
    m_moveStartY = TruncToInt32(GetPositionPtr()->y);
    m_moveEndY = y;
    m_moveTimer.Reset(0, kMoving);
}

void AvgPopupWindow2::Exec() {
    KLibSprite::Exec();
    // The countdown resumes in the frame after a slide ends, since the frame that finishes the
    // slide still takes the first branch.
    if (m_moveTimer.GetState() == kMoving) {
        StepMove();
    } else if (m_displayTimer.IsPaused()) {
        m_displayTimer.Pause(false);
    }
    StepFade();
    NoteNextStep();
}

// A notice moving or fading changes every frame; one on show is due to leave
// when its display time is up, however long the frames between may wait.
void AvgPopupWindow2::NoteNextStep() {
    if (IsMoving() || m_fadeTimer.GetState() == 1) {
        frame_activity::NoteBusy();
        return;
    }
    if (m_leaving || m_displayTimer.IsPaused()) return;
    const std::int32_t t = SignedTime(m_displayTimer);
    // IsTimeUp needs a value above 0, hence the extra millisecond: at -500 the notice is due in
    // 501 ms.
    if (t <= 0) frame_activity::NoteDueIn(static_cast<std::uint32_t>(-static_cast<std::int64_t>(t)) + 1);
}

// Quadratic ease-out from the start y to the end y; the display time stands
// still meanwhile.
void AvgPopupWindow2::StepMove() {
    if (!m_displayTimer.IsPaused()) m_displayTimer.Pause(true);
    const std::int32_t t = SignedTime(m_moveTimer);
    const float duration = ScreenEffectFactor() * kMoveMs;
    const std::int32_t bound = TruncToInt32(duration);
    std::int32_t y = m_moveStartY;
    if (m_moveStartY == m_moveEndY) {
        y = m_moveStartY;
    } else if (t >= bound) {
        y = m_moveEndY;
    } else if (t >= 0) {
        // Here t lies between 0 and bound, so bound is at least 1 and the division is defined. At
        // 125 of 250 ms the share is 1 - 15625 / 62500 = 0.75, which takes a slide from y 100 to
        // 20 to y 40.
        const float rest = static_cast<float>(t - bound);
        const float share = 1.0f - rest * rest / (static_cast<float>(bound) * static_cast<float>(bound));
        y = TruncToInt32((1.0f - share) * static_cast<float>(m_moveStartY) + share * static_cast<float>(m_moveEndY));
    }
    // The state changes only after the duration has passed, so a notice exactly at the end still
    // counts as moving for that step. The slide runs its full time even when start and end are
    // equal.
    if (static_cast<float>(t) > duration) {
        m_moveTimer.Reset(0, kMoveDone);
        y = m_moveEndY;
    }
    SetPositionXYZ(TruncToInt32(GetPositionPtr()->x), y, 0);
}

void AvgPopupWindow2::StepFade() {
    // State 1 means the fade is running; the end of the fade sets 2, so later frames leave the
    // opacity alone.
    if (m_fadeTimer.GetState() != 1) return;
    const std::int32_t t = SignedTime(m_fadeTimer);
    const float duration = ScreenEffectFactor() * kFadeMs;
    const std::int32_t bound = TruncToInt32(duration);
    std::uint8_t opacity = 255;
    if (t < 0) {
        opacity = 0;
    } else if (t < bound) {
        // At 100 of 200 ms this gives 127.
        opacity = static_cast<std::uint8_t>(TruncToInt32(255.0f * static_cast<float>(t) / static_cast<float>(bound)));
    }
    if (static_cast<float>(t) > duration) {
        m_fadeTimer.Reset(0, 2);
        opacity = 255;
    }
    SetOpacity(opacity);
}

AvgPopupMng2::AvgPopupMng2() = default;

AvgPopupMng2::~AvgPopupMng2() = default;

// The notice is built completely here but joins the job tree in PlaceWaiting.
void AvgPopupMng2::Push(const std::string& text, std::int32_t displayMs, std::int32_t key) {
    auto notice = ref_ptr<AvgPopupWindow2>::New(text, displayMs);
    notice->SetKey(key);
    m_waiting.push_back(notice);
}

void AvgPopupMng2::Exec() {
    if (!m_shown.empty() && StepShown()) return;
    PlaceWaiting();
}

bool AvgPopupMng2::StepShown() {
    const bool anyMoving = std::any_of(m_shown.begin(), m_shown.end(),
                                       [](const ref_ptr<AvgPopupWindow2>& notice) { return notice->IsMoving(); });
    // Waiting for every slide to finish keeps exits one at a time and lets the positions below be
    // read from a stack at rest.
    if (anyMoving) return true;
    AvgPopupWindow2& oldest = *m_shown.front();
    if (oldest.IsTimeUp()) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        oldest.GetSize(width, height);
        if (m_shown.size() > 1) {
            // The others move up by the distance between the first two tops. With tops at 20, 95
            // and 170 it is 75, so the second goes to 20 and the third to 95.
            const std::int32_t gap =
                TruncToInt32(m_shown[1]->GetPositionPtr()->y - oldest.GetPositionPtr()->y);
            for (std::size_t i = 1; i < m_shown.size(); ++i) {
                AvgPopupWindow2& other = *m_shown[i];
                other.MoveTo(TruncToInt32(other.GetPositionPtr()->y) - gap);
            }
        }
        // A y of minus its height puts the notice just above the screen. The leaving mark makes
        // the end of this slide, unlike that of a move up the stack, count as having left.
        oldest.MoveTo(-height);
        oldest.SetLeaving();
        return true;
    }
    // The notice may not be used after this. Returning false lets waiting notices be placed in the
    // same frame.
    if (oldest.HasLeft()) m_shown.pop_front();
    return false;
}

void AvgPopupMng2::PlaceWaiting() {
    // Most frames have no notice waiting: no look-ups for them.
    if (m_waiting.empty()) return;
    const ref_ptr<KLibRootJob> root = FindRootJob();
    const std::int32_t screenWidth = GetLogicalScreenSize().width;
    while (!m_waiting.empty()) {
        ref_ptr<AvgPopupWindow2> notice = m_waiting.front();
        m_waiting.pop_front();
        std::int32_t width = 0;
        std::int32_t height = 0;
        notice->GetSize(width, height);
        std::int32_t y = kFirstY;
        if (!m_shown.empty()) {
            AvgPopupWindow2& newest = *m_shown.back();
            std::int32_t newestWidth = 0;
            std::int32_t newestHeight = 0;
            newest.GetSize(newestWidth, newestHeight);
            // A newest notice at 20 that is 60 high puts the next one at 20 + 60 + 15 = 95.
            y = TruncToInt32(newest.GetPositionPtr()->y + static_cast<float>(newestHeight + kGap));
        }
        // On a screen 1280 wide, a notice of 400 starts at 920 and ends at 1320, 40 past the edge.
        notice->SetPositionXYZ(screenWidth - width + kRightOverhang, y, 0);
        notice->StartFadeIn();
        if (root) root->AddChild(notice.Get(), notice->GetKey());
        // Appended inside the loop, so the next waiting notice stacks below this one.
        m_shown.push_back(notice);
    }
}

void ShowPopup(const std::string& text, std::int32_t displayMs, std::int32_t key) {
    AvgPopupMng2* manager = KLibIfSingleton<AvgPopupMng2>::Get(IID_AvgPopupMng2);
    // Without a published queue the text is dropped silently.
    if (manager) manager->Push(text, displayMs, key);
}

/*
 * Animates the title screen's moving parts, its buttons and the marker that follows the focus.
 * Everything is driven by stopwatches: a Start call sets a timer and a duration, and Exec, run for
 * each frame, works out position, scale and opacity from the time reached. The manager's start is
 * spread over its buttons once, giving each its own delay; from then on the manager only looks
 * after the focus. Delays are stored as negative times, so the timers must be read as signed
 * values.
 */
#include "game/title_sprites.h"

#include <algorithm>

#include "image/bg_helpers.h"
#include "kernel/rect.h"
#include "kernel/root_job.h"
#include "sprite/picture/bg_info.h"
#include "sprite/sprite_matrix.h"

namespace {

constexpr std::int32_t kPictureLoadFlags = 5;
constexpr char kFocusPicture[] = "pic/parts/title/focus.png";
constexpr std::int32_t kAnchorCentreMiddle = KLibSprite::kAnchorCentre | KLibSprite::kAnchorMiddle;

// These values are kept as the stopwatches' states, and their meaning depends on the owner. A part
// goes from idle to running to finished. For a button's appear timer, kIdle means waiting or
// growing in, kRunning fully shown, and kFinished not started yet and therefore hidden. For the
// focus marker, kIdle means that there is nothing to slide or fade.
constexpr std::int32_t kIdle = 0;
constexpr std::int32_t kRunning = 1;
constexpr std::int32_t kFinished = 2;
constexpr std::int32_t kFadingOut = -1;

constexpr std::int32_t kButtonAppearMs = 400;
constexpr float kButtonStartScale = 0.8f;
constexpr std::int32_t kMarkerSlideMs = 100;
constexpr std::int32_t kMarkerFadeInMs = 240;
constexpr std::int32_t kMarkerFadeOutMs = 300;

// A stopwatch restarted so that it reaches 0 after the delay.
void StartAfter(KLibTimeCounter& timer, std::int32_t delayMs, std::int32_t phase) {
    // The cast wraps: a delay of 600 is stored as 4294966696, which SignedTime reads as -600 and
    // which passes through 0 after 600 ms.
    timer.Reset(static_cast<std::uint32_t>(-delayMs), phase);
}

// Negative results mean that the delay is still running. An unsigned comparison would take them
// for huge elapsed times and end the animation before it began.
std::int32_t SignedTime(KLibTimeCounter& timer) { return static_cast<std::int32_t>(timer.GetTime()); }

float Mix(float from, float to, float q) { return (1.0f - q) * from + q * to; }

// A fresh transform of the scale (and turn) about the sprite's anchor.
void ApplyScale(KLibSprite& sprite, float scaleX, float scaleY, float rotation) {
    KLibSpriteMatrix& matrix = sprite.GetSpriteMatrix();
    matrix = KLibSpriteMatrix();
    matrix.SetScale(scaleX, scaleY);
    matrix.SetRotation(rotation, 0.0f, 0.0f);
    matrix.Apply(&sprite);
}

// The clamp has to come before the cast, because converting a float outside the byte's range is
// undefined.
std::uint8_t ToByte(float value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f)); }

}  // namespace

// Fast at first, slowing towards the end: halfway through, at 200 of 400 ms, the result is already
// 1 - 0.5 * 0.5 = 0.75. Times outside the range give 0 or 1. A duration of 0 or less counts as
// done, which also avoids the division.
float TitleEaseOut(std::int32_t time, std::int32_t duration) {
    if (duration <= 0) return 1.0f;
    const float u = static_cast<float>(std::clamp(time, 0, duration)) / static_cast<float>(duration);
    return 1.0f - (1.0f - u) * (1.0f - u);
}

// --- TitleParts ---

TitleParts::TitleParts(IKBg* picture) {
    m_timer.Reset(0, kIdle);
    // Without a picture the part has no child sprite, but its stopwatch still runs through the
    // same states.
    if (!picture) return;
    m_picture = ref_ptr<KLibSpriteBg>::New();
    m_picture->SetBg(picture);
    m_picture->SetVisible(false);
    AddChild(m_picture.Get(), 0);
}

TitleParts::~TitleParts() = default;

void TitleParts::Start(std::int32_t durationMs, std::int32_t delayMs) {
    StartAfter(m_timer, delayMs, kRunning);
    m_duration = durationMs;
}

void TitleParts::SetBaseFromLayer(IKBg* picture, const char* layer, std::int32_t index) {
    KLibRect rect;
    // The base position changes only when the layer's rectangle was found; otherwise the earlier
    // one stays.
    if (picture && SUCCEEDED(GetBgLayerRect(picture, layer, index, &rect))) SetBasePosition(rect.left, rect.top);
}

void TitleParts::SetBasePosition(std::int32_t x, std::int32_t y) {
    m_baseX = x;
    m_baseY = y;
}

// Takes the time and state once for the whole frame and puts the looks back to their defaults,
// hidden included. The On... hooks therefore only set what differs, and nothing carries over from
// the previous frame.
void TitleParts::BeginFrame() {
    m_time = SignedTime(m_timer);
    m_state = m_timer.GetState();
    m_x = m_baseX;
    m_y = m_baseY;
    m_visible = false;
    m_opacity = 255;
    m_scaleX = 1.0f;
    m_scaleY = 1.0f;
    m_rotation = 0.0f;
}

void TitleParts::Exec() {
    BeginFrame();
    switch (m_state) {
    case kIdle:
        OnIdle();
        break;
    case kRunning:
        m_visible = true;
        // Linear fade-in: 1000 of 4000 ms gives 255 * 1000 / 4000 = 63. The end is tested first,
        // so a duration of 0 never reaches the division. The product fits 32 bits for times up to
        // about 8.4 million ms.
        if (m_time >= m_duration)
            m_opacity = 255;
        else if (m_time < 0)
            m_opacity = 0;
        else
            m_opacity = static_cast<std::uint8_t>(255 * m_time / m_duration);
        // The hook comes after the default opacity, so that a derived class can replace it, as
        // TitleMoveObject does.
        OnRunning();
        break;
    case kFinished:
        m_visible = true;
        OnFinished();
        break;
    default:
        break;
    }
    ApplyFrame();
}

void TitleParts::ApplyFrame() {
    if (m_picture) {
        m_picture->SetVisible(m_visible);
        m_picture->SetPositionXYZ(m_x, m_y, 0);
        m_picture->SetOpacity(m_opacity);
        ApplyScale(*m_picture, m_scaleX, m_scaleY, m_rotation);
    }
    // The change to finished comes after the frame's values were applied and takes effect at the
    // next Exec. The comparison is strict: at exactly the duration the part still counts as
    // running, with its end values.
    if (m_timer.GetState() == kRunning && SignedTime(m_timer) > m_duration) m_timer.Reset(0, kFinished);
}

// --- TitleMoveObject ---

TitleMoveObject::TitleMoveObject(IKBg* picture) : TitleParts(picture) {}

// The offset is where the movement starts, relative to the base position; it shrinks to 0 by the
// end.
void TitleMoveObject::SetOffset(std::int32_t x, std::int32_t y) {
    m_offsetX = x;
    m_offsetY = y;
}

void TitleMoveObject::SetScales(float start, float end) {
    m_startScale = start;
    m_endScale = end;
}

void TitleMoveObject::SetOpacities(std::uint8_t start, std::uint8_t end) {
    m_startOpacity = start;
    m_endOpacity = end;
}

void TitleMoveObject::OnRunning() {
    const std::int32_t t = m_time;
    const std::int32_t d = m_duration;
    const float q = TitleEaseOut(t, d);
    // The full offset holds during the delay and none is left at the end. In between, an offset of
    // 100 at half the duration has q = 0.75 and leaves 25.
    const auto offset = [&](std::int32_t value) {
        if (value == 0 || t >= d) return 0;
        if (t < 0) return value;
        return static_cast<std::int32_t>(static_cast<float>(value) * (1.0f - q));
    };
    m_x = m_baseX + offset(m_offsetX);
    m_y = m_baseY + offset(m_offsetY);
    float scale = m_startScale;
    // During the delay the start scale stays. From the end on, the exact end scale is taken rather
    // than a mixed value, and the opacity below follows the same pattern.
    if (m_startScale != m_endScale && t >= d) scale = m_endScale;
    else if (m_startScale != m_endScale && t >= 0) scale = Mix(m_startScale, m_endScale, q);
    m_scaleX = m_scaleY = scale;
    std::uint8_t opacity = m_startOpacity;
    if (m_startOpacity != m_endOpacity && t >= d) opacity = m_endOpacity;
    else if (m_startOpacity != m_endOpacity && t >= 0)
        opacity = ToByte(Mix(static_cast<float>(m_startOpacity), static_cast<float>(m_endOpacity), q));
    m_opacity = opacity;
}

void TitleMoveObject::OnFinished() {
    m_x = m_baseX;
    m_y = m_baseY;
    m_scaleX = m_scaleY = m_endScale;
    m_opacity = m_endOpacity;
    // A part that has faded out completely is hidden instead of being kept as a fully transparent
    // sprite.
    if (m_endOpacity == 0) m_visible = false;
}

// --- AvgTitleButton ---

AvgTitleButton::AvgTitleButton(const char* pictureName, const std::string& name)
    : AVGPtButton(LoadBg(pictureName, kPictureLoadFlags).Get(), name.c_str(), kTypeLatch, true), m_name(name) {
    // For this timer kFinished matches neither branch in Exec, so the button stays hidden until
    // the manager restarts the timer as kIdle.
    m_appear.Reset(0, kFinished);
    SetAnchorMode(kAnchorCentreMiddle);
    if (m_main) m_main->SetAnchorMode(kAnchorCentreMiddle);
}

AvgTitleButton::~AvgTitleButton() = default;

void AvgTitleButton::Exec() {
    AVGPtButton::Exec();
    if (IsInputLocked()) return;  // suspended: the animation stands still
    bool visible = false;
    float alpha = 0.0f;
    float scale = 1.0f;
    const std::int32_t phase = m_appear.GetState();
    // While the time is negative the button waits unseen. At 200 of 400 ms the opacity is 127 and
    // the scale 0.8 + 0.2 * 0.75 = 0.95.
    if (phase == kIdle) {
        const std::int32_t t = SignedTime(m_appear);
        if (t >= kButtonAppearMs) {
            // Besides ending the growth, this state tells GiveFirstFocus that the button has fully
            // appeared.
            m_appear.Reset(0, kRunning);
            visible = true;
            alpha = 255.0f;
        } else if (t >= 0) {
            visible = true;
            alpha = 255.0f * static_cast<float>(t) / static_cast<float>(kButtonAppearMs);
            scale = kButtonStartScale + (1.0f - kButtonStartScale) * TitleEaseOut(t, kButtonAppearMs);
        }
    } else if (phase == kRunning) {
        visible = true;
        alpha = 255.0f;
    }
    // The button's own visibility covers its looks; the opacity goes to the
    // shown look, and only while enabled (the disabled look keeps its own).
    KLibSprite::SetVisible(visible);
    if (!m_main) return;
    m_main->SetPositionXYZ(0, 0, 0);
    if (IsEnable()) m_main->SetOpacity(ToByte(alpha));
    ApplyScale(*m_main, scale, scale, 0.0f);
    // The overlay gets the same scale as the main look, so the two keep matching while the button
    // grows.
    if (m_overlay) ApplyScale(*m_overlay, scale, scale, 0.0f);
}

// --- TitleButtonManager::FocusSprite ---

TitleButtonManager::FocusSprite::FocusSprite() {
    m_moveTimer.Reset(0, kIdle);
    m_fadeTimer.Reset(0, kIdle);
}

TitleButtonManager::FocusSprite::~FocusSprite() = default;

// Only starts a fade; Exec does the actual showing and hiding through the base class. Each call
// restarts the fade from its beginning, so it should be made on a change, as TrackFocus does.
void TitleButtonManager::FocusSprite::SetVisible(bool visible) { m_fadeTimer.Reset(0, visible ? kRunning : kFadingOut); }

void TitleButtonManager::FocusSprite::SetPosition(const KLibVector3& position) {
    SetPositionXYZ(static_cast<std::int32_t>(position.x), static_cast<std::int32_t>(position.y),
                   static_cast<std::int32_t>(position.z));
}

// Sets a new target instead of moving at once. The slide starts from the current position, so a
// target changed halfway continues from where the marker is. The third coordinate is ignored.
void TitleButtonManager::FocusSprite::SetPositionXYZ(std::int32_t x, std::int32_t y, std::int32_t) {
    m_moveTimer.Reset(0, kRunning);
    const KLibVector3* current = GetPositionPtr();
    m_moveTarget = KLibVector3{static_cast<float>(x), static_cast<float>(y), 0.0f};
    m_moveStart = *current;
    // Never placed yet: the first placement jumps instead of sliding in from
    // the corner.
    if (current->x == 0.0f && current->y == 0.0f) m_moveStart = m_moveTarget;
}

void TitleButtonManager::FocusSprite::Exec() {
    KLibSpriteBg::Exec();
    if (m_moveTimer.GetState() != kIdle) {
        const std::int32_t t = SignedTime(m_moveTimer);
        // The target is the default, so the frame that ends the slide lands on it exactly. Before
        // that, going from 100 to 300 stands at 250 after 50 of 100 ms.
        KLibVector3 at = m_moveTarget;
        if (t < kMarkerSlideMs) {
            const float q = TitleEaseOut(t, kMarkerSlideMs);
            const auto axis = [&](float start, float target) {
                if (start == target) return target;
                if (t < 0) return start;
                return Mix(start, target, q);
            };
            at.x = axis(m_moveStart.x, m_moveTarget.x);
            at.y = axis(m_moveStart.y, m_moveTarget.y);
        } else {
            m_moveTimer.Reset(0, kIdle);
        }
        // The base method is named explicitly: this class's own SetPositionXYZ would restart the
        // slide on every frame.
        KLibSprite::SetPositionXYZ(static_cast<std::int32_t>(at.x), static_cast<std::int32_t>(at.y), 0);
    }
    const std::int32_t phase = m_fadeTimer.GetState();
    // With no fade under way the opacity and visibility stay as the last fade left them.
    if (phase == kIdle) return;
    const std::int32_t t = SignedTime(m_fadeTimer);
    std::int32_t alpha = 255;
    if (phase == kRunning) {
        if (t < 0) {
            alpha = 0;
        } else if (t < kMarkerFadeInMs) {
            // Half the fade-in, 120 of 240 ms, gives 255 * 120 / 240 = 127. Once the time is up,
            // alpha keeps its initial 255 and the timer goes idle.
            alpha = 255 * t / kMarkerFadeInMs;
        } else {
            m_fadeTimer.Reset(0, kIdle);
        }
        KLibSpriteBg::SetVisible(true);
    } else if (phase == kFadingOut) {
        if (t < kMarkerFadeOutMs) {
            // Half the fade-out, 150 of 300 ms, gives 127. The sprite must stay visible until the
            // time is up, or the fade would not be seen.
            alpha = t < 0 ? 255 : static_cast<std::int32_t>(255.0f * (1.0f - static_cast<float>(t) / kMarkerFadeOutMs));
            KLibSpriteBg::SetVisible(true);
        } else {
            m_fadeTimer.Reset(0, kIdle);
            alpha = 0;
            KLibSpriteBg::SetVisible(false);
        }
    }
    SetOpacity(static_cast<std::uint8_t>(alpha));
}

// --- TitleButtonManager ---

TitleButtonManager::TitleButtonManager(const char* pictureName, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        ref_ptr<AvgTitleButton> button = ref_ptr<AvgTitleButton>::New(pictureName, name);
        button->KLibSprite::SetVisible(false);
        AddChild(button.Get(), 0);
        m_buttons.push_back(button);
    }
    LinkButtons();
    m_focused = -1;
    m_focus = ref_ptr<FocusSprite>::New();
    // The marker object exists even when its picture does not load, so TrackFocus can use it
    // without a null check. It joins the tree only when it is first needed.
    if (ref_ptr<IKBg> marker = LoadBg(kFocusPicture, kPictureLoadFlags)) m_focus->SetBg(marker.Get());
}

TitleButtonManager::~TitleButtonManager() = default;

void TitleButtonManager::Layout(KLibBgInfo* layout, const std::vector<std::string>& names) {
    if (!layout) return;
    // Names and buttons are paired by index, and the shorter list sets the limit.
    const std::size_t count = std::min(names.size(), m_buttons.size());
    for (std::size_t i = 0; i < count; ++i) {
        KLibRect rect;
        const std::string layer = "%" + names[i];
        // The button "start" takes its place from the layer "%start"; without such a layer it
        // stays where it is.
        if (layout->GetLayerCount(layer.c_str()) > 0 && SUCCEEDED(layout->GetLayerRect(layer.c_str(), 0, &rect)))
            m_buttons[i]->SetPositionXYZ(rect.left, rect.top, 0);
        if (static_cast<std::int32_t>(i) < layout->GetLayerCount("%focus") &&
            SUCCEEDED(layout->GetLayerRect("%focus", static_cast<std::int32_t>(i), &rect)))
            m_focusPositions.push_back(KLibVector3{static_cast<float>(rect.left), static_cast<float>(rect.top), 0.0f});
    }
}

void TitleButtonManager::SetButtonEnable(const std::string& name, bool enable) {
    for (const ref_ptr<AvgTitleButton>& button : m_buttons)
        if (button->GetName() == name) button->SetEnable(enable);
    // The links skip disabled buttons, so they have to be worked out again after each change.
    LinkButtons();
}

// Links each button to its nearest enabled neighbours, earlier ones for left and up, later ones
// for right and down. There is no wrapping round: with nothing enabled on a side, that direction
// stays kNavigateNone.
void TitleButtonManager::LinkButtons() {
    const std::size_t count = m_buttons.size();
    for (std::size_t i = 0; i < count; ++i) {
        KLibJob::NavigationRecord record;
        record.left = record.up = record.right = record.down = KLibJob::kNavigateNone;
        // Testing before decreasing lets the unsigned index run from i - 1 down to 0; for i = 0
        // the body is never entered.
        for (std::size_t j = i; j-- > 0;)
            if (m_buttons[j]->IsEnable()) {
                record.left = record.up = KLibJob::NavigationLinkTo(m_buttons[j].Get());
                break;
            }
        for (std::size_t j = i + 1; j < count; ++j)
            if (m_buttons[j]->IsEnable()) {
                record.right = record.down = KLibJob::NavigationLinkTo(m_buttons[j].Get());
                break;
            }
        record.flag = 0;
        m_buttons[i]->SetNavigation(&record);
    }
}

// When several buttons are on, the first in list order is reported. Reading does not release the
// latch: the same name comes back until SetButtonsOn(false). An empty string means none.
std::string TitleButtonManager::GetPressedButton() const {
    for (const ref_ptr<AvgTitleButton>& button : m_buttons)
        if (button->IsOn()) return button->GetName();
    return {};
}

void TitleButtonManager::SuspendButtons(bool suspend) {
    // The lock also makes AvgTitleButton::Exec return early, so a suspended button's looks are not
    // updated.
    for (const ref_ptr<AvgTitleButton>& button : m_buttons) button->SetInputLock(suspend);
}

void TitleButtonManager::SetButtonsOn(bool on) {
    for (const ref_ptr<AvgTitleButton>& button : m_buttons) button->SetOn(on);
}

void TitleButtonManager::Exec() {
    const std::int32_t phase = m_timer.GetState();
    if (phase == kRunning) {
        const std::int32_t time = SignedTime(m_timer);
        // What is left of the manager's own delay is passed on to the buttons; once the delay is
        // over, nothing is added.
        const std::int32_t wait = std::max(0, -time);
        const auto n = static_cast<std::int32_t>(m_buttons.size());
        for (std::int32_t i = 0; i < n; ++i) {
            // With a duration of 800, five buttons and 590 ms still to wait, the third button (i =
            // 2) gets 320 + 590 = 910 ms. With no buttons the loop does not run, so nothing is
            // divided by 0.
            StartAfter(m_buttons[static_cast<std::size_t>(i)]->AppearTimer(), m_duration * i / n + wait, kIdle);
            m_buttons[static_cast<std::size_t>(i)]->KLibSprite::SetVisible(true);
        }
        // Finished here means that the delays have been handed out, not that the buttons have
        // appeared. It keeps the next frame from restarting them.
        m_timer.Reset(0, kFinished);
    } else if (phase == kFinished) {
        GiveFirstFocus();
        TrackFocus();
    }
}

// A keyboard player's first Return is not lost on the screen every start
// begins on. The pointer takes the focus over as soon as it moves onto a
// button; a focus it took before the buttons had all appeared is kept.
void TitleButtonManager::GiveFirstFocus() {
    if (m_firstFocusGiven) return;
    // Waits until every button has fully appeared, disabled ones included, since they go through
    // the same timer.
    for (const ref_ptr<AvgTitleButton>& button : m_buttons)
        if (button->AppearTimer().GetState() != kRunning) return;
    KLibRootJob* root = IsActive();
    if (!root) return;
    // A focus that already exists is left alone; otherwise the first enabled button in list order
    // takes it.
    if (!root->GetFocus()) {
        for (const ref_ptr<AvgTitleButton>& button : m_buttons) {
            if (!button->IsEnable()) continue;
            button->TakeFocus();
            break;
        }
    }
    // A button locked meanwhile (the dialog or the key test over the title)
    // takes no focus: it is given again once it can be.
    m_firstFocusGiven = root->GetFocus() != nullptr;
}

void TitleButtonManager::TrackFocus() {
    std::int32_t focused = -1;
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->HasFocus()) focused = static_cast<std::int32_t>(i);
    // A focused button without a marker position is treated like no focus, so the marker fades
    // out.
    if (focused >= 0 && static_cast<std::size_t>(focused) < m_focusPositions.size()) {
        if (focused == m_focused) return;
        m_focus->SetPosition(m_focusPositions[static_cast<std::size_t>(focused)]);
        // The fade-in belongs only to the step from no focus to some focus. Between two buttons
        // the marker just slides, at full opacity once its fade-in is over.
        if (m_focused == -1) m_focus->SetVisible(true);
        if (!m_focus->HasParent()) AddChild(m_focus.Get(), 0);
        m_focused = focused;
    } else if (m_focused != -1) {
        m_focus->SetVisible(false);
        if (!m_focus->HasParent()) AddChild(m_focus.Get(), 0);
        // Remembering -1 keeps the fade-out from being restarted on every frame and lets the next
        // focus fade the marker in again.
        m_focused = -1;
    }
}

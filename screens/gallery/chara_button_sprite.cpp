/*
 * Ties a tab button to a second, pulsing picture that shares its name. The constructor creates the
 * overlay sprite and starts the timer before SetUpOverlay picks the overlay's layer and hangs it
 * on the button. From then on the timer links the two halves: UpdateStateImage sets its state when
 * the look changes, and Exec turns that state and the elapsed time into the overlay's opacity.
 */
#include "screens/gallery/chara_button_sprite.h"

#include <algorithm>
#include <cmath>

#include "image/bg_helpers.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"

namespace {

constexpr std::int32_t kCharaButtonLoadOption = 5;
constexpr std::int32_t kCharaButtonFadeOutMs = 80;
// 128 + 128 sin(0.003925 t): a period of about 1600.8 ms.
constexpr double kPulseRate = 0.003925;

ref_ptr<IKBg> PictureOf(const char* path) { return LoadBg(path, kCharaButtonLoadOption); }

}  // namespace

CharaButtonSprite::CharaButtonSprite(const char* name, std::int32_t type, bool fireOnRelease)
    : AVGPtButton(PictureOf(kGalleryTabPicture).Get(), name ? name : "", type, fireOnRelease),
      m_name(name ? name : "") {
    CreateSpriteBg(m_overlay2);
    m_pulseTimer.Reset(0, 0);
    SetUpOverlay();
}

CharaButtonSprite::~CharaButtonSprite() = default;

bool CharaButtonSprite::HasOverlay() const { return m_overlay2 && m_overlay2->GetParent() == this; }

void CharaButtonSprite::SetUpOverlay() {
    if (!m_overlay2) return;
    const ref_ptr<IKBg> picture = PictureOf(kGalleryTabOverlayPicture);
    m_overlay2->SetBg(picture.Get());
    const std::int32_t entry = KLibBgInfo(picture.Get()).FindLayerByOption("%parts", m_name);
    // Without an entry of this name the overlay is never added as a child, so HasOverlay() stays
    // false.
    if (entry < 0) return;
    m_overlay2->SetLayer("%parts", entry);
    // The overlay lies under the button's look.
    const bool lookHangs = m_main && m_main->GetParent() == this;
    // Both sprites are added with the same value 0, so the look is taken off and added again to
    // come after the overlay.
    if (lookHangs) m_main->Detach();
    AddChild(m_overlay2.Get(), 0);
    if (lookHangs) AddChild(m_main.Get(), 0);
}

void CharaButtonSprite::SetComplete() {
    const ref_ptr<IKBg> button = PictureOf(kGalleryTabFullPicture);
    SetImage(button.Get(), m_name.c_str());
    const ref_ptr<IKBg> overlay = PictureOf(kGalleryTabFullOverlayPicture);
    const std::int32_t entry = KLibBgInfo(overlay.Get()).FindLayerByOption("%parts", m_name);
    // The button has its full picture by now; with no matching entry the overlay keeps the picture
    // it had.
    if (entry < 0 || !m_overlay2) return;
    m_overlay2->SetBg(overlay.Get());
    m_overlay2->SetLayer("%parts", entry);
}

void CharaButtonSprite::UpdateStateImage() {
    const std::int32_t index = GetStateIndex(GetStateFlags());
    if (index == 1 || index == 3) {
        // The timer restarts only when its state changes. Repeated calls in the same look would
        // otherwise set the pulse or the fade back to its beginning.
        if (m_pulseTimer.GetState() == 0) m_pulseTimer.Reset(0, 1);
    } else if (m_pulseTimer.GetState() == 1) {
        m_pulseTimer.Reset(0, 0);
    }
    AVGPtButton::UpdateStateImage();
}

void CharaButtonSprite::Exec() {
    AVGPtButton::Exec();
    if (!m_overlay2) return;
    const auto t = static_cast<std::int32_t>(m_pulseTimer.GetTime());
    std::int32_t opacity = 0;
    if (m_pulseTimer.GetState() == 0) {
        if (t < 0) {
            opacity = 255;
        } else if (t < kCharaButtonFadeOutMs) {
            // Halfway, at t = 40, this gives 255 * 0.5 = 127.5, cut to 127; from t = 80 on the
            // opacity stays 0.
            opacity = static_cast<std::int32_t>(255.0 * (1.0 - static_cast<double>(t) / kCharaButtonFadeOutMs));
        }
    } else {
        // The pulse begins at 128 for t = 0, peaks at 255 near t = 400 and reaches 0 near t =
        // 1200.
        opacity = static_cast<std::int32_t>(128.0 + 128.0 * std::sin(kPulseRate * t));
    }
    // The sine formula is bounded by 256, which would wrap to 0 in a byte; the clamp holds it at
    // 255.
    m_overlay2->SetOpacity(static_cast<std::uint8_t>(std::clamp(opacity, 0, 255)));
}

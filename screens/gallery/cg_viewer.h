// The gallery's CG viewer: the seen variations of one CG full screen, one at
// a time with a cross-fade between them, and a strip of their thumbnails
// (grey places for the unseen ones) at the bottom of the screen that fades in
// while the pointer moves over the lower third. A click on a thumbnail shows
// its variation, a click elsewhere, Return, Space or the cursor-right key the
// next seen one, the cursor-left key the one before; the viewer ends after
// the last one or on the cancel action.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "screens/gallery/gallery_data.h"
#include "ui/ui_button.h"

class KLibSpriteBg;
class KLibSpriteBox;
struct IKBg;

// The cancel action (Escape, the right button).
inline constexpr std::uint32_t kActionCancel = 0x10000020;

// One thumbnail of the strip: full opacity while it has the focus, else 180.
class CgBt : public KLibUIButton {
public:
    explicit CgBt(const char* thumbnailPath);
    ~CgBt() override;
    void Exec() override;

protected:
    CgBt();

    ref_ptr<KLibSpriteBg> m_picture;
};

// The place of a variation not seen yet: a grey 224 x 126 box.
class CgBtDmy : public CgBt {
public:
    CgBtDmy();
    ~CgBtDmy() override;
    void Exec() override;

private:
    ref_ptr<KLibSpriteBox> m_box;
};

// The full-screen click area and the strip's parent: the strip fades in
// over 300 ms while the pointer moves in the lower third, and out over
// 600 ms when it leaves it or rests there for 1.6 s; a reversal starts from
// the opacity reached.
class MotherSp : public KLibUIButton {
public:
    static constexpr std::int32_t kHiding = 0;
    static constexpr std::int32_t kShowing = 1;

    MotherSp();
    ~MotherSp() override;
    void Exec() override;

    std::int32_t GetFadeState() const { return m_fadeTimer.GetState(); }

private:
    void SwitchToShowing();
    void SwitchToHiding();
    std::uint8_t FadeOpacity();

    KLibTimeCounter m_fadeTimer;
    KLibTimeCounter m_idleTimer;
};

// Runs the viewer for the CG until it ends. Transition times are scaled by
// `fadeScale`.
void WatchCgVariations(const CgData& cg, double fadeScale);

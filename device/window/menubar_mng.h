// KLibMenubarMng: the job that decides when the menu bar is up. In window
// mode the bar is always wanted; in full screen only while the cursor rests
// in a band at the top of the screen, appearing once it has stayed there
// longer than the show delay and going once it has stayed away longer than
// the hide delay. While the cursor is in the band, the keyboard service is
// suppressed for the frame, so clicks and keys aimed at the menu do not reach
// the game.
#pragma once

#include <cstdint>

#include "device/window/menubar_band.h"
#include "kernel/job.h"
#include "kernel/time_counter.h"

class KLibMenubar;

class KLibMenubarMng : public KLibJob {
public:
    static constexpr std::int32_t kDefaultShowDelayMs = 150;
    static constexpr std::int32_t kDefaultHideDelayMs = 200;

    // Each frame, for the menu bar the main window holds; nothing without a
    // window or a menu bar.
    void Exec() override;
    void SetPopupDelays(std::int32_t showDelayMs, std::int32_t hideDelayMs);

protected:
    // A change between wanted and not wanted restarts the phase timer; the
    // bar shows once wanted for longer than the show delay (every frame, so
    // a changed description is rebuilt) and hides once unwanted for longer
    // than the hide delay.
    void UpdatePopup(bool wanted, KLibMenubar& menubar, void* window, bool shown);

private:
    KLibTimeCounter m_phase;  // its state: 1 while the bar is wanted
    std::int32_t m_showDelay = kDefaultShowDelayMs;
    std::int32_t m_hideDelay = kDefaultHideDelayMs;
    KLibMenubarBand m_band;
};

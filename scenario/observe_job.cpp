#include "scenario/observe_job.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "data/cdb_node.h"
#include "device/display.h"
#include "device/input.h"
#include "device/mouse.h"
#include "device/sound.h"
#include "kernel/app_manager.h"
#include "kernel/if_singleton.h"
#include "kernel/numeric.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "scenario/config_values.h"
#include "scenario/sc_actions.h"
#include "sprite/sprite_draw_state.h"

namespace {

template <class I>
I* Service(const IID& iid) {
    return KLibIfSingleton<I>::Get(iid);
}

bool HasBits(IKInput* keyboard, std::uint32_t action, std::uint32_t bits) {
    return (keyboard->GetAction(action) & bits) != 0;
}

// A position plus half a size, kept in the integer range.
std::int32_t Middle(float position, std::int32_t size) {
    const std::int64_t middle = static_cast<std::int64_t>(TruncToInt32(position)) + size / 2;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(middle, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Where the cursor goes for a sprite: the middle of its box on the screen.
// Untransformed: the truncated position plus half the size (the position is
// taken as it is, whatever the origin offset). Transformed: the mean of the
// four corners.
KLibPoint CursorTarget(const KLibSpriteDrawState& state) {
    if (state.transformEnabled) {
        const KLibVector3* quad = state.quad;
        const float x = (quad[0].x + quad[1].x + quad[2].x + quad[3].x) * 0.25f;
        const float y = (quad[0].y + quad[1].y + quad[2].y + quad[3].y) * 0.25f;
        return KLibPoint{TruncToInt32(x), TruncToInt32(y)};
    }
    return KLibPoint{Middle(state.position.x, state.size.width), Middle(state.position.y, state.size.height)};
}

bool IsSceneTransitionRunning() {
    IKDisplay* display = Service<IKDisplay>(IID_IKDisplay);
    IKSceneFader* fader = display ? display->GetSceneFader() : nullptr;
    return fader && fader->IsRunning();
}

// Without a current application nothing is in front of the user.
bool IsApplicationActive() {
    IKApp* app = GetApp();
    return app && app->IsActive();
}

}  // namespace

namespace {

std::int32_t ComputeAttenuation(std::int32_t steps) {
    // The level is stepped in single precision, as the settings were tuned
    // with: the steps 6 and 8 come out one above a thousand times the step.
    std::int32_t level = 10000;
    if (steps != 10) {
        const float fraction = static_cast<float>(steps) / 10.0f;
        const float rest = (1.0f - fraction) * 10000.0f;
        level = 10000 - static_cast<std::int32_t>(rest);
    }
    const double attenuation = -10000.0 + std::trunc(2500.0 * std::log10(static_cast<double>(std::max(1, level))));
    return static_cast<std::int32_t>(std::clamp(attenuation, -10000.0, 0.0));
}

}  // namespace

std::int32_t ToAttenuation(std::int32_t setting) {
    // Eleven steps, read three times a frame: each logarithm is taken once.
    static const std::array<std::int32_t, 11> kAttenuations = [] {
        std::array<std::int32_t, 11> table{};
        for (std::int32_t steps = 0; steps <= 10; ++steps) table[steps] = ComputeAttenuation(steps);
        return table;
    }();
    return kAttenuations[std::clamp(setting, -10, 0) + 10];
}

void KLibScenario::ObserveJob::Exec() {
    if (!m_owner) return;
    // Before Init and after Clear the player has no trees to observe.
    IKCDBNode* system = m_owner->GetSystemRoot();
    if (!system) return;
    KLibRootJob* root = IsActive();
    KLibJob* focus = root ? root->GetFocus() : nullptr;

    ObserveSkipMode(system, focus);
    EndAutoPlay(system);
    IKCDBNode* config = m_owner->GetConfigNode();
    if (config) {
        ApplyVolumes(config);
        FollowFocus(config, focus);
    }
    // Whatever the cursor did: a focus change that was not followed now (a
    // transition ran, the window was inactive) is never followed later.
    m_lastFocus = focus;
    if (config) ApplyCursorHiding(config);
    CaptureOnKey();
}

void KLibScenario::ObserveJob::ObserveSkipMode(IKCDBNode* system, KLibJob* focus) {
    std::int32_t mode = kScSkipNone;
    if (m_owner->IsRequestRunning()) {
        system->SetLong("avg/auto_play/state", 0);
        system->SetLong("avg/skip_to_menu/state", 0);
    } else {
        // While a control holds the focus (a menu is open) the keys belong
        // to it.
        IKInput* keyboard = Service<IKInput>(IID_IKInput);
        if (!focus && keyboard) {
            if (HasBits(keyboard, KLIB_SC_ACTION_PUSH, kActionPressed) ||
                HasBits(keyboard, KLIB_SC_ACTION_PAGEDOWN, kActionPressed))
                mode = kScSkipNextPage;
            if (HasBits(keyboard, KLIB_SC_ACTION_SHIFT, kActionHeld)) mode = kScSkipShift;
            if (HasBits(keyboard, KLIB_SC_ACTION_CTRLSKIP, kActionHeld)) mode = kScSkipControl;
        }
        if (m_owner->GetPendingRequest()) mode = kScSkipNextPage;
        mode = ObserveSkipToMenu(system, mode);
    }
    m_owner->m_skipMode = mode;
}

std::int32_t KLibScenario::ObserveJob::ObserveSkipToMenu(IKCDBNode* system, std::int32_t mode) {
    if (system->GetLong("avg/skip_to_menu/enable") != 0) {
        m_skipToMenuStopPosted = false;
        return system->GetLong("avg/skip_to_menu/state") != 0 ? kScSkipToMenu : mode;
    }
    if (!m_skipToMenuStopPosted) {
        m_skipToMenuStopPosted = true;
        m_owner->PostRequest("skip_to_menu", "stop");
    }
    return mode;
}

void KLibScenario::ObserveJob::EndAutoPlay(IKCDBNode* system) {
    if (system->GetLong("avg/auto_play/enable") == 0 || system->GetLong("avg/skip_to_menu/state") == 1)
        system->SetLong("avg/auto_play/state", 0);
}

void KLibScenario::ObserveJob::ApplyVolumes(IKCDBNode* config) {
    // Mute silences the master only; the music and effect levels keep
    // following their settings, so unmuting restores them as they were.
    if (IKPcmDevice* device = Service<IKPcmDevice>(IID_IKPcmDevice)) {
        const bool muted = config->GetLong("sound/mute") != 0;
        device->SetMasterVolume(muted ? kScSilentVolume : ToAttenuation(config->GetLong("sound/master")));
    }
    if (IKMusicMng* music = Service<IKMusicMng>(IID_IKMusicMng))
        music->SetVolume(ToAttenuation(config->GetLong("sound/bgm")));
    if (IKSeMng* effects = Service<IKSeMng>(IID_IKSeMng))
        effects->SetVolume(ToAttenuation(config->GetLong("sound/se")));
}

void KLibScenario::ObserveJob::FollowFocus(IKCDBNode* config, KLibJob* focus) {
    IKMouse* mouse = Service<IKMouse>(IID_IKMouse);
    if (!mouse) return;
    if (std::strcmp(config->GetString("control/mouse_move"), "enable") != 0) return;
    if (IsSceneTransitionRunning() || !IsApplicationActive()) return;
    if (!focus || focus == m_lastFocus || !focus->GetNavigation()) return;
    const KLibSpriteDrawState* state = focus->GetDrawState();
    if (!state) return;
    const KLibPoint target = CursorTarget(*state);
    mouse->ResetCursorIdle();
    mouse->SetPos(target.x, target.y, true);
}

void KLibScenario::ObserveJob::ApplyCursorHiding(IKCDBNode* config) {
    IKMouse* mouse = Service<IKMouse>(IID_IKMouse);
    if (!mouse) return;
    if (const auto delay = CursorHideDelayFromSetting(config->GetString("control/mouse_hide")))
        mouse->SetCursorAutoHide(*delay);
}

void KLibScenario::ObserveJob::CaptureOnKey() {
    IKInput* keyboard = Service<IKInput>(IID_IKInput);
    if (keyboard && HasBits(keyboard, KLIB_SC_ACTION_SNAPSHOT, kActionPressed)) m_owner->SaveScreenshot();
}

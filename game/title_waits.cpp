#include "game/title_waits.h"

#include "device/sound.h"
#include "director/fader/scene_fader_calls.h"
#include "director/transitions/sf_cross_fade.h"
#include "kernel/app_manager.h"
#include "kernel/frame_activity.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "kernel/time_counter.h"

namespace {

constexpr std::uint32_t kSceneMusicFadeMs = 4000;
constexpr std::uint32_t kSceneCrossFadeMs = 2000;
constexpr std::int32_t kCrossFadeEasing = 4;

}  // namespace

void WaitMs(std::int32_t milliseconds) {
    // Without an application no frame would ever move the clock.
    if (milliseconds <= 0 || !GetApp()) return;
    KLibTimeCounter stopwatch;
    stopwatch.Reset();
    const auto total = static_cast<std::uint32_t>(milliseconds);
    for (std::uint32_t elapsed = 0; elapsed < total; elapsed = stopwatch.GetTime()) {
        // The wait ends on time even when the frames before it are quiet.
        frame_activity::NoteDueIn(total - elapsed);
        RunFrame();
    }
}

void FadeOutGameScene() {
    if (IKMusicMng* music = KLibIfSingleton<IKMusicMng>::Get(IID_IKMusicMng)) music->Stop(kSceneMusicFadeMs);
    PrepareSceneFade();
    RunFrame();
    RunSceneFade(new SfCrossFade(kCrossFadeEasing), kSceneCrossFadeMs);
    PrepareSceneFade();
}

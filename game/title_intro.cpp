// The title opening: the brand logo while a greeting speaks, the caution
// screen, then a fade to white from which the title cross-fades in. A new
// key or button press during the logo or the caution hold shortens the rest.
#include <memory>
#include <string>
#include <vector>

#include "device/input.h"
#include "director/fader/scene_fader_calls.h"
#include "director/transitions/sf_cross_fade.h"
#include "director/voice/sc_voice_mng.h"
#include "game/app_class.h"
#include "game/title_voice.h"
#include "game/title_waits.h"
#include "image/bg_helpers.h"
#include "kernel/frame_activity.h"
#include "kernel/if_singleton.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "kernel/time_counter.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite_box.h"

namespace {

constexpr char kLogoPicture[] = "pic/parts/title/brand_logo";
constexpr char kCautionPicture[] = "pic/parts/title/caution.png";
constexpr std::int32_t kPictureLoadFlags = 5;
constexpr std::int32_t kOpeningKey = 0;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::int32_t kCrossFadeEasing = 4;

constexpr std::uint32_t kFirstFadeMs = 900;
constexpr std::uint32_t kLogoHoldMs = 1200;
constexpr std::uint32_t kFadeMs = 900;
constexpr std::uint32_t kSkippedFadeMs = 200;
constexpr std::uint32_t kGreetingWaitMs = 2000;
constexpr std::uint32_t kCautionHoldMs = 1400;
constexpr std::int32_t kWhitePauseMs = 300;

const std::vector<std::string>& GreetingNames() {
    static const std::vector<std::string> names = {"sys_s1", "sys_k1", "sys_t1", "sys_a1"};
    return names;
}

void CrossFade(std::uint32_t milliseconds) { RunSceneFade(new SfCrossFade(kCrossFadeEasing), milliseconds); }

bool AnyNewPress() {
    IKInput* keyboard = KLibIfSingleton<IKInput>::Get(IID_IKInput);
    return keyboard && keyboard->IsAnyPressed();
}

// A picture that does not load (the picture manager has shown its error
// box) leaves the sprite empty; the opening's timings stay as they are.
void ShowPicture(KLibSpriteBg* sprite, const char* name) {
    if (!sprite) return;
    const ref_ptr<IKBg> picture = LoadBg(name, kPictureLoadFlags);
    sprite->SetBg(picture.Get());
    if (!picture) sprite->SetSize(0, 0);
}

bool AnyVoicePlaying(const TitleVoices& voices) {
    bool playing = false;
    for (const std::unique_ptr<KLibScVoiceMng>& voice : voices)
        if (voice && voice->IsPlaying(KLibScVoiceMng::kAllChannels)) playing = true;
    return playing;
}

// Frames until the stopwatch reaches the hold; true when a new press ended
// it early.
bool HoldPicture(AppClass& app, KLibTimeCounter& stopwatch, std::uint32_t holdMs) {
    stopwatch.Reset();
    for (std::uint32_t elapsed = 0; elapsed < holdMs; elapsed = stopwatch.GetTime()) {
        // The hold ends on time even when the frames before it are quiet.
        frame_activity::NoteDueIn(holdMs - elapsed);
        app.DoFrame();
        if (AnyNewPress()) return true;
    }
    return false;
}

// The opening's sprites; the tree holds a reference to each, so they are
// taken out of it however the opening ends (also by the quit exception).
struct OpeningSprites {
    ref_ptr<KLibSpriteBg> picture;
    ref_ptr<KLibSpriteBox> white;

    ~OpeningSprites() {
        if (picture) picture->Detach();
        if (white) white->Detach();
    }
};

}  // namespace

void AppClass::LoadTitleIntroAhead() { LoadBgAhead(kLogoPicture); }

void AppClass::RunTitleIntro() {
    KLibRootJob* root = KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob);
    KLibTimeCounter stopwatch;
    KLibTimeCounter greetingWatch;
    bool skipped = false;

    // Declared first, so the greeting is cut after the sprites left.
    TitleVoices greeting = PlayRandomTitleVoice(GreetingNames());
    OpeningSprites sprites;
    ref_ptr<KLibSpriteBg>& picture = sprites.picture;
    ref_ptr<KLibSpriteBox>& white = sprites.white;
    CreateSpriteBg(picture);
    // The fade starts from the screen as it is before the logo: the logo is
    // only taken once those frames are out, while its decode (started with
    // the settings) finishes on its worker.
    PrepareSceneFade();
    ShowPicture(picture.Get(), kLogoPicture);
    if (root && picture) root->AddChild(picture.Get(), kOpeningKey);
    CrossFade(kFirstFadeMs);

    skipped = HoldPicture(*this, stopwatch, kLogoHoldMs);

    PrepareSceneFade();
    ShowPicture(picture.Get(), kCautionPicture);
    CrossFade(skipped ? kSkippedFadeMs : kFadeMs);

    // The greeting's end, never skipped and never longer than its limit.
    greetingWatch.Reset();
    for (;;) {
        const bool playing = AnyVoicePlaying(greeting);
        const std::uint32_t waited = greetingWatch.GetTime();
        if (waited > kGreetingWaitMs) break;
        // The voice's end is polled: frames keep their pacing while it plays.
        if (playing) frame_activity::NoteBusy();
        frame_activity::NoteDueIn(kGreetingWaitMs - waited + 1);
        DoFrame();
        if (!playing) break;
    }

    CreateSpriteBox(white);
    if (white) {
        white->SetSize(GetDescription().logicalWidth, GetDescription().logicalHeight);
        white->SetColor(kWhite);
    }
    if (!skipped) skipped = HoldPicture(*this, stopwatch, kCautionHoldMs);

    PrepareSceneFade();
    if (root && white) root->AddChild(white.Get(), kOpeningKey);
    if (picture) picture->Detach();
    CrossFade(skipped ? kSkippedFadeMs : kFadeMs);

    WaitMs(kWhitePauseMs);
    // The white screen, frozen, is where the title's transition starts; the
    // box can leave under it.
    PrepareSceneFade();
}

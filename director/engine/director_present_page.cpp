// Page presentation: the order in which a page's flags, sound, history,
// scene change, voice and text are taken on, then the wait and the page's
// end.
#include <string>

#include "device/display.h"
#include "director/engine/page_timing.h"
#include "director/engine/published.h"
#include "director/engine/sc_director.h"
#include "director/engine/sc_music_mng.h"
#include "director/fader/scene_fader_calls.h"
#include "director/layer/sc_layer.h"
#include "director/stand/stand_mng.h"
#include "director/transitions/sf_cross_fade.h"
#include "director/voice/sc_voice_mng.h"
#include "kernel/app_manager.h"
#include "kernel/if_singleton.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "sprite/sprite.h"
#include "ui/sc_text_window.h"

namespace {

// Takes one page from its flags to its end, with PresentPage calling the other steps in a fixed
// order. Many steps run frames themselves through RunFrame, so the skip level and the player's
// state can change between two lines and are read again where they matter. ChangeScene picks one
// of five ways to reach the new picture. One of them lifts the text window above a transition that
// is still running; m_textWindowRaised remembers this until EndPage, or the guard on an early
// exit, puts the window back.
constexpr std::int32_t kPresentTextWindowKey = 100;
// Above the scene transition, which the fader draws over the root job's
// children below it.
constexpr std::int32_t kRaisedTextWindowKey = 10001;
// From this skip level on, a page is passed without a transition, a voice or timed fades.
constexpr std::int32_t kPresentSkippingLevel = 3;
constexpr std::int32_t kPresentCrossFadeEasing = 4;

IKSceneFader* PresentSceneFader() {
    IKDisplay* display = KLibIfSingleton<IKDisplay>::Get(IID_IKDisplay);
    return display ? display->GetSceneFader() : nullptr;
}

// Tells a stored number, 0 included, from a value that is missing or of another type.
bool HasLong(IKCDBNode* node, const char* path) {
    IKCDBData* data = node ? node->GetData(path) : nullptr;
    return data && data->GetType() == CDB_TYPE_LONG;
}

std::string StringAt(IKCDBNode* node, const char* path) {
    const char* text = node ? node->GetString(path) : nullptr;
    return text ? text : "";
}

}  // namespace

// Undoes RaiseTextWindow when PresentPage is left before EndPage has done so. It holds a plain
// pointer, so the director must outlive it; as a local of PresentPage it does.
class KLibScDirector::RaisedWindowGuard {
public:
    explicit RaisedWindowGuard(KLibScDirector& director) : m_director(&director) {}
    ~RaisedWindowGuard() {
        if (m_director && m_director->m_textWindowRaised) m_director->LowerTextWindow();
    }
    RaisedWindowGuard(const RaisedWindowGuard&) = delete;
    RaisedWindowGuard& operator=(const RaisedWindowGuard&) = delete;
    void Release() { m_director = nullptr; }

private:
    KLibScDirector* m_director;
};

// --- The page ---

KLIB_SC_SEQ_RESULT KLibScDirector::PresentPage() {
    IKScPlayer* player = GetPlayer();
    if (!player) return 1;
    if (m_standManager) m_standManager->ResetMode();
    ReadPageFlags(player->GetPageNode());
    UpdateMuteState();
    UpdateContinualEffects(player->GetPageNode());

    // The continual effects may have moved the player on: this reading holds.
    IKCDBNode* page = player->GetPageNode();
    IKCDBNode* prev = player->GetPrevPageNode();
    ReadPageFlags(page);
    if (!page) return 1;
    if (IKCDBNode* system = player->GetSystemRoot())
        system->SetLong("savedata/history/quickprocess", GetSkipLevel() >= kPresentSkippingLevel ? 1 : 0);

    // A copy of its own, because the text is used again after ChangeScene has run frames.
    const std::string text = StringAt(page, "text/text");
    if (!text.empty()) player->Capture(page, m_pageFlags.closeTextAtEnd);
    const std::int32_t autoWait = GetAutoWaitTime(text.c_str());

    const bool hide = page->GetLong("page_setting/window/hide") != 0;
    const std::int32_t effectTime = GetConstant("default_effecttime").GetInt();
    // A page that stores 0 keeps its waiting transition; only a missing or non-number value
    // becomes 1. It is written into the page because ChangeScene and SceneFade each read it from
    // there.
    if (!HasLong(page, "page_setting/scene_fade/nonwait")) page->SetLong("page_setting/scene_fade/nonwait", 1);

    // A quit leaves the page from inside any frame: the window still goes
    // back where it lives.
    RaisedWindowGuard lowerOnQuit(*this);
    if (m_standManager) m_standManager->CheckSceneMode(prev, page);
    ChangeScene(page, prev, hide, effectTime);
    UpdatePageMusic(page, prev);
    // The level is asked again here, since skipping may have begun or ended during the frames of
    // ChangeScene.
    if (GetSkipLevel() < kPresentSkippingLevel) StartPageVoice(page);
    // Restarted after the scene change, so the timer leaves out the transition's frames but counts
    // whatever time ShowPageText takes.
    m_pageTimer.Reset(0);
    if (!text.empty()) ShowPageText(page, text, autoWait, effectTime);

    const KLIB_SC_SEQ_RESULT result = WaitPage(!text.empty(), autoWait);
    EndPage(!text.empty());
    lowerOnQuit.Release();
    return result;
}

// The skipping and dynamic branches return early; the other three end in WaitForStands, which runs
// at least one frame. Each of those three calls PrepareSceneFade before BuildPlanes changes the
// planes, and that order must stay.
void KLibScDirector::ChangeScene(IKCDBNode* page, IKCDBNode* prev, bool hide, std::int32_t effectTime) {
    if (GetSkipLevel() >= kPresentSkippingLevel) {
        BuildPlanes(page, prev, 0);
        FadeMessageWindow(hide, 0);
        if (m_standManager) {
            m_standManager->SetupStands();
            m_standManager->FinishMoves(2);
        }
        return;
    }
    // A dynamic page gives the effect time to the planes and the window themselves and starts no
    // scene transition.
    if (page->GetLong("page_setting/scene_fade/dynamic") != 0) {
        BuildPlanes(page, prev, effectTime);
        FadeMessageWindow(hide, effectTime);
        return;
    }
    const std::uint32_t changes = ComparePlanes(page, prev);
    // With no plane changed, the planes are still rebuilt, behind a cross-fade of length 0.
    if (changes == 0) {
        PrepareSceneFade();
        BuildPlanes(page, prev, 0);
        RunSceneFade(new SfCrossFade(kPresentCrossFadeEasing), 0);
    } else if (page->GetLong("page_setting/scene_fade/nonwait") == 0) {
        PrepareSceneFade();
        RunFrame();
        BuildPlanes(page, prev, 0);
        FadeMessageWindow(hide, 0);
        if (m_standManager) {
            m_standManager->SetupStands();
            m_standManager->FinishMoves(3);
        }
        RunFrame();
        SceneFade(page, changes);
    } else {
        // SceneFade will only start this transition, so the page's text appears while it runs. The
        // window is therefore raised first, or the transition would be drawn over it.
        FadeMessageWindow(hide, effectTime);
        RaiseTextWindow();
        RunFrame();
        PrepareSceneFade();
        RunFrame();
        BuildPlanes(page, prev, 0);
        RunFrame();
        SceneFade(page, changes);
    }
    WaitForStands();
}

// Frames while the stands move, as long as the player does not skip past
// the level the effect line asked to wait at.
void KLibScDirector::WaitForStands() {
    if (m_standManager) {
        m_standManager->SetupStands();
        // Each condition is checked anew every frame. With a wait level of 2, skip mode 1 keeps
        // waiting and skip mode 2 ends the loop.
        IKScPlayer* player = GetPlayer();
        while (player && GetApp() && m_standManager->GetWaitLevel() > 0 && m_standManager->IsMoving() &&
               player->GetSkipMode() < m_standManager->GetWaitLevel())
            RunFrame();
        // Cleared so that a wait asked for on this page does not hold up the next one.
        m_standManager->SetWaitLevel(0);
    }
    RunFrame();
}

void KLibScDirector::StartPageVoice(IKCDBNode* page) {
    const std::string voice = StringAt(page, "text/voice");
    if (voice.empty() || !m_voiceManager) return;
    m_voiceManager->Play(voice.c_str(), StringAt(page, "text/true_name").c_str(),
                         page->GetLong("page_setting/voice_setting/volume"), -1);
    m_voiceManager->Start(-1);
}

void KLibScDirector::ShowPageText(IKCDBNode* page, const std::string& text, std::int32_t autoWait,
                                  std::int32_t effectTime) {
    // A page with text brings the window in, even if its hide value made ChangeScene fade it out.
    FadeMessageWindow(false, effectTime);
    IKScPlayer* player = GetPlayer();
    IKCDBNode* config = player ? player->GetConfigNode() : nullptr;
    if (m_textWindow) {
        m_textWindow->SetSpeaker(StringAt(page, "text/name").c_str(), StringAt(page, "text/true_name").c_str(),
                                 StringAt(page, "text/voice").c_str(),
                                 page->GetLong("page_setting/voice_setting/volume"));
        m_textWindow->SetText(text.c_str());
        m_textWindow->SetState("text_effect");
        // Speed 0 completes the text at once, but only on pages whose flags allow it. It must
        // follow SetState, which begins the effect being finished.
        if (m_pageFlags.flushAllowed && config && config->GetLong("view/text_speed") == 0)
            m_textWindow->FinishState(0);
        const std::int32_t speed = config ? config->GetLong("view/text_speed") : 0;
        // The first value grows with the square of the speed, the second in step with it: speed 10
        // gives 40 and 200, speed 5 gives 15 and 100. Multiplying before dividing keeps the
        // rounding small.
        m_textWindow->SetTextSpeed((speed + 10) * speed / 5, speed * 20);
    }
    if (m_pageFlags.useAutoWait) m_pageFlags.waitTime = autoWait;
}

std::int32_t KLibScDirector::GetAutoWaitTime(const char* text) {
    IKScPlayer* player = GetPlayer();
    IKCDBNode* config = player ? player->GetConfigNode() : nullptr;
    return AutoWaitTime(text, config ? config->GetLong("control/autoplay_speed") : 0);
}

// --- The page's end ---

void KLibScDirector::EndPage(bool hasText) {
    if (m_textWindow) m_textWindow->ShowWaitCursor(false);
    if (IsTransitionShown()) StepSceneFader();
    if (m_textWindow) m_textWindow->FinishState(0);
    if (m_standManager) m_standManager->FinishMoves(1);
    FinishLayerChanges();
    RunFrame();
    if (hasText) RecordSavePoint();
    IKScPlayer* player = GetPlayer();
    IKCDBNode* config = player ? player->GetConfigNode() : nullptr;
    if (config && StringAt(config, "sound/stop_voice_pageend") == "enable" && m_voiceManager)
        m_voiceManager->Stop(-1, 300);
    if (m_musicJob) m_musicJob->FinishFade();
    if (m_pageFlags.closeTextAtEnd && m_textWindow) m_textWindow->ClearText();
    const bool skipping = GetSkipLevel() >= kPresentSkippingLevel;
    // At most one more frame follows: always when not skipping, but when skipping only if the
    // window had to be moved back.
    if (m_textWindowRaised) {
        LowerTextWindow();
        if (skipping) RunFrame();
    }
    if (!skipping) RunFrame();
}

// --- Scene pieces ---

bool KLibScDirector::IsTransitionShown() {
    IKSceneFader* fader = PresentSceneFader();
    return fader && fader->IsRunning();
}

bool KLibScDirector::IsAnyLayerChanging() {
    for (const auto& [name, layer] : m_layers)
        if (layer && layer->IsChanging()) return true;
    return false;
}

void KLibScDirector::FinishLayerChanges() {
    for (const auto& [name, layer] : m_layers)
        if (layer && layer->IsChanging()) layer->FinishChange();
}

// Without a window or root job nothing moves and the flag stays as it was, so no lowering is owed.
void KLibScDirector::RaiseTextWindow() {
    ref_ptr<KLibRootJob> root = PublishedService<KLibRootJob>(IID_KLibRootJob);
    if (!m_textWindow || !root) return;
    root->AddChild(m_textWindow.Get(), kRaisedTextWindowKey);
    m_textWindowRaised = true;
}

void KLibScDirector::LowerTextWindow() {
    if (m_textWindow && m_sceneSprite) m_sceneSprite->AddChild(m_textWindow.Get(), kPresentTextWindowKey);
    // Cleared even when the window or scene sprite is gone, so neither EndPage nor the guard tries
    // again.
    m_textWindowRaised = false;
}

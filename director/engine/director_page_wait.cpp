// The wait of a presented page: passes of one frame until input, a timed or
// auto-play end, skipping or a request ends the page, and the fades of the
// message window.
#include "device/input.h"
#include "director/engine/page_timing.h"
#include "director/engine/published.h"
#include "director/engine/sc_director.h"
#include "director/fader/scene_fader_calls.h"
#include "director/stand/stand_mng.h"
#include "director/voice/sc_voice_mng.h"
#include "kernel/app_manager.h"
#include "kernel/frame_activity.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "scenario/sc_actions.h"
#include "ui/sc_text_window.h"

namespace {

constexpr std::int32_t kSkippingLevel = 3;
constexpr std::int32_t kGoOn = -1;

// The actions that end a waiting page, asked in this order.
constexpr std::uint32_t kPageAdvanceActions[] = {KLIB_SC_ACTION_PUSH, KLIB_SC_ACTION_PAGEDOWN,
                                                 KLIB_SC_ACTION_CTRLSKIP, KLIB_SC_ACTION_TABSKIP};

// A page-advance action went down this frame while no sprite holds the
// input focus.
bool IsPageAdvancePressed() {
    ref_ptr<KLibRootJob> root = PublishedService<KLibRootJob>(IID_KLibRootJob);
    if (root && root->GetFocus()) return false;
    ref_ptr<IKInput> input = PublishedService<IKInput>(IID_IKInput);
    if (!input) return false;
    for (const std::uint32_t action : kPageAdvanceActions)
        if ((input->GetAction(action) & kActionPressed) != 0) return true;
    return false;
}

}  // namespace

KLIB_SC_SEQ_RESULT KLibScDirector::WaitPage(bool hasText, std::int32_t autoWait) {
    bool first = true;
    for (;;) {
        const std::int32_t result = WaitPass(hasText, autoWait, first);
        if (result != kGoOn) return result;
        // Without an application no frame runs: nothing could ever end it.
        if (!GetApp()) return 1;
    }
}

std::int32_t KLibScDirector::WaitPass(bool hasText, std::int32_t autoWait, bool& first) {
    m_stopRequested = false;
    // Skipping, the first pass runs no frame: a whole text is then seen at
    // once and the page ends at the next pass.
    if (!(first && GetSkipLevel() >= kSkippingLevel)) RunFrame();
    first = false;
    IKScPlayer* player = GetPlayer();
    if (!player) return 1;
    const std::int32_t level = GetSkipLevel();
    const bool quiet = !IsAnyLayerChanging() && !IsTransitionShown();

    if (m_pageFlags.flushAllowed && player->GetSkipMode() >= 1) {
        if (level >= kSkippingLevel && m_textWindow) m_textWindow->FinishState(0);
        if (m_standManager) m_standManager->FinishMoves(1);
    }
    if (!hasText) return quiet ? 1 : kGoOn;
    if (m_textWindow && m_textWindow->IsBusy()) {
        if (level >= 1) {
            m_textWindow->FinishState(0);
            if (m_standManager) m_standManager->FinishMoves(1);
        }
        return kGoOn;
    }
    if (m_pageFlags.acceptInput) {
        const std::int32_t result = WaitIdlePass(autoWait);
        if (result != kGoOn) return result;
    }
    if (level >= kSkippingLevel || m_stopRequested) return 1;

    const bool voicePlaying = m_voiceManager && m_voiceManager->IsPlaying(-1);
    if (voicePlaying || !quiet) {
        // A timed page ends once its voice has: that end is only seen by a
        // frame, which keeps its pacing meanwhile.
        if (voicePlaying && m_pageFlags.waitTime > 0) frame_activity::NoteBusy();
        return kGoOn;
    }
    // A page that takes no input and has no time of its own would never end:
    // it ends once quiet and silent.
    if (m_pageFlags.waitTime <= 0) return m_pageFlags.acceptInput ? kGoOn : 1;
    const auto waitTime = static_cast<std::uint32_t>(m_pageFlags.waitTime);
    const std::uint32_t elapsed = m_pageTimer.GetTime();
    if (elapsed > waitTime) return 1;
    // The page ends on time even when the frames before it are quiet.
    frame_activity::NoteDueIn(waitTime - elapsed + 1);
    return kGoOn;
}

// The window is idle on a page that takes input: the safe point of the
// named requests, auto-play's start and the page-advance actions.
std::int32_t KLibScDirector::WaitIdlePass(std::int32_t autoWait) {
    IKScPlayer* player = GetPlayer();
    // A request the player cannot run now (on a macro's page) waits for the
    // macro to return; the page goes on as if none were posted, or auto-play
    // would start over every pass and the page never end.
    if (player->HasRunnableRequest()) {
        if (m_textWindow) m_textWindow->ShowWaitCursor(false);
        if (m_textWindowRaised) LowerTextWindow();
        m_pageFlags.waitTime = 0;
        RunFrame();
        RecordSavePoint();
    }
    const KLIB_SC_SEQ_RESULT result = player->RunPendingRequest();
    IKCDBNode* system = player->GetSystemRoot();
    if (m_pageFlags.waitTime == 0 && system && system->GetLong("avg/auto_play/state") == 1) {
        m_pageTimer.Reset(0);
        m_pageFlags.waitTime = autoWait;
    }
    if (result == kScResultQuit) return kScResultQuit;
    if (m_textWindow) m_textWindow->ShowWaitCursor(true);
    if (m_stopRequested) return 1;
    if (IsPageAdvancePressed()) return 1;
    return kGoOn;
}

void KLibScDirector::FadeMessageWindow(bool hide, std::int32_t ms) {
    KLibScTextWindow* window = m_textWindow.Get();
    if (!window || window->IsVisible() != hide) return;
    if (ms > 0 && GetApp()) {
        const auto total = static_cast<std::uint32_t>(ms);
        KLibTimeCounter timer;
        RunFrame();
        for (std::uint32_t elapsed = timer.GetTime(); elapsed < total; elapsed = timer.GetTime()) {
            window->SetVisible(true);
            window->SetOpacity(WindowFadeOpacity(hide, elapsed, total));
            RunFrame();
        }
        if (hide) window->SetOpacity(0);
        RunFrame();
    }
    window->SetVisible(!hide);
    if (!hide) window->SetOpacity(255);
}

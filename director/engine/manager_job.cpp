#include "director/engine/manager_job.h"

#include <cstring>

#include "device/input.h"
#include "director/engine/published.h"
#include "director/engine/sc_music_mng.h"
#include "director/voice/sc_voice_mng.h"
#include "kernel/service_ids.h"
#include "scenario/sc_actions.h"

namespace {

constexpr const char* kJobSkipState = "avg/skip_to_menu/state";
constexpr const char* kJobSkipEnable = "avg/skip_to_menu/enable";

bool IsNewlyPressed(IKInput& input, std::uint32_t action) { return (input.GetAction(action) & kActionPressed) != 0; }

// A system action and the request its new press posts (a null parameter
// for most).
struct SystemKey {
    std::uint32_t action;
    const char* request;
    const char* param;
};

// Tested in this order after the history keys and the next-page key.
const SystemKey kLeadingKeys[] = {
    {KLIB_SC_ACTION_SYSMENU, "system", "free"},
    {KLIB_SC_ACTION_MENU, "system", "fix"},
    {KLIB_SC_ACTION_HIDE, "win_hide", nullptr},
};
const SystemKey kTrailingKeys[] = {
    {KLIB_SC_ACTION_PAGEUP, "history", nullptr},   {KLIB_SC_ACTION_AUTO, "autoplay", nullptr},
    {KLIB_SC_ACTION_MUTE, "mute", nullptr},        {KLIB_SC_ACTION_QSAVE, "qsave", nullptr},
    {KLIB_SC_ACTION_QLOAD, "qload", nullptr},      {KLIB_SC_ACTION_BACK, "backlastauto", nullptr},
    {KLIB_SC_ACTION_SAVENOW, "savenow", nullptr},
};

// Posts the request of the first key of the list newly pressed; whether one was.
template <std::size_t N>
bool PostFirstPressed(IKScPlayer& player, IKInput& input, const SystemKey (&keys)[N]) {
    for (const SystemKey& key : keys) {
        if (!IsNewlyPressed(input, key.action)) continue;
        player.PostRequest(key.request, key.param);
        return true;
    }
    return false;
}

// The ramp's depth at t ms of kRampMs, from `from` to `to`, in single
// precision as every animation of the engine computes it.
std::int32_t RampDepth(std::int32_t t, float from, float to) {
    const float f = static_cast<float>(t) / static_cast<float>(KLibScDirector::ManagerJob::kRampMs);
    return static_cast<std::int32_t>((1.0f - f) * from + f * to);
}

}  // namespace

KLibScDirector::ManagerJob::ManagerJob(KLibScDirector* director) : m_director(director) {}

KLibScDirector::ManagerJob::~ManagerJob() = default;

void KLibScDirector::ManagerJob::Exec() {
    IKScPlayer* player = m_director ? m_director->GetPlayer() : nullptr;
    if (!player) return;
    if (!player->IsRequestRunning()) {
        if (ref_ptr<IKInput> input = PublishedService<IKInput>(IID_IKInput)) {
            CheckSkipToMenu(*player, *input);
            CheckSystemKeys(*player, *input);
        }
    }
    AdvanceLowering(IsVoiceLoweringMusic(*player));
    HandLowering();
}

void KLibScDirector::ManagerJob::CheckSkipToMenu(IKScPlayer& player, IKInput& input) {
    IKCDBNode* system = player.GetSystemRoot();
    if (!system) return;
    if (system->GetLong(kJobSkipState) == 0) {
        if (IsNewlyPressed(input, KLIB_SC_ACTION_TABSKIP) && system->GetLong(kJobSkipEnable) != 0) {
            player.PostRequest("skip_to_menu", "start");
            m_director->RequestStop();
        }
        return;
    }
    if (input.IsAnyPressed() && system->GetLong(kJobSkipEnable) != 0) player.PostRequest("skip_to_menu", "stop");
}

void KLibScDirector::ManagerJob::CheckSystemKeys(IKScPlayer& player, IKInput& input) {
    if (PostFirstPressed(player, input, kLeadingKeys)) return;
    if (IsNewlyPressed(input, KLIB_SC_ACTION_HISTORY)) {
        // A key bound to both history and next page (Page Down, when so
        // bound) is a history key here and never restarts the guard.
        if (m_pageKeyTimer.GetTime() > kHistoryGuardMs) player.PostRequest("history", nullptr);
        return;
    }
    if (IsNewlyPressed(input, KLIB_SC_ACTION_PAGEDOWN)) {
        m_pageKeyTimer.Reset(0, 0);
        return;
    }
    PostFirstPressed(player, input, kTrailingKeys);
}

bool KLibScDirector::ManagerJob::IsVoiceLoweringMusic(IKScPlayer& player) const {
    IKCDBNode* config = player.GetConfigNode();
    const char* mode = config ? config->GetString("sound/music_over_voice") : nullptr;
    if (!mode || (std::strcmp(mode, "down") != 0 && std::strcmp(mode, "down_more") != 0)) return false;
    KLibScVoiceMng* voices = m_director->GetVoiceMng();
    return voices && voices->IsPlaying(-1);
}

void KLibScDirector::ManagerJob::AdvanceLowering(bool voicePlaying) {
    const auto t = static_cast<std::int32_t>(m_voiceTimer.GetTime());
    switch (m_voiceTimer.GetState()) {
        case kIdle:
            if (voicePlaying) m_voiceTimer.Reset(0, kLowering);
            break;
        case kLowering:
            if (t >= kRampMs) {
                m_voiceTimer.Reset(0, kLowered);
                m_lowering = kLoweringDepth;
            } else {
                m_lowering = t < 0 ? 0 : RampDepth(t, 0.0f, kLoweringDepth);
            }
            break;
        case kLowered:
            m_lowering = kLoweringDepth;
            if (!voicePlaying) m_voiceTimer.Reset(0, kRestoring);
            break;
        case kRestoring:
            // A voice starting now waits until the music is back.
            if (t >= kRampMs) {
                m_voiceTimer.Reset(0, kIdle);
                m_lowering = 0;
            } else {
                m_lowering = t < 0 ? kLoweringDepth : RampDepth(t, kLoweringDepth, 0.0f);
            }
            break;
        default:
            break;
    }
}

void KLibScDirector::ManagerJob::HandLowering() {
    if (KLibScMusicMng* music = m_director->GetMusicJob()) music->SetLowering(m_lowering);
}

#include "screens/history_screen.h"

#include <cstring>
#include <string>

#include "data/cdb_node.h"
#include "device/input.h"
#include "director/engine/published.h"
#include "director/engine/sc_director.h"
#include "director/fader/scene_fader_calls.h"
#include "director/stand/stand_mng.h"
#include "director/transitions/sf_cross_fade.h"
#include "image/bg_helpers.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "kernel/time_counter.h"
#include "scenario/sc_player.h"
#include "screens/history_screen_job.h"
#include "sprite/picture/sprite_bg.h"
#include "ui/common_yes_no.h"
#include "ui/history_thumb_cache.h"
#include "ui/sc_menu_window.h"
#include "ui/sc_text_window.h"

namespace {

constexpr std::int32_t kHistoryScreenEasing = 4;
constexpr std::uint32_t kFastReplayMs = 40;
constexpr std::uint32_t kHistoryScreenLongHoldMs = 1000;
constexpr const char* kResumeQuestion = "このページから再開します。";

void CrossFade(std::uint32_t ms) {
    ref_ptr<SfCrossFade> fade = ref_ptr<SfCrossFade>::New(kHistoryScreenEasing);
    RunSceneFade(fade.Get(), ms);
}

ref_ptr<IKInput> HistoryScreenInput() { return PublishedService<IKInput>(IID_IKInput); }

// One run of the screen: what the opening finds and makes, and what the
// closing gives back.
class HistoryScreenRun {
public:
    HistoryScreenRun(KLibScDirector* director, IKCDBNode* list, ref_ptr<KLibJob>& held)
        : m_director(director), m_player(director->GetPlayer()), m_list(list), m_held(held) {}

    void Open();
    void RunLoop();
    void Close();

private:
    IKCDBNode* Config() const { return m_player ? m_player->GetConfigNode() : nullptr; }
    IKCDBNode* State() const { return m_player ? m_player->GetLocalNode() : nullptr; }
    void SetState(const char* path, std::int32_t value) const {
        if (IKCDBNode* state = State()) state->SetLong(path, value);
    }
    // Keys or buttons held without a break for more than a second.
    void TrackHold();
    void ReplayScene();
    void RunHideMode();
    bool ConfirmLoad();

    KLibScDirector* m_director;
    IKScPlayer* m_player;
    IKCDBNode* m_list;
    ref_ptr<KLibJob>& m_held;

    ref_ptr<IKCDBNode> m_result;
    std::uint32_t m_ms = 0;
    bool m_replay = false;
    ref_ptr<KLibStandMng> m_savedStands;
    ref_ptr<IKCDBNode> m_shown;
    std::int32_t m_lastIndex = -1;
    bool m_firstPass = true;
    KLibTimeCounter m_hold;
    bool m_fast = false;
    KLibScTextWindow* m_textWindow = nullptr;
    KLibScMenuWindow* m_menuWindow = nullptr;
    ref_ptr<HistoyScreenJob> m_job;
    ref_ptr<KLibSpriteBg> m_background;
    ref_ptr<KLibRootJob> m_root;
};

void HistoryScreenRun::Open() {
    m_result = ref_ptr<KLibCDBNode>::New();
    m_result->SetString("code", "none");
    IKCDBNode* config = Config();
    m_ms = HistoryTransitionMs(config ? config->GetString("view/screen_effect") : nullptr);
    m_hold.Reset(0, 0);
    m_root = PublishedService<KLibRootJob>(IID_KLibRootJob);

    RunFrame();
    PrepareSceneFade();  // the page, message window included, is the start picture
    m_textWindow = m_director->GetTextWindow();
    m_menuWindow = m_director->GetMenuWindow();
    if (m_textWindow) m_textWindow->SetVisible(false);
    if (m_menuWindow) m_menuWindow->SetVisible(false);
    SetState("system/history/active", 1);

    m_job = ref_ptr<HistoyScreenJob>::New(m_player, m_list, m_director);
    m_held = m_job;
    if (m_root) m_root->AddChild(m_job.Get(), kHistoryJobKey);
    m_background = ref_ptr<KLibSpriteBg>::New();
    const ref_ptr<IKBg> picture = LoadBg(HistoyScreenJob::kScreenPicture, HistoyScreenJob::kPictureFlags);
    m_background->SetBg(picture.Get());
    if (m_root) m_root->AddChild(m_background.Get(), kHistoryBackgroundKey);
    CrossFade(m_ms);

    // Replayed pages' stands go into a manager of the screen's own; the
    // saved one keeps those of the page being presented.
    m_savedStands.ResetCom(m_director->GetStandManager());
    const ref_ptr<KLibStandMng> runStands = ref_ptr<KLibStandMng>::New(m_player);
    m_director->SetStandManager(runStands.Get());
    m_replay = config && std::strcmp(config->GetString("control/screen_replay"), "enable") == 0;
    m_lastIndex = m_job->GetIndex();
    m_shown.ResetCom(m_job->GetRecord(m_lastIndex));
    m_firstPass = true;
    if (m_replay) {
        PrepareSceneFade();
        if (m_savedStands) m_savedStands->HideAll(true);
        RunFrame();
    }
}

void HistoryScreenRun::TrackHold() {
    const ref_ptr<IKInput> input = HistoryScreenInput();
    if (input && input->IsAnyActive()) {
        if (m_hold.GetState() == 0) m_hold.Reset(0, 1);
        m_fast = m_hold.GetTime() > kHistoryScreenLongHoldMs;
    } else {
        if (m_hold.GetState() == 1) m_hold.Reset(0, 0);
        m_fast = false;
    }
}

void HistoryScreenRun::ReplayScene() {
    if (!m_firstPass && m_job->GetIndex() == m_lastIndex) return;
    m_lastIndex = m_job->GetIndex();
    IKCDBNode* record = m_job->GetRecord(m_lastIndex);
    KLibStandMng* stands = m_director->GetStandManager();
    if (!m_replay || !record) return;
    if (stands) {
        stands->ResetMode();
        stands->SetMode("history");
    }
    const bool looksTheSame = !m_firstPass && m_shown && m_director->ComparePlanes(record, m_shown.Get()) == 0;
    if (!looksTheSame) {
        m_firstPass = false;
        PrepareSceneFade();
        m_director->ShowPagePlanes(record);
        if (stands) stands->SetupStands();
        CrossFade(m_fast ? kFastReplayMs : 2 * m_ms);
    }
    m_shown.ResetCom(record);
}

void HistoryScreenRun::RunHideMode() {
    IKCDBNode* system = m_player ? m_player->GetSystemRoot() : nullptr;
    RunFrame();
    PrepareSceneFade();
    m_background->SetVisible(false);
    m_job->SetVisibleAll(false);
    CrossFade(m_ms);
    if (system) system->SetLong("avg/window_hide/state", 1);
    SetState("system/history/input/hide", 1);

    ref_ptr<IKInput> input = HistoryScreenInput();
    if (!(input && input->IsAnyPressed())) {
        for (;;) {
            RunFrame();
            input = HistoryScreenInput();
            IKCDBNode* state = State();
            if (!state || state->GetLong("system/history/input/hide") == 0) break;
            if (input && input->IsAnyPressed()) break;
        }
    }
    SetState("system/history/input/hide", 0);
    if (system) system->SetLong("avg/window_hide/state", 0);

    PrepareSceneFade();
    m_background->SetVisible(true);
    m_job->SetVisibleAll(true);
    CrossFade(m_ms);
    RunFrame();
    // What was queued meanwhile (the flag's "hide" every frame, the press
    // that ended the wait) is spent.
    m_job->ClearEvents();
}

bool HistoryScreenRun::ConfirmLoad() {
    IKCDBNode* config = Config();
    if (config && config->GetLong("control/bypass_conf_load") != 0) return true;
    if (AskYesNo(kResumeQuestion, -1, kHistoryQuestionKey, nullptr)) return true;
    // The screen job ran behind the question: the Esc or right button that
    // answered no also queued its "cancel" there. A no keeps the screen, so
    // what was queued while asking is spent, as after the hide mode.
    m_job->ClearEvents();
    return false;
}

void HistoryScreenRun::RunLoop() {
    for (;;) {
        std::string event;
        std::int32_t number = 0;
        if (!m_job->PopEvent(event, number)) event.clear();
        TrackHold();
        ReplayScene();
        if (event == "hide") RunHideMode();
        if (event == "load" && ConfirmLoad()) {
            m_result->SetString("code", "load");
            m_result->SetLong("pageno", number);
            return;
        }
        if (event == "cancel" || (m_player && m_player->GetQueuedRequest())) {
            RunFrame();
            return;
        }
        RunFrame();
    }
}

void HistoryScreenRun::Close() {
    if (m_root) m_root->AddChild(m_job.Get(), kHistoryClosingJobKey);
    RunFrame();
    PrepareSceneFade();  // the screen is the start picture
    m_job->Detach();
    m_held.Reset();
    // Once the tree lets it go the job goes, and its page list with it,
    // before the thumbnail cache is trimmed below.
    m_job.Reset();
    m_background->Detach();

    // The page being presented is rebuilt in the run's manager, which goes
    // with it; its own stands come back with the saved manager.
    if (m_player) m_director->ShowPagePlanes(m_player->GetPageNode());
    if (m_textWindow) m_textWindow->SetVisible(true);
    if (m_menuWindow) m_menuWindow->SetVisible(true);
    if (m_savedStands) {
        m_savedStands->HideAll(false);
        m_director->SetStandManager(m_savedStands.Get());
    }
    SetState("system/history/active", 0);
    CrossFade(m_ms);
    AvgHistoryThumbCache::Instance().Trim();
    if (m_list)
        if (IKCDBNode* result = m_list->GetOrCreateNode("result")) result->Copy(m_result.Get());
}

}  // namespace

std::uint32_t HistoryTransitionMs(const char* screenEffect) {
    if (screenEffect && std::strcmp(screenEffect, "none") == 0) return 0;
    if (screenEffect && std::strcmp(screenEffect, "high") == 0) return 40;
    return 200;
}

HRESULT ShowHistoryScreen(KLibScDirector* director, IKCDBNode* list, ref_ptr<KLibJob>& screenJob) {
    if (!director) return S_OK;
    HistoryScreenRun run(director, list, screenJob);
    run.Open();
    run.RunLoop();
    run.Close();
    return S_OK;
}

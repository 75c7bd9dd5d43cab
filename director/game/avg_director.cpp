/*
 * Ties the game's director to a player and to its windows. Attach puts one handler object per
 * table entry on the player; a request then runs either a virtual method of this director or a
 * method of the save system published at that moment, and Detach withdraws the entries again.
 * CreatePlanes builds the two windows and lends them to the engine director, while the references
 * kept here hold them past RemovePlanes. Fonts are set up again on attachment, on plane creation
 * and on configuration changes, before the message window re-reads its settings.
 */
#include "director/game/avg_director.h"

#include "director/engine/published.h"
#include "director/fader/scene_fader_calls.h"
#include "director/game/avg_game_services.h"
#include "ui/history_thumb_cache.h"
#include "ui/menu_window.h"
#include "ui/text_window.h"

namespace {

using DirectorSlot = KLIB_SC_SEQ_RESULT (AvgDirector::*)(const char*, const char*, IKScPlayer*);
using SaveSlot = KLIB_SC_SEQ_RESULT (IAvgSaveCommands::*)(const char*, const char*, IKScPlayer*);

// A game request reaching the director's handler slot through the virtual
// table, so a derived director's override is the one that runs.
class DirectorRequest final : public KLibCounted<KLibScRequestHandler> {
public:
    // The director is held by plain pointer, not by reference, so a handler must not be invoked
    // once the director is gone; Detach takes the handlers off the player for that reason.
    DirectorRequest(AvgDirector* director, DirectorSlot slot) : m_director(director), m_slot(slot) {}
    KLIB_SC_SEQ_RESULT Invoke(const char* name, const char* param, IKScPlayer* player) override {
        return (m_director->*m_slot)(name, param, player);
    }

private:
    AvgDirector* m_director;
    DirectorSlot m_slot;
};

// A save-system request: the published save system's handler, or 1 (the
// request declines to act) while there is none.
class SaveCommandRequest final : public KLibCounted<KLibScRequestHandler> {
public:
    explicit SaveCommandRequest(SaveSlot slot) : m_slot(slot) {}
    KLIB_SC_SEQ_RESULT Invoke(const char* name, const char* param, IKScPlayer* player) override {
        // The service is looked up on every call rather than at registration, so a save system
        // published after Attach is still found, and the reference keeps it alive while its
        // handler runs.
        const ref_ptr<IAvgSaveCommands> commands = PublishedService<IAvgSaveCommands>(IID_IAvgSaveCommands);
        if (!commands) return 1;
        return (commands.Get()->*m_slot)(name, param, player);
    }

private:
    SaveSlot m_slot;
};

// The fifteen game requests in the order they are registered; each has
// either a director slot or a save-system slot.
struct GameRequest {
    const char* name;
    DirectorSlot director;
    SaveSlot save;
};

// RegisterGameRequests and Detach both walk this table, so an entry added here is registered and
// withdrawn without further changes. Fill exactly one of the two slots: a director slot is tested
// first, and without one the save slot is called as it stands.
const GameRequest kGameRequests[] = {
    {"system", &AvgDirector::OnSystem, nullptr},
    {"save", nullptr, &IAvgSaveCommands::SysCmdSave},
    {"load", nullptr, &IAvgSaveCommands::SysCmdLoad},
    {"savenow", nullptr, &IAvgSaveCommands::SysCmdSaveNow},
    {"config", nullptr, &IAvgSaveCommands::SysCmdConfig},
    {"volume", nullptr, &IAvgSaveCommands::SysCmdVolume},
    {"saveconfig", nullptr, &IAvgSaveCommands::SysCmdSaveConfig},
    {"return", nullptr, &IAvgSaveCommands::SysCmdReturn},
    {"qsave", nullptr, &IAvgSaveCommands::SysCmdQuickSave},
    {"qload", nullptr, &IAvgSaveCommands::SysCmdQuickLoad},
    {"qloadex", nullptr, &IAvgSaveCommands::SysCmdQuickLoadEx},
    {"loadabort", nullptr, &IAvgSaveCommands::SysCmdLoadAbort},
    {"loadfile", nullptr, &IAvgSaveCommands::SysCmdLoadFile},
    {"backlastauto", nullptr, &IAvgSaveCommands::SysCmdBackLastAuto},
    {"repvoc", &AvgDirector::OnReplayVoice, nullptr},
};

}  // namespace

AvgDirector::AvgDirector(bool flag) : m_flag(flag) {}

AvgDirector::~AvgDirector() {
    // A history screen still in the job tree is taken out before its reference is dropped; one
    // that has already left the tree is only released.
    if (m_historyScreen && m_historyScreen->HasParent()) m_historyScreen->Detach();
    m_historyScreen.Reset();
    m_menuWindow.Reset();
    m_textWindow.Reset();
}

// --- Attachment ---

HRESULT AvgDirector::Attach(IKScPlayer* player) {
    // The engine's attachment comes first because the steps below fetch the player through
    // GetPlayer.
    KLibScDirector::Attach(player);
    RegisterGameRequests();
    SetupFonts();
    if (IKScPlayer* attached = GetPlayer(); attached && attached->HasFlag("%memory%") &&
                                                attached->GetFlag("%memory%") != 0) {
        // A scene replayed from the gallery: the first replay ever asks for
        // the protagonist's name when no game has asked yet.
        IKCDBNode* system = attached->GetSystemRoot();
        // Counts the replays in the system tree: the first reads 0, asks for the name and stores
        // 1; the second reads 1, skips the dialog and stores 2. A missing system root also reads
        // as 0, so the dialog is then asked for and nothing is stored.
        const std::int32_t count = system ? system->GetLong("omake/evcount") : 0;
        if (count == 0) EnterProtagonistName();
        if (system) system->SetLong("omake/evcount", count + 1);
    }
    return S_OK;
}

void AvgDirector::RegisterGameRequests() {
    IKScPlayer* player = GetPlayer();
    if (!player) return;
    for (const GameRequest& request : kGameRequests) {
        ref_ptr<KLibScRequestHandler> handler;
        if (request.director)
            handler = ref_ptr<DirectorRequest>::New(this, request.director);
        else
            handler = ref_ptr<SaveCommandRequest>::New(request.save);
        player->RegisterRequest(request.name, handler.Get());
    }
}

HRESULT AvgDirector::Detach() {
    // The requests are withdrawn while GetPlayer can still name the player.
    if (IKScPlayer* player = GetPlayer())
        for (const GameRequest& request : kGameRequests) player->RegisterRequest(request.name, nullptr);
    return KLibScDirector::Detach();
}

// --- Planes and windows ---

AVG_TextWindow* AvgDirector::GetGameTextWindow() const { return m_textWindow.Get(); }
AVG_MenuWindow* AvgDirector::GetGameMenuWindow() const { return m_menuWindow.Get(); }

HRESULT AvgDirector::CreatePlanes() {
    KLibScDirector::CreatePlanes();
    RunFrame();
    SetupFonts();
    // A repeated call replaces the window of the previous one. The member keeps the director's own
    // reference; SetTextWindow only receives the pointer.
    m_textWindow = ref_ptr<AVG_TextWindow>::New(this);
    SetTextWindow(m_textWindow.Get());
    m_textWindow->SetVisible(false);
    m_menuWindow = ref_ptr<AVG_MenuWindow>::New(this);
    SetMenuWindow(m_menuWindow.Get());
    return S_OK;
}

HRESULT AvgDirector::RemovePlanes() {
    // The window is missing if CreatePlanes has not run. The members are not reset here, so
    // GetGameTextWindow and GetGameMenuWindow still return the old windows after the planes are
    // gone.
    if (m_textWindow) m_textWindow->SetVisible(false);
    SetTextWindow(nullptr);
    SetMenuWindow(nullptr);
    KLibScDirector::RemovePlanes();
    AvgHistoryThumbCache::Instance().Clear();
    return S_OK;
}

// --- Configuration ---

void AvgDirector::ApplyTextWindowConfig() {
    // Configuration can change before the planes exist; there is then no window to update.
    if (m_textWindow) m_textWindow->ApplyConfig();
}

HRESULT AvgDirector::RefreshPageFlags() {
    KLibScDirector::RefreshPageFlags();
    SetupFonts();
    ApplyTextWindowConfig();
    return S_OK;
}

HRESULT AvgDirector::ApplyConfigGroup(const std::string& group) {
    KLibScDirector::ApplyConfigGroup(group);
    if (group == "view") {
        SetupFonts();
        ApplyTextWindowConfig();
    } else if (group == "sound") {
        UpdateMuteState();
    }
    // "control", "system" and any other group change nothing here.
    return S_OK;
}

// --- Screens of the subsystems above ---

HRESULT AvgDirector::ShowHistory(IKCDBNode* request, std::int32_t) {
    if (const ref_ptr<IAvgExtraScreens> screens = PublishedService<IAvgExtraScreens>(IID_IAvgExtraScreens))
        return screens->ShowHistory(this, request, m_historyScreen);
    return S_OK;
}

KLIB_SC_SEQ_RESULT AvgDirector::OnSystem(const char*, const char* param, IKScPlayer*) {
    // The null test must come first, since a std::string cannot be built from a null pointer.
    const bool corner = !(param && std::string(param) == "free");
    if (const ref_ptr<IAvgGameShell> shell = PublishedService<IAvgGameShell>(IID_IAvgGameShell))
        shell->ShowSystemPopupMenu(corner);
    return 1;
}

// --- Operations without a caller yet ---

std::int32_t AvgDirector::SetViewpoint(bool frameType, std::int32_t person) {
    IKScPlayer* player = GetPlayer();
    if (IKCDBNode* system = player ? player->GetSystemRoot() : nullptr) {
        system->SetLong("avg/viewpoint/frametype", frameType ? 1 : 0);
        system->SetLong("avg/viewpoint/person", person);
    }
    return 1;
}

void AvgDirector::SuspendAutoplay() {
    IKScPlayer* player = GetPlayer();
    IKCDBNode* system = player ? player->GetSystemRoot() : nullptr;
    // Records whether autoplay was on at this call, replacing the earlier answer: a second call
    // made when the state is no longer 1 clears the flag, and ResumeAutoplay then does nothing.
    m_autoplaySuspended = system && system->GetLong("avg/auto_play/state") == 1;
    if (m_autoplaySuspended) OnAutoplayEnd("autoplay_end", "", player);
}

void AvgDirector::ResumeAutoplay() {
    if (m_autoplaySuspended) OnAutoplayBegin("autoplay", "", GetPlayer());
}

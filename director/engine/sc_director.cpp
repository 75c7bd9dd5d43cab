/*
 * Builds and dismantles the object tree a scenario is shown through, and gives access to its
 * layers, windows and script constants. Start makes the scene sprite and hangs the manager job and
 * the planes under it; Attach then brings in a player with its voice, music and stand objects and
 * the request handlers. Start belongs before Attach, because the stand manager enters the tree
 * only if a scene sprite is already held. Detach drops what Attach made, Stop what Start hung.
 * Getters hand out borrowed pointers whose references stay in the members.
 */
#include "director/engine/sc_director.h"

#include <cstring>

#include "director/effects/sc_effect.h"
#include "director/engine/manager_job.h"
#include "director/engine/published.h"
#include "director/engine/sc_music_mng.h"
#include "director/fader/scene_fader_calls.h"
#include "director/layer/sc_layer.h"
#include "director/stand/stand_defs.h"
#include "director/stand/stand_mng.h"
#include "director/voice/sc_voice_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "kernel/string_util.h"
#include "ui/sc_menu_window.h"
#include "ui/sc_text_window.h"

namespace {

constexpr std::int32_t kDirectorTextWindowKey = 100;
// Parent node of all script constants in the player's local node, so Detach can drop them with a
// single removal.
constexpr const char* kConstantsNode = "constants";

struct RequestEntry {
    const char* name;
    KLIB_SC_SEQ_RESULT (KLibScDirector::*forward)(const char*, const char*, IKScPlayer*);
};

}  // namespace

namespace {

// Reaches the director's handler slot, so a derived director's override
// is the one that runs.
class RequestForwarder final : public KLibCounted<KLibScRequestHandler> {
public:
    using Slot = KLIB_SC_SEQ_RESULT (KLibScDirector::*)(const char*, const char*, IKScPlayer*);
    RequestForwarder(KLibScDirector* director, Slot slot) : m_director(director), m_slot(slot) {}
    // A pointer to a virtual member calls through the virtual table.
    KLIB_SC_SEQ_RESULT Invoke(const char* name, const char* param, IKScPlayer* player) override {
        return (m_director->*m_slot)(name, param, player);
    }

private:
    // A plain pointer, so a registered handler does not keep the director alive; Detach clears the
    // registrations for that reason.
    KLibScDirector* m_director;
    Slot m_slot;
};

// Drives both RegisterRequests and Detach, so an entry added here is registered and cleared
// without further changes.
const RequestEntry kRequests[] = {
    {"win_hide", &KLibScDirector::OnWinHide},
    {"quit", &KLibScDirector::OnQuit},
    {"skip_to_menu", &KLibScDirector::OnSkipToMenu},
    {"autoplay", &KLibScDirector::OnAutoplay},
    {"autoplay_begin", &KLibScDirector::OnAutoplayBegin},
    {"autoplay_end", &KLibScDirector::OnAutoplayEnd},
    {"history", &KLibScDirector::OnHistory},
    {"mute", &KLibScDirector::OnMute},
};

// Turns "default_effecttime" into "constants/default_effecttime"; a null name gives just
// "constants/".
std::string ConstantPath(const char* name) { return std::string(kConstantsNode) + "/" + (name ? name : ""); }

}  // namespace

KLibScDirector::KLibScDirector() = default;

KLibScDirector::~KLibScDirector() {
    // Runs first, while the scene sprite is still held, because it unlinks the effects found under
    // that sprite.
    ReleaseContinualEffects();
    // In the order the members were taken on; nothing is detached here.
    m_managerJob.Reset();
    m_menuWindow.Reset();
    m_textWindow.Reset();
    m_layers.clear();
    m_player.Reset();
    m_sceneSprite.Reset();
    m_standManager.Reset();
    m_musicJob.Reset();
    m_voiceManager.Reset();
    m_keptThumbnail.Reset();
    m_keptStandNode.Reset();
}

// --- Lifetimes ---

HRESULT KLibScDirector::Start() {
    RunFrame();
    m_sceneSprite = ref_ptr<KLibSprite>::New();
    if (ref_ptr<KLibRootJob> root = PublishedService<KLibRootJob>(IID_KLibRootJob))
        root->AddChild(m_sceneSprite.Get(), 0);
    m_managerJob = ref_ptr<ManagerJob>::New(this);
    m_sceneSprite->AddChild(m_managerJob.Get(), 0);
    RunFrame();
    // Needs the scene sprite made above: without one, SetLayer would store the planes but not hang
    // them in the tree.
    CreatePlanes();
    m_started = true;
    return S_OK;
}

HRESULT KLibScDirector::Stop() {
    if (m_managerJob) {
        m_managerJob->Detach();
        m_managerJob.Reset();
    }
    m_started = false;
    RemovePlanes();
    // The sprite leaves the tree but stays held, so the release of the effects below can still
    // reach it. GetSceneSprite keeps returning it until the next Start replaces it.
    if (m_sceneSprite) m_sceneSprite->Detach();
    ReleaseContinualEffects();
    return S_OK;
}

KLibSprite* KLibScDirector::GetSceneSprite() { return m_sceneSprite.Get(); }

HRESULT KLibScDirector::Attach(IKScPlayer* player) {
    if (player) m_player.ResetCom(player);
    m_voiceManager = ref_ptr<KLibScVoiceMng>(ptr_holder<KLibScVoiceMng>(new KLibScVoiceMng(player)));
    m_musicJob = ref_ptr<KLibScMusicMng>::New();
    if (ref_ptr<KLibRootJob> root = PublishedService<KLibRootJob>(IID_KLibRootJob))
        root->AddChild(m_musicJob.Get(), 0);
    // The temporary reference lasts until the end of this statement; by then m_standManager holds
    // its own.
    SetStandManager(ref_ptr<KLibStandMng>::New(player).Get());
    m_standManager->ResetAll();
    // This and SetDefaults reach the player through m_player, so both must come after it is set.
    RegisterRequests();
    SetDefaults();
    return S_OK;
}

HRESULT KLibScDirector::Detach() {
    m_voiceManager.Reset();
    if (m_musicJob) {
        m_musicJob->Detach();
        m_musicJob.Reset();
    }
    if (m_standManager) {
        m_standManager->ClearAll();
        m_standManager->Detach();
        m_standManager.Reset();
    }
    // Must run before m_player is reset, since the constants and the request table belong to the
    // player. Removing the constants node also lets SetDefaults write fresh values at the next
    // Attach.
    if (IKScPlayer* player = GetPlayer()) {
        if (IKCDBNode* local = player->GetLocalNode()) local->RemoveNode(kConstantsNode);
        // The player keeps its request table beyond the run: the handlers
        // that point at this director leave it with the director.
        for (const RequestEntry& request : kRequests) player->RegisterRequest(request.name, nullptr);
    }
    m_player.Reset();
    return S_OK;
}

void KLibScDirector::RegisterRequests() {
    IKScPlayer* player = GetPlayer();
    if (!player) return;
    for (const RequestEntry& request : kRequests) {
        ref_ptr<KLibScRequestHandler> handler = ref_ptr<RequestForwarder>::New(this, request.forward);
        player->RegisterRequest(request.name, handler.Get());
    }
}

KLibStandMng* KLibScDirector::GetStandManager() const { return m_standManager.Get(); }
IKScPlayer* KLibScDirector::GetPlayer() const { return m_player.Get(); }
KLibScMusicMng* KLibScDirector::GetMusicJob() const { return m_musicJob.Get(); }
KLibScVoiceMng* KLibScDirector::GetVoiceMng() const { return m_voiceManager.Get(); }

// Null releases the held manager without taking it out of the tree, so Detach calls the manager's
// own Detach beforehand.
void KLibScDirector::SetStandManager(KLibStandMng* manager) {
    m_standManager.ResetCom(manager);
    if (manager && m_sceneSprite) m_sceneSprite->AddChild(manager, 0);
}

// --- Slots without engine behaviour ---

HRESULT KLibScDirector::FillSaveInfo(IKCDBNode*) { return S_OK; }

HRESULT KLibScDirector::SetChapter(const char*) { return S_OK; }
KLIB_SC_SEQ_RESULT KLibScDirector::ExecCommand(IKCDBNode*, bool) { return 1; }
HRESULT KLibScDirector::ShowHistory(IKCDBNode*, std::int32_t) { return S_OK; }
std::uint32_t KLibScDirector::ShowPagePlanes(IKCDBNode* page) { return BuildPlanes(page, nullptr, 0); }
HRESULT KLibScDirector::ApplyConfigGroup(const std::string&) { return S_OK; }
HRESULT KLibScDirector::SetupFonts() { return S_OK; }

HRESULT KLibScDirector::RefreshPageFlags() {
    // Without a player the flags keep their last values.
    if (IKScPlayer* player = GetPlayer()) ReadPageFlags(player->GetPageNode());
    return S_OK;
}

ref_ptr<KLibSprite>& KLibScDirector::LoadStandDefs(ref_ptr<KLibSprite>& out, const char* name, const char* cloth,
                                                   std::int32_t face, std::int32_t tint) {
    IKScPlayer* player = GetPlayer();
    // The leading :: selects the free function; the bare name would find this member instead. The
    // tint keeps its bits in the cast, so -1 arrives as 0xFFFFFFFF.
    return ::LoadStandDefs(out, player ? player->GetScenarioNode() : nullptr, name, cloth, face,
                           static_cast<std::uint32_t>(tint));
}

// --- Windows ---

KLibScTextWindow* KLibScDirector::GetTextWindow() { return m_textWindow.Get(); }
KLibScMenuWindow* KLibScDirector::GetMenuWindow() { return m_menuWindow.Get(); }

HRESULT KLibScDirector::SetTextWindow(KLibScTextWindow* window) {
    if (!window) {
        if (m_textWindow) m_textWindow->Detach();
        m_textWindow.Reset();
        return S_OK;
    }
    m_textWindow.ResetCom(window);
    if (m_sceneSprite) m_sceneSprite->AddChild(window, kDirectorTextWindowKey);
    return S_OK;
}

HRESULT KLibScDirector::SetMenuWindow(KLibScMenuWindow* window) {
    if (!window && m_menuWindow) m_menuWindow->Detach();
    // Unlike SetTextWindow, this does not add the window to the scene sprite. A null window ends
    // up here too and clears the member.
    m_menuWindow.ResetCom(window);
    return S_OK;
}

// --- Layers ---

HRESULT KLibScDirector::CreatePlanes() {
    CreateLayer("bg", 0);
    CreateLayer("cg", 12);
    CreateLayer("ov", 15);
    return S_OK;
}

// Takes out just the three names CreatePlanes uses; layers created under other names stay in
// m_layers.
HRESULT KLibScDirector::RemovePlanes() {
    RemoveLayer("bg");
    RemoveLayer("cg");
    RemoveLayer("ov");
    return S_OK;
}

// The returned pointer is borrowed: the reference in m_layers keeps the layer alive once the local
// one is gone.
KLibScLayer* KLibScDirector::CreateLayer(const char* name, std::int32_t key) {
    ref_ptr<KLibScLayer> layer = ref_ptr<KLibScLayer>::New();
    SetLayer(name, layer.Get(), key);
    return layer.Get();
}

HRESULT KLibScDirector::RemoveLayer(const char* name) {
    if (GetLayer(name)) SetLayer(name, nullptr, 0);
    return S_OK;
}

HRESULT KLibScDirector::SetLayer(const char* name, KLibScLayer* layer, std::int32_t key) {
    // A std::string must not be built from a null pointer, so a null name becomes the empty key.
    const std::string key_name = name ? name : "";
    if (!layer) {
        // Detach comes before the erase because the map may hold the last reference, which would
        // leave held dangling.
        if (KLibScLayer* held = GetLayer(name)) held->Detach();
        m_layers.erase(key_name);
        return S_OK;
    }
    // A layer that already has a parent keeps its place there, and key is then ignored.
    if (!layer->HasParent() && m_sceneSprite) m_sceneSprite->AddChild(layer, key);
    // A layer this replaces stays in the tree until the tree holds its only
    // reference; the job tree then removes it.
    m_layers[key_name].ResetCom(layer);
    return S_OK;
}

KLibScLayer* KLibScDirector::GetLayer(const char* name) {
    if (!name) return nullptr;
    // Any name beginning with "st" goes to the stand manager and is not looked up in m_layers:
    // "st2" asks for slot 2. A layer meant to be found by name therefore needs another prefix.
    if (name[0] == 's' && name[1] == 't') {
        if (!m_standManager) return nullptr;
        return m_standManager->GetStandLayer(DecimalValue(name + 2));
    }
    const auto found = m_layers.find(name);
    return found == m_layers.end() ? nullptr : found->second.Get();
}

// Counts m_layers alone; the stand manager's layers are not included.
std::int32_t KLibScDirector::GetLayerCount() { return static_cast<std::int32_t>(m_layers.size()); }

const char* KLibScDirector::GetLayerName(std::int32_t index) {
    if (index < 0 || index >= GetLayerCount()) return nullptr;
    // Indexes follow the map's byte order of names, not creation order or key: with just the three
    // planes, 0 is "bg", 1 "cg" and 2 "ov". Adding or removing a layer can shift them, and the
    // returned text lasts only as long as its entry.
    return std::next(m_layers.begin(), index)->first.c_str();
}

KLibScLayer* KLibScDirector::GetLayerAt(std::int32_t index) {
    if (index < 0 || index >= GetLayerCount()) return nullptr;
    // Walks the same order as GetLayerName, so equal indexes mean the same entry while the map is
    // unchanged.
    return std::next(m_layers.begin(), index)->second.Get();
}

// --- Constants ---

IKCDBNode* KLibScDirector::GetLocalNode() const {
    IKScPlayer* player = GetPlayer();
    return player ? player->GetLocalNode() : nullptr;
}

HRESULT KLibScDirector::SetConstant(const char* name, const char* value) {
    IKCDBNode* local = GetLocalNode();
    // The result 1 is not negative, so FAILED does not catch it; a caller that must know whether
    // the value was stored has to compare with S_OK.
    if (!local) return 1;
    local->SetString(ConstantPath(name).c_str(), value ? value : "");
    return S_OK;
}

IKScConstant KLibScDirector::GetConstant(const char* name) {
    IKCDBNode* local = GetLocalNode();
    if (!local) return IKScConstant();
    const char* text = local->GetString(ConstantPath(name).c_str());
    // Null text is replaced by an empty one before the constant is built.
    return IKScConstant(text ? text : "");
}

HRESULT KLibScDirector::SetDefaults() {
    IKCDBNode* local = GetLocalNode();
    // All or nothing: if the constants node already exists, neither default is written, so values
    // already there are not overwritten.
    if (!local || local->FindNode(kConstantsNode)) return S_OK;
    SetConstant("default_effecttime", "700");
    SetConstant("standwdith_per_screenwidth", "0.85");
    return S_OK;
}

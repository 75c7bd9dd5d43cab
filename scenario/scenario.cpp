/*
 * Sets the player up, tears it down, and gives access to its config, load stream, history and
 * snapshot node. Init empties the script tables, takes the system tree, mounts the folders it
 * lists, attaches the observe job, and then builds the project, global and local data in that
 * order. Only a complete pass sets m_initialized, and Clear does nothing without it. The small
 * accessors further down work on the trees and lists set up here and hand out borrowed pointers,
 * except GetLoadStream, which copies the reference out.
 */
#include "scenario/scenario.h"

#include "data/stream_mng.h"
#include "kernel/if_singleton.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "scenario/observe_job.h"
#include "scenario/sc_text.h"
#include "scenario/sequence_commands.h"

namespace {

// Null counts as empty, and an empty target stays empty instead of becoming "/", which would name
// the root. "data" becomes "data/", while "data/" is left as it is.
std::string MountTarget(const char* text) {
    std::string target = text ? text : "";
    if (!target.empty() && !klib_scenario::EndsWithSeparator(target)) target += '/';
    return target;
}

// Gives an empty reference when there is no interface manager or the query fails, so callers need
// only one test.
ref_ptr<KLibRootJob> PublishedRootJob() {
    ref_ptr<KLibRootJob> root;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->QueryInstance(IID_KLibRootJob, root.GetOutAddress())) || !root.IsValid()) root.Reset();
    return root;
}

}  // namespace

KLibScenario::KLibScenario() : m_saveWork(klib_scenario::NewSettingsNode()) {
    klib_scenario::SeedScriptRandomOnce();
}

KLibScenario::~KLibScenario() {
    // A derived player's parts are gone by now: only this class's Clear runs.
    KLibScenario::Clear();
    // An initialisation that failed halfway left the job in the tree.
    DetachObserveJob();
}

HRESULT KLibScenario::Init(IKCDBNode* systemRoot, bool openScripts) {
    // Initialised again only once every step has run.
    m_initialized = false;
    m_files.clear();
    // The labels point into the file table: they go with it.
    m_labels.clear();
    m_nextFileIndex = 0;
    m_systemRoot.ResetCom(systemRoot);
    // A null root fails only after the earlier tables have been emptied, so the previous scripts
    // are gone by then.
    if (!m_systemRoot) return E_FAIL;

    MountFolders();
    m_systemRoot->SetLong("avg/skip_to_menu/enable", 1);
    m_systemRoot->SetLong("avg/auto_play/enable", 1);

    // UpdateAutoSaveFolder leaves the path unchanged without a current user folder, so an old path
    // would survive a second initialisation.
    m_autoSaveFolder.clear();
    UpdateAutoSaveFolder();

    m_pageState.Reset();
    AttachObserveJob();

    const HRESULT projectResult = InitProject();
    // m_initialized is still false here, so a later Clear returns at once and writes no global
    // data.
    if (FAILED(projectResult)) return projectResult;
    InitGlobalVariables();
    std::int32_t historyLimit = 0;
    // The config lives inside the global data, so this read has to follow InitGlobalVariables.
    // Without a config node the limit stays 0.
    if (IKCDBNode* config = GetConfigNode()) historyLimit = config->GetLong("control/history_num");
    SetHistoryLimit(historyLimit, historyLimit);
    InitLocalVariables();
    KeyConfig();
    // A saved frame pacing holds from the start, not only once the dialog
    // has been closed.
    if (IKCDBNode* config = GetConfigNode()) ApplyFrameTiming(*config);
    if (openScripts) OpenScenarioFiles(false);

    m_initialized = true;
    return S_OK;
}

// Each entry's name is the mount name and its value the target. An array { "a", "b" } mounts "a/"
// and then adds "b/" as an archive under the same name; values of other types are skipped.
void KLibScenario::MountFolders() {
    IKCDBNode* folders = m_systemRoot->FindNode("folder");
    if (!folders) return;
    IKStreamMng* streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
    if (!streams) return;
    folders->ForEachData([streams](IKCDBData* value) {
        const char* folder = value->GetName();
        if (value->GetType() == CDB_TYPE_STRING) {
            streams->Mount(folder, MountTarget(static_cast<IKCDBDataString*>(value)->Get()).c_str());
        } else if (value->GetType() == CDB_TYPE_STRING_ARRAY) {
            auto* targets = static_cast<IKCDBDataStringArray*>(value);
            for (std::int32_t i = 0; i < targets->GetCount(); ++i) {
                const std::string target = MountTarget(targets->Get(i));
                if (i == 0)
                    streams->Mount(folder, target.c_str());
                else
                    streams->AddArchive(folder, target.c_str());
            }
        }
    });
}

void KLibScenario::AttachObserveJob() {
    // A second initialisation replaces the job.
    DetachObserveJob();
    m_observeJob = ref_ptr<ObserveJob>::New(this);
    // Without a published root job the observe job is still held, but hangs in no tree.
    if (ref_ptr<KLibRootJob> root = PublishedRootJob()) root->AddChild(m_observeJob.Get(), 0);
}

void KLibScenario::DetachObserveJob() {
    if (!m_observeJob) return;
    // The job may outlive the player in a removal queued for the next frame:
    // it must not reach the player any more.
    m_observeJob->ClearOwner();
    m_observeJob->Detach();
    m_observeJob.Reset();
}

KLibScenario::ObserveJob* KLibScenario::GetObserveJob() const { return m_observeJob.Get(); }

// A repeated call does nothing, so the destructor can call it again after an explicit Clear
// without a second save.
HRESULT KLibScenario::Clear() {
    if (!m_initialized) return S_OK;
    // Has to come before the resets below, which let go of the global tree.
    SaveGlobalData();
    // The job only leaves the tree here; the reference stays until DetachObserveJob also clears
    // its owner.
    if (m_observeJob) m_observeJob->Detach();
    m_systemRoot.Reset();
    m_project.Reset();
    m_globalData.Reset();
    m_initialLocal.Reset();
    m_local.Reset();
    m_files.clear();
    m_labels.clear();
    m_initialized = false;
    return S_OK;
}

IKCDBNode* KLibScenario::GetConfigNode() {
    if (!m_globalData) return nullptr;
    return m_globalData->GetOrCreateNode("config/v2.0");
}

HRESULT KLibScenario::SetLoadStream(IKStream* stream) {
    if (stream)
        m_loadStream.ResetCom(stream);
    else
        m_loadStream.Reset();
    return S_OK;
}

HRESULT KLibScenario::GetLoadStream(IKStream** out) {
    if (!out || !m_loadStream) return E_FAIL;
    return m_loadStream.CopyTo(out);
}

HRESULT KLibScenario::ClearLoadStream() {
    m_loadStream.Reset();
    return S_OK;
}

IKBg* KLibScenario::GetThumbnail() { return m_snapshot.thumbnail.Get(); }

// Setting a limit also empties both histories, even when the numbers are unchanged.
HRESULT KLibScenario::SetHistoryLimit(std::int32_t historyLimit, std::int32_t snapshotHistoryLimit) {
    m_historyLimit = historyLimit;
    m_snapshot.historyLimit = snapshotHistoryLimit;
    return ClearHistory();
}

HRESULT KLibScenario::ClearHistory() {
    m_history.clear();
    m_snapshot.history.clear();
    m_historyFlag = false;
    return S_OK;
}

IKCDBNode* KLibScenario::GetHistoryEntry(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_history.size()) return nullptr;
    return m_history[static_cast<std::size_t>(index)].Get();
}

// A null node still creates the extra node and succeeds, leaving any existing content alone.
HRESULT KLibScenario::StoreSnapshotNode(IKCDBNode* node) {
    if (!m_snapshot.extra) m_snapshot.extra = klib_scenario::NewSettingsNode();
    if (!m_snapshot.extra) return E_FAIL;
    if (node) m_snapshot.extra->Copy(node);
    return S_OK;
}

// Succeeds even when there is no config or no backup to copy. Only the tree changes; the frame
// pacing is not applied again here.
HRESULT KLibScenario::RevertConfig() {
    IKCDBNode* config = GetConfigNode();
    if (config && m_defaultConfig) config->Copy(m_defaultConfig.Get());
    return S_OK;
}

IKCDBData* KLibScenario::GetDefaultConfigData(const char* path) {
    if (!m_defaultConfig || !path) return nullptr;
    return m_defaultConfig->GetData(path);
}

HRESULT KLibScenario::ExportTablesToFolder(const char*) { return S_OK; }

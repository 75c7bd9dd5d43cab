// A scenario player for the widget tests: real settings trees (system, per-game
// state, configuration, the current page, and a scenario tree when given), a
// run mode, a history count and script variables the test sets, the director
// and whether a request handler runs, and a record of the posted requests.
// Every other operation does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/cdb_node.h"
#include "image/bg.h"
#include "kernel/ref_ptr.h"
#include "scenario/sc_player.h"

class FakeScPlayer final : public KLibCounted<IKScPlayer> {
public:
    IKCDBNode* GetSystemRoot() override { return system.Get(); }
    IKCDBNode* GetLocalNode() override { return local.Get(); }
    IKCDBNode* GetConfigNode() override { return config.Get(); }
    IKCDBNode* GetPageNode() override { return page.Get(); }
    IKCDBNode* GetScenarioNode() override { return scenario.Get(); }
    IKCDBNode* GetGlobalNode() override { return global.Get(); }
    IKCDBNode* GetPrevPageNode() override { return prevPage.Get(); }
    HRESULT RegisterRequest(const char* name, KLibScRequestHandler* handler) override {
        if (handler)
            handlers[name ? name : ""].ResetCom(handler);
        else
            handlers.erase(name ? name : "");
        registered.emplace_back(name ? name : "");
        return S_OK;
    }
    void ReportScriptError(const char* message) override { reports.emplace_back(message ? message : ""); }
    bool HasFlag(const char* name) override { return flags.count(name) != 0; }
    std::int32_t GetFlag(const char* name) override {
        const auto found = flags.find(name);
        return found == flags.end() ? 0 : found->second;
    }
    std::uint32_t GetHistoryCount() override { return historyCount; }
    std::int32_t GetSkipMode() override { return runMode; }
    HRESULT PostRequest(const char* name, const char* param) override {
        requests.emplace_back(name ? name : "", param ? param : "<null>");
        return S_OK;
    }

    ref_ptr<IKCDBNode> system = ref_ptr<KLibCDBNode>::New();
    ref_ptr<IKCDBNode> local = ref_ptr<KLibCDBNode>::New();
    ref_ptr<IKCDBNode> config = ref_ptr<KLibCDBNode>::New();
    ref_ptr<IKCDBNode> page = ref_ptr<KLibCDBNode>::New();
    ref_ptr<IKCDBNode> scenario;
    std::map<std::string, std::int32_t> flags;
    std::uint32_t historyCount = 0;
    std::int32_t runMode = 0;
    // (name, parameter or "<null>") in the order posted.
    std::vector<std::pair<std::string, std::string>> requests;
    // The parameter of the last queued request, "<null>" for none.
    std::string queuedParam;
    // How often RunPendingRequest was called.
    std::int32_t pendingRequestRuns = 0;
    // The request the next RunPendingRequest runs (empty: none), and the
    // names it ran.
    std::string pendingRequest;
    std::vector<std::string> ranRequests;
    // The pages recorded in the history, with their complete flag.
    std::vector<std::pair<IKCDBNode*, bool>> captures;
    // Empty unless a test sets them: the global data and the previous page.
    ref_ptr<IKCDBNode> global;
    ref_ptr<IKCDBNode> prevPage;
    // The request handlers held, every name registered (or withdrawn) in
    // order, and the script reports.
    std::map<std::string, ref_ptr<KLibScRequestHandler>> handlers;
    std::vector<std::string> registered;
    std::vector<std::string> reports;
    // A hook that runs at the start of every RunPendingRequest.
    std::function<void()> onRunPendingRequest;
    // The save point: the thumbnail handed out by GetThumbnail, what each
    // GrabScreenForThumbnail makes (nothing changes while unset), how often
    // it ran, and the stand node StoreSnapshotNode copies into.
    ref_ptr<IKBg> thumbnail;
    std::function<ref_ptr<IKBg>()> grabThumbnail;
    std::int32_t thumbnailGrabs = 0;
    ref_ptr<IKCDBNode> snapshotNode;
    // What GetDirector and IsRequestRunning answer (borrowed; null: none).
    IKScDirector* director = nullptr;
    bool requestRunning = false;
    // The request handlers' view: the queued request (empty: none), whether
    // a state to load is held, and how often the history was opened, with a
    // hook that runs inside each opening.
    std::string queuedRequest;
    bool loadStreamHeld = false;
    std::int32_t historyOpenings = 0;
    std::function<void()> onOpenHistory;
    // The continual-effect calls in order ("add id", "remove id", "keep id")
    // and a copy of the node of each id added last.
    std::vector<std::string> continualCalls;
    std::map<std::string, ref_ptr<IKCDBNode>> addedEffects;
    // The macros called, and a hook that runs as the macro would.
    struct MacroCall {
        IKScDirector* director;
        std::string label;
        std::vector<std::string> args;
    };
    std::vector<MacroCall> macroCalls;
    std::function<void(const std::string& label, const std::vector<std::string>& args)> onCallMacro;
    // The automatic saves the enumeration lists, per kind in listing order,
    // and the information tree ReadSaveInfoFile hands out for a path (none:
    // nothing handed out).
    std::map<std::string, std::vector<ScAutoSaveEntry>> autoSaves;
    std::map<std::string, ref_ptr<IKCDBNode>> saveInfos;
    // Whether a save file's header is valid; every file is while unset.
    std::function<bool(const char* path)> isValidSave;
    // How often the "abort" save was written.
    std::int32_t abortSaves = 0;
    // What SaveAbort answers (kScSaveNotWritten: a due save failed).
    HRESULT abortSaveResult = S_OK;

    HRESULT Init(IKCDBNode*, bool) override { return S_OK; }
    HRESULT AppendFile(IKStream*, const char*) override { return S_OK; }
    HRESULT RemoveFile(const char*) override { return S_OK; }
    HRESULT Clear() override { return S_OK; }
    IKCDBNode* GetInitialLocalNode() override { return nullptr; }
    IKScDirector* GetDirector() override { return director; }
    HRESULT Run(IKScDirector*) override { return S_OK; }
    HRESULT StartNewGame(const char*) override { return S_OK; }
    HRESULT LoadFromStream(IKStream*) override { return S_OK; }
    HRESULT SaveToFile(const char*, const char*) override { return S_OK; }
    HRESULT SaveToStream(IKStream*, const char*) override { return S_OK; }
    HRESULT WriteAutoSave(const char*) override { return S_OK; }
    HRESULT BeginAutoSaveEnum(const char* kind) override {
        m_listing = autoSaves[kind ? kind : ""];
        m_listed = 0;
        return S_OK;
    }
    bool NextAutoSaveFile(ScAutoSaveEntry* entry) override {
        if (!entry || m_listed >= m_listing.size()) return false;
        *entry = m_listing[m_listed++];
        return true;
    }
    HRESULT EndAutoSaveEnum() override {
        m_listing.clear();
        return S_OK;
    }
    HRESULT CheckSaveStream(IKStream*) override { return S_OK; }
    HRESULT CheckSaveFile(const char* path) override { return !isValidSave || isValidSave(path) ? S_OK : E_FAIL; }
    HRESULT ReadSaveInfo(IKStream*, std::uint8_t*, IKStream**, IKCDBNode**) override { return S_OK; }
    HRESULT ReadSaveInfoFile(const char* path, std::uint8_t*, IKStream**, IKCDBNode** info) override {
        const auto found = saveInfos.find(path ? path : "");
        if (info && found != saveInfos.end() && found->second.IsValid()) {
            *info = found->second.Get();
            (*info)->AddRef();
        }
        return S_OK;
    }
    HRESULT ReadSaveTree(IKStream*, std::uint8_t*, IKCDBNode**) override { return S_OK; }
    HRESULT ReadSaveTreeFile(const char*, std::uint8_t*, IKCDBNode**) override { return S_OK; }
    HRESULT SaveAbort() override {
        ++abortSaves;
        return abortSaveResult;
    }
    HRESULT ReplaceFileSafely(const char*, IKCDBNode*) override { return S_OK; }
    bool HasLoadStream() override { return loadStreamHeld; }
    HRESULT SetLoadStream(IKStream*) override { return S_OK; }
    HRESULT GetLoadStream(IKStream**) override { return S_OK; }
    HRESULT ClearLoadStream() override { return S_OK; }
    bool IsCallStackEmpty() override { return false; }
    HRESULT Go(const char*) override { return S_OK; }
    HRESULT Gosub(const char*, const char*) override { return S_OK; }
    HRESULT EnterLabel() override { return S_OK; }
    HRESULT Exit(const char*) override { return S_OK; }
    HRESULT EnterLabelEx(const char*) override { return S_OK; }
    HRESULT CallMacro(IKScDirector* given, const char* label, const std::vector<std::string>& args) override {
        macroCalls.push_back({given, label ? label : "", args});
        if (onCallMacro) onCallMacro(label ? label : "", args);
        return S_OK;
    }
    HRESULT RunMemory(IKScDirector*, const char*, bool) override { return S_OK; }
    HRESULT SaveGlobalData() override { return S_OK; }
    HRESULT LoadGlobalData() override { return S_OK; }
    HRESULT ResetLocalVariables() override { return S_OK; }
    bool CreateFlag(const char*, bool, std::int32_t, bool) override { return false; }
    void SetFlag(const char*, std::int32_t) override {}
    HRESULT SetThumbnailSource(IKBg* picture) override {
        thumbnail.ResetCom(picture);
        return S_OK;
    }
    IKBg* GetThumbnail() override { return thumbnail.Get(); }
    HRESULT SaveScreenshot() override { return S_OK; }
    HRESULT SetHistoryLimit(std::int32_t, std::int32_t) override { return S_OK; }
    HRESULT ClearHistory() override { return S_OK; }
    HRESULT Capture(IKCDBNode* page, bool complete) override {
        captures.emplace_back(page, complete);
        return S_OK;
    }
    HRESULT RecordMenu(const std::vector<std::string>&, std::int32_t) override { return S_OK; }
    IKCDBNode* GetHistoryEntry(std::int32_t) override { return nullptr; }
    HRESULT OpenHistory() override {
        ++historyOpenings;
        if (onOpenHistory) onOpenHistory();
        return S_OK;
    }
    HRESULT AddContinualEffect(const char* name, IKCDBNode* definition) override {
        continualCalls.push_back(std::string("add ") + (name ? name : ""));
        ref_ptr<IKCDBNode> copy = ref_ptr<KLibCDBNode>::New();
        if (definition) copy->Copy(definition);
        addedEffects[name ? name : ""] = copy;
        return S_OK;
    }
    HRESULT RemoveContinualEffect(const char* name) override {
        continualCalls.push_back(std::string("remove ") + (name ? name : ""));
        return S_OK;
    }
    HRESULT KeepContinualEffect(const char* name) override {
        continualCalls.push_back(std::string("keep ") + (name ? name : ""));
        return S_OK;
    }
    HRESULT UpdateSnapshot(const char*) override { return S_OK; }
    HRESULT GrabScreenForThumbnail() override {
        ++thumbnailGrabs;
        if (grabThumbnail) thumbnail = grabThumbnail();
        return S_OK;
    }
    HRESULT StoreSnapshotNode(IKCDBNode* node) override {
        if (!snapshotNode) snapshotNode = ref_ptr<KLibCDBNode>::New();
        if (node) snapshotNode->Copy(node);
        return S_OK;
    }
    IKCDBNode* GetSnapshotNode() override { return snapshotNode.Get(); }
    HRESULT BuildPage(IKCDBNode*, IKCDBNode*) override { return S_OK; }
    HRESULT DefaultConfig() override { return S_OK; }
    HRESULT BackupConfig() override { return S_OK; }
    HRESULT ApplyConfig(bool) override { return S_OK; }
    HRESULT RevertConfig() override { return S_OK; }
    IKCDBData* GetDefaultConfigData(const char*) override { return nullptr; }
    HRESULT SetRequestsEnabled(bool) override { return S_OK; }
    HRESULT SetRequestDisabled(const char*, bool) override { return S_OK; }
    bool IsRequestDisabled(const char*) override { return false; }
    bool AreRequestsEnabled() override { return false; }
    const char* GetPendingRequest() override { return pendingRequest.empty() ? nullptr : pendingRequest.c_str(); }
    HRESULT ClearPendingRequest() override {
        pendingRequest.clear();
        return S_OK;
    }
    // Runs the pending request's registered handler and gives its result (1
    // for a name without handler); nothing pending gives 0.
    KLIB_SC_SEQ_RESULT RunPendingRequest() override {
        ++pendingRequestRuns;
        if (onRunPendingRequest) onRunPendingRequest();
        if (pendingRequest.empty()) return 0;
        const std::string name = pendingRequest;
        pendingRequest.clear();
        ranRequests.push_back(name);
        const auto found = handlers.find(name);
        return found == handlers.end() ? 1 : found->second->Invoke(name.c_str(), "", this);
    }
    bool HasRunnableRequest() override { return GetPendingRequest() != nullptr; }
    bool IsRequestRunning() override { return requestRunning; }
    HRESULT QueueRequest(const char* name, const char* param) override {
        queuedRequest = name ? name : "";
        queuedParam = param ? param : "<null>";
        return S_OK;
    }
    const char* GetQueuedRequest() override { return queuedRequest.empty() ? nullptr : queuedRequest.c_str(); }
    HRESULT ClearQueuedRequest() override {
        queuedRequest.clear();
        return S_OK;
    }
    bool IsRequestWaiting() override { return !pendingRequest.empty() || !queuedRequest.empty(); }
    bool HasScriptLine(const char*, std::int32_t) override { return false; }
    HRESULT DumpStateToFile(const char*, std::uint32_t) override { return S_OK; }
    HRESULT DumpState(IKStream*, std::uint32_t) override { return S_OK; }
    HRESULT DebugLink(IKScDirector*) override { return S_OK; }
    HRESULT ScriptCheck(IKScDirector*) override { return S_OK; }
    HRESULT ExportTables(const char*) override { return S_OK; }
    HRESULT ExportTablesToFolder(const char*) override { return S_OK; }
    HRESULT AutoSavePoint() override { return S_OK; }
    std::int32_t GetFlagOrNumber(const char*) override { return 0; }
    HRESULT KeyConfig() override { return S_OK; }
    HRESULT InitProject() override { return S_OK; }
    HRESULT ClearScriptTables() override { return S_OK; }
    HRESULT OpenScenarioFiles(bool) override { return S_OK; }
    HRESULT InitGlobalVariables() override { return S_OK; }
    HRESULT InitLocalVariables() override { return S_OK; }

private:
    std::vector<ScAutoSaveEntry> m_listing;
    std::size_t m_listed = 0;
};

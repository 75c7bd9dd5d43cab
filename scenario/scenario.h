// The scenario player: owns every settings tree of the running game (the
// system tree it is given, the project tree, the global data, the local
// variables, the pages, the snapshot a save writes), the loaded script tables
// with their labels, the execution stack, the named requests, the attached
// director and its observe job.
//
// The game derives its own player from this class; the members are reachable
// by subclasses for that reason.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "data/stream.h"
#include "kernel/ref_ptr.h"
#include "kernel/tag_command.h"
#include "kernel/unknown.h"
#include "scenario/named_args.h"
#include "scenario/sc_director.h"
#include "scenario/sc_player.h"
#include "scenario/sc_records.h"

struct KLibWindowCallbackInfo;
namespace klib_scenario {
struct DebugScene;
}

class KLibScenario : public KLibCounted<IKScPlayer> {
public:
    using ExecPos = klib_scenario::ExecPos;
    using ScriptFile = klib_scenario::ScriptFile;
    using PageState = klib_scenario::PageState;
    using Snapshot = klib_scenario::Snapshot;
    using RequestEntry = klib_scenario::RequestEntry;
    class ObserveJob;
    // The sequence commands' table and bodies (scenario/sequence_commands.h).
    class SequenceCommands;
    struct CommandCall;

    // A request slot; empty while its name is empty.
    struct RequestSlot {
        std::string name;
        std::string param;
    };

    KLibScenario();
    // Clears the player, detaches its observe job, then lets every member go.
    ~KLibScenario() override;

    // Set-up and tables.
    HRESULT Init(IKCDBNode* systemRoot, bool openScripts) override;
    HRESULT AppendFile(IKStream* stream, const char* fileName) override;
    HRESULT RemoveFile(const char* fileName) override;
    HRESULT Clear() override;

    IKCDBNode* GetSystemRoot() override { return m_systemRoot.Get(); }
    IKCDBNode* GetScenarioNode() override { return m_project.Get(); }
    IKCDBNode* GetInitialLocalNode() override { return m_initialLocal.Get(); }
    IKCDBNode* GetLocalNode() override { return m_local.Get(); }
    IKCDBNode* GetGlobalNode() override { return m_globalData.Get(); }
    IKCDBNode* GetConfigNode() override;
    IKCDBNode* GetPageNode() override { return m_pageState.page.Get(); }
    IKCDBNode* GetPrevPageNode() override { return m_pageState.previousPage.Get(); }
    IKScDirector* GetDirector() override { return m_director.Get(); }

    HRESULT Run(IKScDirector* director) override;
    HRESULT StartNewGame(const char* label) override;

    HRESULT LoadFromStream(IKStream* stream) override;
    HRESULT SaveToFile(const char* path, const char* dataName) override;
    HRESULT SaveToStream(IKStream* stream, const char* dataName) override;
    HRESULT WriteAutoSave(const char* kind) override;
    HRESULT BeginAutoSaveEnum(const char* dataName) override;
    bool NextAutoSaveFile(ScAutoSaveEntry* entry) override;
    HRESULT EndAutoSaveEnum() override;
    HRESULT CheckSaveStream(IKStream* stream) override;
    HRESULT CheckSaveFile(const char* path) override;
    HRESULT ReadSaveInfo(IKStream* stream, std::uint8_t* header, IKStream** thumbnail, IKCDBNode** info) override;
    HRESULT ReadSaveInfoFile(const char* path, std::uint8_t* header, IKStream** thumbnail,
                             IKCDBNode** info) override;
    HRESULT ReadSaveTree(IKStream* stream, std::uint8_t* header, IKCDBNode** tree) override;
    HRESULT ReadSaveTreeFile(const char* path, std::uint8_t* header, IKCDBNode** tree) override;
    HRESULT SaveAbort() override;
    HRESULT ReplaceFileSafely(const char* path, IKCDBNode* info) override;

    bool HasLoadStream() override { return m_loadStream.IsValid(); }
    HRESULT SetLoadStream(IKStream* stream) override;
    HRESULT GetLoadStream(IKStream** out) override;
    HRESULT ClearLoadStream() override;

    bool IsCallStackEmpty() override { return m_stack.empty(); }
    HRESULT Go(const char* label) override;
    HRESULT Gosub(const char* label, const char* returnLabel) override;
    HRESULT EnterLabel() override { return EnterLabel(false); }
    HRESULT Exit(const char* code) override;
    HRESULT EnterLabelEx(const char* label) override;
    // Macros nest up to kMostNestedMacros calls deep (a macro whose page
    // calls it again would nest until the stack ran out); a call past that is
    // reported and runs nothing.
    static constexpr std::int32_t kMostNestedMacros = 32;
    HRESULT CallMacro(IKScDirector* director, const char* label, const std::vector<std::string>& args) override;
    HRESULT RunMemory(IKScDirector* director, const char* label, bool mode) override;

    HRESULT SaveGlobalData() override;
    HRESULT LoadGlobalData() override;
    HRESULT ResetLocalVariables() override;
    bool CreateFlag(const char* name, bool local, std::int32_t value, bool overwrite) override;
    bool HasFlag(const char* name) override;
    std::int32_t GetFlag(const char* name) override;
    void SetFlag(const char* name, std::int32_t value) override;

    HRESULT SetThumbnailSource(IKBg* picture) override;
    IKBg* GetThumbnail() override;
    HRESULT SaveScreenshot() override;
    HRESULT SetHistoryLimit(std::int32_t historyLimit, std::int32_t snapshotHistoryLimit) override;
    HRESULT ClearHistory() override;
    HRESULT Capture(IKCDBNode* page, bool complete) override;
    HRESULT RecordMenu(const std::vector<std::string>& items, std::int32_t selected) override;
    std::uint32_t GetHistoryCount() override { return static_cast<std::uint32_t>(m_history.size()); }
    IKCDBNode* GetHistoryEntry(std::int32_t index) override;
    HRESULT OpenHistory() override;

    HRESULT AddContinualEffect(const char* name, IKCDBNode* definition) override;
    HRESULT RemoveContinualEffect(const char* name) override;
    HRESULT KeepContinualEffect(const char* name) override;

    std::int32_t GetSkipMode() override { return m_skipMode; }
    HRESULT UpdateSnapshot(const char* kind) override;
    HRESULT GrabScreenForThumbnail() override;
    HRESULT StoreSnapshotNode(IKCDBNode* node) override;
    IKCDBNode* GetSnapshotNode() override { return m_snapshot.extra.Get(); }
    HRESULT BuildPage(IKCDBNode* source, IKCDBNode* target) override;

    HRESULT DefaultConfig() override;
    HRESULT BackupConfig() override;
    HRESULT ApplyConfig(bool cancelled) override;
    HRESULT RevertConfig() override;
    IKCDBData* GetDefaultConfigData(const char* path) override;

    HRESULT PostRequest(const char* name, const char* param) override;
    HRESULT SetRequestsEnabled(bool enabled) override;
    HRESULT SetRequestDisabled(const char* name, bool disabled) override;
    bool IsRequestDisabled(const char* name) override;
    bool AreRequestsEnabled() override;
    const char* GetPendingRequest() override;
    HRESULT ClearPendingRequest() override;
    KLIB_SC_SEQ_RESULT RunPendingRequest() override;
    bool HasRunnableRequest() override;
    bool IsRequestRunning() override;
    HRESULT RegisterRequest(const char* name, KLibScRequestHandler* handler) override;
    HRESULT QueueRequest(const char* name, const char* param) override;
    const char* GetQueuedRequest() override;
    HRESULT ClearQueuedRequest() override;
    bool IsRequestWaiting() override;
    bool HasScriptLine(const char* label, std::int32_t lineNo) override;

    HRESULT DumpStateToFile(const char* path, std::uint32_t flags) override;
    HRESULT DumpState(IKStream* stream, std::uint32_t flags) override;
    HRESULT DebugLink(IKScDirector* director) override;
    HRESULT ScriptCheck(IKScDirector* director) override;
    HRESULT ExportTables(const char* path) override;
    HRESULT ExportTablesToFolder(const char* folder) override;
    void ReportScriptError(const char* message) override;
    // The debug link's window hook: keeps a debug block that arrived as
    // WM_COPYDATA and posts "quit", which ends a debug run in progress.
    // Never handles the message; 0.
    std::intptr_t OnCopyData(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam,
                             KLibWindowCallbackInfo& info);

    HRESULT AutoSavePoint() override;
    std::int32_t GetFlagOrNumber(const char* text) override;
    HRESULT KeyConfig() override;

    HRESULT InitProject() override;
    HRESULT ClearScriptTables() override;
    HRESULT OpenScenarioFiles(bool macroFilesOnly) override;
    HRESULT InitGlobalVariables() override;
    HRESULT InitLocalVariables() override;
    // Reads the nine data tables from the base folder into the project node.
    // 0; E_FAIL after the error box when a table lacks a required column or a
    // character has no file, with what earlier tables wrote kept.
    HRESULT LoadTables(const char* baseFolder, IKCDBNode* project);

    // Execution position.
    // Positions the current frame at a label: takes the label, its table and
    // its row and line, marks the line read and checks the continual effects.
    // E_FAIL without a current frame.
    HRESULT SetExecPos(const ExecPos& label);
    // True when the current frame's line of its label was reached before;
    // otherwise records it as reached.
    bool MarkLineRead();
    // With checkOnly nothing happens; otherwise the newest frame goes and the
    // one below becomes current. 0.
    HRESULT EnterLabel(bool checkOnly);
    // Removes the continual effects whose script scope has ended.
    void CheckContinualEffects();
    // Ages every continual effect of the page by one step.
    void TickContinualEffects();

    // Label operations. Each is 0 or E_FAIL; with checkOnly it validates and
    // reports but moves nothing, except that a jump on an empty stack leaves
    // the fresh frame it pushed. An operation that fails leaves no frame it
    // pushed itself.
    // A jump within the current frame: the label is looked up under the
    // current major label first, then alone, and must obey the label rules.
    HRESULT Go(const char* label, bool checkOnly);
    // The same lookup without the rules.
    HRESULT EnterLabelEx(const char* label, bool checkOnly);
    // Moves the caller to the return label, then pushes a frame at the target,
    // which must be a sub-label or one of its local labels.
    HRESULT Gosub(const char* label, const char* returnLabel, bool checkOnly);
    // Empties the stack and stores the code ("" for null) as "exit/code".
    HRESULT Exit(const char* code, bool checkOnly);
    // The frame at the row of the label whose line cell reads lineNo. When no
    // row does, E_FAIL with the frame left at the label row.
    HRESULT SeekLine(const char* labelKey, std::int32_t lineNo);
    // The frame at the numbered line around a row of the named table (name
    // compared without case), under the label the row lies in.
    HRESULT SeekFileRow(const char* fileName, std::int32_t row);

    // The sequence loop: runs rows until the stack is empty, with a frame
    // after each tenth of a second of rows without a page. 0.
    HRESULT RunSequence();
    // The play states "avg/auto_play/state", "avg/skip_to_menu/state" and
    // "avg/viewpoint/frametype" become 0. 0.
    HRESULT ResetPlayStates();
    // Prepares the page and builds the current row into it. 0.
    HRESULT ReadRowPage();
    // The parts of BuildPage, one per kind of cell.
    void BuildPicture(IKCDBNode* page, const char* target, const std::string& cell);
    void BuildStand(IKCDBNode* page, IKCDBNode* source, std::int32_t slot, const std::string& nameCell,
                    const std::string& faceCell, const std::string& posCell);
    void BuildEffectLines(IKCDBNode* page, const std::string& cell);
    void BuildMusic(IKCDBNode* page, const std::string& cell);
    // The target subtree of the page becomes a copy of the same subtree below
    // the local tree's source ("macro_ref/page/prior/" or "…/next/"), which is
    // created empty outside a macro.
    void CopyMacroReference(IKCDBNode* page, const char* target, const char* source);
    // Before a choice menu on a run that has shown no page yet: presents the
    // page's pictures alone (no text, effect lines or page settings, the
    // message window hidden) and ages the continual effects once. 0.
    HRESULT PresentSceneOnly();
    // "game/save/uid" becomes the current UTC file time, "%08X%08X" low half
    // first.
    void NewSaveUid();

    // Runs (checkOnly: validates) the command that the row reader stored in
    // the page. 0 failed and reported, 1 done, 2 the run must end.
    KLIB_SC_SEQ_RESULT ExecSequenceCommand(bool checkOnly);

    // The cell parsers (scenario/cell_parser.h) with the report of the fault.
    // 0, or kScCellFormatError after the report; the commands completed before
    // the fault stay appended.
    HRESULT ParseEffectCell(const char* cell, std::vector<TagCommand>& commands);
    // 0; E_FAIL, unreported, when the line does not begin with "$";
    // kScCellFormatError after "書式エラー [%s]".
    HRESULT ParseCommandLine(const char* line, NamedArgs& command);

    // Row readers of the current frame.
    // 0 comment, 1 label, 2 command, 3 page row; also keeps the line number.
    std::int32_t ReadRowSequence();
    // Makes a label row's label the frame's current label.
    void ReadRowLabel();
    // Steps to the next row, ending the label where the script says; 2 when
    // the stack is empty afterwards, else 1.
    std::int32_t ReadRowMarks();

    // Variables and defines.
    // The number a comparison reads: a text starting with a sign or a digit
    // as a decimal number, any other text as a variable.
    std::int32_t ValueOf(const char* text);
    // Trims the text and replaces its "<!name>" references with the defines.
    std::string ReplaceDefines(const char* text);

    // Script errors.
    // Script errors also go to the stream (null: no log); showErrors says
    // whether they are shown in the error box.
    void SetScriptLog(IKStream* stream, bool showErrors);
    // Formats and reports a script error with the position. Formats are the
    // code's own constants; script texts go in as arguments.
    void ErrorF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Formats and shows the text in the error box, without position, whatever
    // the show flag says.
    void ErrorBoxF(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Whether Init succeeded and Clear has not run since.
    bool IsInitialized() const { return m_initialized; }
    // The observe job, also while it hangs in no tree; null before Init.
    ObserveJob* GetObserveJob() const;

    // Fills a snapshot from a loaded save tree; false only for a null tree.
    bool LoadSnapshot(IKCDBNode* saveTree, Snapshot& snapshot);

    // The blocks of a save file (scenario/save_image.h has the bytes).
    // Writes the header, the information image (none: I = 0), the thumbnail
    // and the state body of the snapshot; E_FAIL when a write falls short or
    // the body cannot be packed.
    HRESULT WriteSaveFile(IKStream* stream, const char* dataName, const Snapshot& snapshot, IKCDBNode* info);
    // Reads the 612 header bytes into the buffer and checks them; E_FAIL for a
    // short or refused header.
    HRESULT ReadSaveHeader(IKStream* stream, std::uint8_t* header);
    // The information tree, or none (skipped, absent, or longer than the file).
    ref_ptr<IKCDBNode> ReadSaveInfoBlock(IKStream* stream, const std::uint8_t* header, bool skip);
    // T, with the JPEG bytes in a new memory stream at 0; 0 and no stream
    // for no thumbnail or a length the file cannot hold.
    std::uint32_t ReadThumbnailBlock(IKStream* stream, ref_ptr<IKStream>& out);
    // The thumbnail decoded, or none.
    ref_ptr<IKBg> ReadSaveThumbnail(IKStream* stream, const std::uint8_t* header, bool skip);
    // The state tree, or none for a short or damaged body; the ring read
    // after it goes to ring (empty when the file ends or the ring is damaged).
    ref_ptr<IKCDBNode> ReadSaveBody(IKStream* stream, const std::uint8_t* header, ref_ptr<IKCDBNode>& ring);
    // Rebuilds the history list from a save tree's "history" node, whose
    // entry 0 is the oldest; the entries are read while they follow on from
    // 0, and only the newest the history limit keeps are copied.
    void RestoreHistory(IKCDBNode* saved);
    // The save image that resumes the game at history position index (0 the
    // newest page): the state of the ring entry before it; cuts the ring back
    // to that entry. E_FAIL for an index the ring does not hold.
    HRESULT WriteResumeImage(IKStream* stream, std::int32_t index);
    // The state tree a save stores for the snapshot.
    ref_ptr<IKCDBNode> BuildSaveTree(const Snapshot& snapshot);
    // The key of both save bodies, read afresh.
    std::string SaveCipherKey();
    // The history request tree of the history screen.
    ref_ptr<IKCDBNode> BuildHistoryRequest();

protected:
    // Requests run only here: in the outermost sequence loop.
    bool IsRequestSafePoint() const;
    // Puts back what a nested loop borrowed from the player, on every way out.
    class NestedRunScope;
    // Puts back what an authoring aid borrowed from the player, on every way
    // out (scenario/authoring_scope.h).
    class AuthoringScope;
    // The script check's run (scenario/script_check.cpp).
    class ScriptChecker;
    // The debug link's run and its job (scenario/debug_link.h).
    class DebugLinkRun;
    class DebugJob;
    // The music, background and cloths the rows above the current one leave
    // for its page, up to the nearest "@" or "&" label row.
    klib_scenario::DebugScene SceneAbove();
    // Puts the execution count back after a run, on every way out.
    class RunCountScope;
    // The cells of the row a page is built from.
    class PageRowCells;

    // The current frame: the last one of the stack; null when it is empty.
    ScExecPtr* CurrentFrame() { return m_stack.empty() ? nullptr : &m_stack.back(); }
    // The label a jump names: under the current major label, then alone
    // (exactOnly: alone). Null when there is none.
    const ExecPos* FindJumpLabel(const std::string& label, bool exactOnly) const;
    // Go (obeyRules) and EnterLabelEx; a failure is reported unless quiet.
    HRESULT JumpToLabel(const char* label, bool checkOnly, bool obeyRules, bool quiet = false);
    bool ObeysJumpRules(const ExecPos& target, const std::string& name, bool quiet);
    // A call's target (a sub-label or a local label of one) by its exact key;
    // null after the report.
    const ExecPos* FindCallTarget(const std::string& target);
    // The rows of the sequence loop; false when the loop must end.
    bool RunCommandRow();
    bool RunPageRow();
    // Ends the run with the code "exit/code" holds.
    void ExitWithStoredCode();
    // Run's way out for an exception: global data saved, the abort save for a
    // quit, the director detached and let go.
    void LeaveRunOnException(bool quit);
    // Stores the command of a command row in the page; false for a malformed
    // cell, which was reported and runs nothing.
    bool StoreCommandRow(const std::string& cell);
    void MountFolders();
    // The save root's "AUTOSAVE" with a separator (GetAutoSaveFolder);
    // unchanged without a current user folder.
    void UpdateAutoSaveFolder();
    // True when the automatic-save folder is known, looked up again while it
    // is not.
    bool HasAutoSaveFolder();
    // The frame pacing "system/cpu_share" names, given to the current
    // application; nothing for any other value or without one.
    void ApplyFrameTiming(IKCDBNode& config);
    // Both history limits follow "control/history_num" when it differs from
    // the backup's; the kept history stays.
    void ApplyHistoryLimits(IKCDBNode& config);
    void AttachObserveJob();
    void DetachObserveJob();
    // The history list and the page-state ring (scenario_capture.cpp).
    void TrimHistory();
    // A new ring entry "last_node"; its number.
    std::int64_t AddRingEntry();
    // Drops the oldest ring entries until at most the history limit remain
    // up to the entry numbered newest.
    void TrimRing(std::int64_t newest);
    // The game's uid differs from the one the last load gave it.
    bool IsChangedSinceLoad();
    void AddPageToRing(bool quick);
    // Automatic saves (scenario_autosave.cpp): the save written under the
    // first free name of the kind's prefix and the second, never replacing a
    // file (its path; empty when it could not be written); then the oldest
    // saves of the kind beyond the limit removed, never the one written.
    std::string WriteNewAutoSave(const std::string& kind);
    void PruneAutoSaves(const std::string& kind, std::int32_t limit, const std::string& written);
    // The configured thumbnail size, drawn from the snapshot's picture; none
    // without a picture class or a size.
    ref_ptr<IKBg> MakeRingThumbnail(bool quick);
    // Sets a damaged global save file aside; its new name, empty when it
    // could not be moved.
    std::string SetAsideGlobalFile(const std::string& path);
    // The integer variable of that name in the node order of its first byte.
    IKCDBDataLong* FindFlag(const char* name);
    std::string ScriptPositionPrefix();

    bool m_sceneNotShown = true;
    bool m_initialized = false;
    ref_ptr<IKCDBNode> m_systemRoot;
    ref_ptr<IKCDBNode> m_appliedConfig;
    ref_ptr<IKCDBNode> m_defaultConfig;
    ref_ptr<IKCDBNode> m_project;
    ref_ptr<IKCDBNode> m_globalData;
    ref_ptr<IKCDBNode> m_initialLocal;
    std::map<std::int32_t, ref_ptr<ScriptFile>> m_files;
    std::int32_t m_nextFileIndex = 0;
    std::map<std::string, ExecPos> m_labels;
    ref_ptr<IKScDirector> m_director;
    ref_ptr<IKCDBNode> m_local;
    // The newest frame is the last; the current frame is always computed
    // from it, never kept as a pointer into the container.
    std::deque<ScExecPtr> m_stack;
    bool m_captureEnabled = true;
    std::int32_t m_execCount = 0;
    std::int32_t m_macroDepth = 0;
    // The conditions under which the open "$true_begin"/"$false_begin" scopes
    // were entered, newest last; jumps leave it as it is.
    std::vector<std::int32_t> m_scopeStack;
    PageState m_pageState;
    std::deque<ref_ptr<IKCDBNode>> m_history;
    bool m_historyFlag = false;
    std::int32_t m_historyLimit = 0;
    std::int32_t m_skipMode = 0;
    Snapshot m_snapshot;
    ref_ptr<IKCDBNode> m_saveWork;
    std::uint32_t m_playTimeStart = 0;
    std::int64_t m_earlierPlayTime = 0;
    std::string m_autoSaveFolder;
    // An abort save holds the current snapshot: leaving again before the
    // next page row writes no second one.
    bool m_abortSaveIsCurrent = false;
    // The last write of the global data failed and the player was told; the
    // next failure is told again only after a write that succeeded.
    bool m_globalDataFailing = false;
    // The automatic-save enumeration: the data name it accepts, and while it
    // searches, the folder's file names and the next one to look at.
    std::string m_autoSaveFilter;
    bool m_autoSaveSearching = false;
    std::vector<std::string> m_autoSaveNames;
    std::size_t m_autoSaveNext = 0;
    std::map<std::string, RequestEntry> m_requests;
    bool m_requestsEnabled = true;
    RequestSlot m_pendingRequest;
    RequestSlot m_runningRequest;
    RequestSlot m_queuedRequest;
    ref_ptr<IKStream> m_loadStream;
    ref_ptr<ObserveJob> m_observeJob;
    ref_ptr<IKStream> m_scriptLog;
    bool m_showScriptErrors = true;
    // A debug block received and not yet taken by the debug link.
    std::string m_debugData;
};

// The scenario player's interface: the hub through which the game's screens
// reach the settings trees, the script labels, the variables, the named
// requests, the saves and the configuration.
//
// The operations are listed in the order of the interface's slots. Returned
// nodes, streams, pictures and texts are borrowed: they stay valid while the
// player holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "data/stream.h"
#include "kernel/callback.h"
#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

struct IKBg;
struct IKScDirector;
struct IKScPlayer;

// Result of a request handler, a sequence command and a page's presentation:
// 2 ends the current run; any other value lets the caller go on.
using KLIB_SC_SEQ_RESULT = std::int32_t;
inline constexpr KLIB_SC_SEQ_RESULT kScResultQuit = 2;

// The deepest the execution stack grows: a call past it is reported and not
// made (a script calling itself for ever would otherwise grow the stack
// until memory ran out), so no save holds more frames, and a load refuses
// a saved stack deeper than this as damaged before seeking any of its
// frames (each seek walks the script's rows from its label).
inline constexpr std::int32_t kScMostCallFrames = 256;

// Handler of a named request: (name, parameter, player).
using KLibScRequestHandler = IKCallbackProc_r3<KLIB_SC_SEQ_RESULT, const char*, const char*, IKScPlayer*>;

// One automatic save found by the enumeration: the full path, then the
// file's last-write time as a file time at byte 2048.
struct ScAutoSaveEntry {
    char path[2048];
    std::uint64_t lastWriteTime;
};

// Section flags of a state dump; any combination. The sections are written
// in the order of this list, whatever the order of the bits.
inline constexpr std::uint32_t kScDumpSequence = 0x01;
inline constexpr std::uint32_t kScDumpPage = 0x02;
inline constexpr std::uint32_t kScDumpPrevPage = 0x04;
inline constexpr std::uint32_t kScDumpHistory = 0x100;
inline constexpr std::uint32_t kScDumpLocal = 0x10;
inline constexpr std::uint32_t kScDumpGlobal = 0x20;
inline constexpr std::uint32_t kScDumpProject = 0x40;
inline constexpr std::uint32_t kScDumpSystem = 0x80;

// Size of a save file's header, which the save readers fill.
inline constexpr std::uint32_t kScSaveHeaderSize = 612;

struct IKScPlayer : IUnknown {
    // Set-up with the system tree; openScripts also loads the project's
    // scripts. Tear-down: saves the global data and lets the trees and the
    // tables go.
    virtual HRESULT Init(IKCDBNode* systemRoot, bool openScripts) = 0;
    virtual HRESULT AppendFile(IKStream* stream, const char* fileName) = 0;
    virtual HRESULT RemoveFile(const char* fileName) = 0;
    virtual HRESULT Clear() = 0;

    // The trees; null while a tree does not exist.
    virtual IKCDBNode* GetSystemRoot() = 0;
    virtual IKCDBNode* GetScenarioNode() = 0;
    virtual IKCDBNode* GetInitialLocalNode() = 0;
    virtual IKCDBNode* GetLocalNode() = 0;
    virtual IKCDBNode* GetGlobalNode() = 0;
    // "config/v2.0" of the global data, made when missing.
    virtual IKCDBNode* GetConfigNode() = 0;
    virtual IKCDBNode* GetPageNode() = 0;
    virtual IKCDBNode* GetPrevPageNode() = 0;
    // The director attached for a run; null outside one.
    virtual IKScDirector* GetDirector() = 0;

    virtual HRESULT Run(IKScDirector* director) = 0;
    virtual HRESULT StartNewGame(const char* label) = 0;

    // Saves.
    virtual HRESULT LoadFromStream(IKStream* stream) = 0;
    virtual HRESULT SaveToFile(const char* path, const char* dataName) = 0;
    virtual HRESULT SaveToStream(IKStream* stream, const char* dataName) = 0;
    // A save of the kind in the automatic-save folder (made again when it
    // vanished); then the kind's oldest saves beyond its limit are removed.
    // 0 written; kScSaveNotWritten when it could not be (no save root among
    // them); E_FAIL when none was due (no user folders at all, a limit of 0
    // or less).
    virtual HRESULT WriteAutoSave(const char* kind) = 0;
    virtual HRESULT BeginAutoSaveEnum(const char* dataName) = 0;
    virtual bool NextAutoSaveFile(ScAutoSaveEntry* entry) = 0;
    virtual HRESULT EndAutoSaveEnum() = 0;
    virtual HRESULT CheckSaveStream(IKStream* stream) = 0;
    virtual HRESULT CheckSaveFile(const char* path) = 0;
    // header: kScSaveHeaderSize bytes.
    virtual HRESULT ReadSaveInfo(IKStream* stream, std::uint8_t* header, IKStream** thumbnail, IKCDBNode** info) = 0;
    virtual HRESULT ReadSaveInfoFile(const char* path, std::uint8_t* header, IKStream** thumbnail,
                                     IKCDBNode** info) = 0;
    virtual HRESULT ReadSaveTree(IKStream* stream, std::uint8_t* header, IKCDBNode** tree) = 0;
    virtual HRESULT ReadSaveTreeFile(const char* path, std::uint8_t* header, IKCDBNode** tree) = 0;
    // The "abort" save of a running game; 0 also when none was due (outside
    // a run, a system screen open) or the current state holds one already;
    // kScSaveNotWritten when it could not be written.
    virtual HRESULT SaveAbort() = 0;
    virtual HRESULT ReplaceFileSafely(const char* path, IKCDBNode* info) = 0;

    // A stream of saved state left for the game flow to load after a run.
    virtual bool HasLoadStream() = 0;
    virtual HRESULT SetLoadStream(IKStream* stream) = 0;
    // Hands the stream out with a new reference; E_FAIL (out untouched) when
    // none is kept.
    virtual HRESULT GetLoadStream(IKStream** out) = 0;
    virtual HRESULT ClearLoadStream() = 0;

    // Execution position.
    virtual bool IsCallStackEmpty() = 0;
    virtual HRESULT Go(const char* label) = 0;
    virtual HRESULT Gosub(const char* label, const char* returnLabel) = 0;
    // Drops the newest frame; the one below becomes current.
    virtual HRESULT EnterLabel() = 0;
    virtual HRESULT Exit(const char* code) = 0;
    virtual HRESULT EnterLabelEx(const char* label) = 0;
    virtual HRESULT CallMacro(IKScDirector* director, const char* label, const std::vector<std::string>& args) = 0;
    virtual HRESULT RunMemory(IKScDirector* director, const char* label, bool mode) = 0;

    // Global data and variables.
    // Writes the global data; E_FAIL when it could not be written (the
    // player is told once until a write succeeds again).
    virtual HRESULT SaveGlobalData() = 0;
    virtual HRESULT LoadGlobalData() = 0;
    virtual HRESULT ResetLocalVariables() = 0;
    virtual bool CreateFlag(const char* name, bool local, std::int32_t value, bool overwrite) = 0;
    virtual bool HasFlag(const char* name) = 0;
    virtual std::int32_t GetFlag(const char* name) = 0;
    virtual void SetFlag(const char* name, std::int32_t value) = 0;

    // Snapshot, thumbnails and history.
    virtual HRESULT SetThumbnailSource(IKBg* picture) = 0;
    virtual IKBg* GetThumbnail() = 0;
    virtual HRESULT SaveScreenshot() = 0;
    // Stores both limits, then empties both histories.
    virtual HRESULT SetHistoryLimit(std::int32_t historyLimit, std::int32_t snapshotHistoryLimit) = 0;
    virtual HRESULT ClearHistory() = 0;
    virtual HRESULT Capture(IKCDBNode* page, bool complete) = 0;
    virtual HRESULT RecordMenu(const std::vector<std::string>& items, std::int32_t selected) = 0;
    virtual std::uint32_t GetHistoryCount() = 0;
    // Null when the index is not below the count.
    virtual IKCDBNode* GetHistoryEntry(std::int32_t index) = 0;
    virtual HRESULT OpenHistory() = 0;

    // Continual effects.
    virtual HRESULT AddContinualEffect(const char* name, IKCDBNode* definition) = 0;
    virtual HRESULT RemoveContinualEffect(const char* name) = 0;
    virtual HRESULT KeepContinualEffect(const char* name) = 0;

    virtual std::int32_t GetSkipMode() = 0;
    virtual HRESULT UpdateSnapshot(const char* kind) = 0;
    virtual HRESULT GrabScreenForThumbnail() = 0;
    // Makes the snapshot's extra node when missing and copies the node into it.
    virtual HRESULT StoreSnapshotNode(IKCDBNode* node) = 0;
    virtual IKCDBNode* GetSnapshotNode() = 0;
    // Writes the current row into the target page; a target other than the
    // source first becomes a copy of it. The face rule for "↓" reads the
    // source. 0.
    virtual HRESULT BuildPage(IKCDBNode* source, IKCDBNode* target) = 0;

    // Configuration.
    virtual HRESULT DefaultConfig() = 0;
    virtual HRESULT BackupConfig() = 0;
    virtual HRESULT ApplyConfig(bool cancelled) = 0;
    // The configuration becomes a copy of the defaults.
    virtual HRESULT RevertConfig() = 0;
    // The default at a path relative to the configuration; null when none.
    virtual IKCDBData* GetDefaultConfigData(const char* path) = 0;

    // Named requests.
    virtual HRESULT PostRequest(const char* name, const char* param) = 0;
    virtual HRESULT SetRequestsEnabled(bool enabled) = 0;
    virtual HRESULT SetRequestDisabled(const char* name, bool disabled) = 0;
    virtual bool IsRequestDisabled(const char* name) = 0;
    virtual bool AreRequestsEnabled() = 0;
    virtual const char* GetPendingRequest() = 0;
    virtual HRESULT ClearPendingRequest() = 0;
    virtual KLIB_SC_SEQ_RESULT RunPendingRequest() = 0;
    // A request is pending and RunPendingRequest would run it now: the
    // outermost sequence loop runs, no handler runs. Inside a macro's page
    // the request waits for the macro to return.
    virtual bool HasRunnableRequest() = 0;
    virtual bool IsRequestRunning() = 0;
    virtual HRESULT RegisterRequest(const char* name, KLibScRequestHandler* handler) = 0;
    virtual HRESULT QueueRequest(const char* name, const char* param) = 0;
    virtual const char* GetQueuedRequest() = 0;
    virtual HRESULT ClearQueuedRequest() = 0;

    // Diagnostics and authoring aids.
    // E_FAIL when the file cannot be opened.
    virtual HRESULT DumpStateToFile(const char* path, std::uint32_t flags) = 0;
    virtual HRESULT DumpState(IKStream* stream, std::uint32_t flags) = 0;
    virtual HRESULT DebugLink(IKScDirector* director) = 0;
    virtual HRESULT ScriptCheck(IKScDirector* director) = 0;
    virtual HRESULT ExportTables(const char* path) = 0;
    // Exports the tables into a folder: does nothing; 0.
    virtual HRESULT ExportTablesToFolder(const char* folder) = 0;
    // Reports a message about the script with the position being run.
    virtual void ReportScriptError(const char* message) = 0;

    // The automatic save before a choice menu: 0 written; kScSaveNotWritten
    // when it could not be; E_FAIL when none was due (the game unchanged
    // since its load, a replayed scene).
    virtual HRESULT AutoSavePoint() = 0;
    // A variable's value, else the text read as a decimal number.
    virtual std::int32_t GetFlagOrNumber(const char* text) = 0;
    virtual HRESULT KeyConfig() = 0;

    // Project loading.
    virtual HRESULT InitProject() = 0;
    virtual HRESULT ClearScriptTables() = 0;
    virtual HRESULT OpenScenarioFiles(bool macroFilesOnly) = 0;
    virtual HRESULT InitGlobalVariables() = 0;
    virtual HRESULT InitLocalVariables() = 0;

    // True while the pending or the queued slot holds a request, whether or
    // not a handler runs: screens opened by a handler close for it.
    virtual bool IsRequestWaiting() = 0;

    // Whether the loaded scripts hold a saved position: the label and a row
    // below it whose line cell reads lineNo. A load resumes only there.
    virtual bool HasScriptLine(const char* label, std::int32_t lineNo) = 0;
};

// What the scenario player's tests share: a fixture with a fresh interface
// manager, a published root job and a user folder in a temporary home, and a
// player derived from KLibScenario (as the game's player is) whose project
// loading and key configuration count their calls, and whose save slots
// record their calls.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "kernel/interface_mng.h"
#include "kernel/log_file.h"
#include "kernel/ref_ptr.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "kernel/writable_folders.h"
#include "platform/message_boxes/message_box.h"
#include "scenario/observe_job.h"
#include "scenario/scenario.h"
#include "scenario/scenario_player.h"
#include "tests/fixtures/temp_home.h"

class TestPlayer : public KLibScenario {
public:
    // A call of a save-system slot with the state the player was in.
    struct SaveCall {
        std::string what;  // "global", "abort" or "snapshot:" and the kind
        std::int32_t execCount;
        bool captureEnabled;
    };

    ~TestPlayer() override { Clear(); }

    HRESULT InitProject() override {
        ++initProjectCalls;
        if (failInitProject) return E_FAIL;
        return KLibScenario::InitProject();
    }
    HRESULT SaveGlobalData() override {
        ++saveGlobalDataCalls;
        saveCalls.push_back({"global", m_execCount, m_captureEnabled});
        return S_OK;
    }
    HRESULT SaveAbort() override {
        saveCalls.push_back({"abort", m_execCount, m_captureEnabled});
        return S_OK;
    }
    HRESULT UpdateSnapshot(const char* kind) override {
        saveCalls.push_back({std::string("snapshot:") + (kind ? kind : "(null)"), m_execCount, m_captureEnabled});
        return S_OK;
    }
    // Stands in for the page builder: the row's text and the execution
    // pointer, as the builder writes them.
    HRESULT BuildPage(IKCDBNode* source, IKCDBNode* target) override {
        if (realPageBuilder) return KLibScenario::BuildPage(source, target);
        IKCDBNode* page = target;
        const ScExecPtr* frame = CurrentFrame();
        if (!page || !frame || !frame->file) return S_OK;
        page->SetString("text/text", frame->file->CellText(klib_scenario::kColumnText, frame->row));
        page->SetString("exec_ptr/label", frame->pos.labelKey);
        page->SetLong("exec_ptr/lineno", frame->lineNo);
        return S_OK;
    }
    HRESULT AutoSavePoint() override {
        saveCalls.push_back({"autosave point", m_execCount, m_captureEnabled});
        return S_OK;
    }
    HRESULT RecordMenu(const std::vector<std::string>& items, std::int32_t selected) override {
        menuRecords.push_back({items, selected});
        return S_OK;
    }
    // The save-slot calls whose name begins with the prefix.
    std::vector<SaveCall> SaveCallsOf(const std::string& prefix) const {
        std::vector<SaveCall> calls;
        for (const SaveCall& call : saveCalls)
            if (call.what.compare(0, prefix.size(), prefix) == 0) calls.push_back(call);
        return calls;
    }
    HRESULT KeyConfig() override {
        ++keyConfigCalls;
        return KLibScenario::KeyConfig();
    }
    HRESULT OpenScenarioFiles(bool macroFilesOnly) override {
        openScenarioFilesCalls.push_back(macroFilesOnly);
        return KLibScenario::OpenScenarioFiles(macroFilesOnly);
    }

    // The player's own parts, for the tests.
    using KLibScenario::m_autoSaveFolder;
    using KLibScenario::m_captureEnabled;
    using KLibScenario::m_requests;
    using KLibScenario::m_sceneNotShown;
    using KLibScenario::m_showScriptErrors;
    using KLibScenario::m_execCount;
    using KLibScenario::m_files;
    using KLibScenario::m_globalData;
    using KLibScenario::m_history;
    using KLibScenario::m_historyLimit;
    using KLibScenario::m_initialized;
    using KLibScenario::m_labels;
    using KLibScenario::m_local;
    using KLibScenario::m_nextFileIndex;
    using KLibScenario::m_observeJob;
    using KLibScenario::m_pageState;
    using KLibScenario::m_project;
    using KLibScenario::m_snapshot;
    using KLibScenario::m_scopeStack;
    using KLibScenario::m_stack;
    using KLibScenario::m_director;
    using KLibScenario::m_defaultConfig;
    using KLibScenario::m_appliedConfig;
    using KLibScenario::m_systemRoot;
    using KLibScenario::SceneAbove;

    int initProjectCalls = 0;
    int saveGlobalDataCalls = 0;
    std::vector<SaveCall> saveCalls;
    struct MenuRecord {
        std::vector<std::string> items;
        std::int32_t selected;
    };
    std::vector<MenuRecord> menuRecords;
    int keyConfigCalls = 0;
    std::vector<bool> openScenarioFilesCalls;
    bool failInitProject = false;
    // The player's own page builder instead of the stand-in.
    bool realPageBuilder = false;
};

// A stream over the bytes of a text (literals are Shift-JIS already).
inline ref_ptr<IKStream> TextStream(const std::string& text) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    stream->Write(text.data(), static_cast<std::uint32_t>(text.size()));
    stream->Seek(0);
    return stream;
}

// Rows joined with CR LF, each row's cells already joined by commas.
inline std::string CsvRows(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += row + "\r\n";
    return text;
}

// A row of a table with the columns line, seq and text; the seq and text
// cells are quoted, so commas stay inside them.
inline std::string Row(const std::string& line, const std::string& seq, const std::string& text = "") {
    auto quoted = [](const std::string& cell) {
        std::string out = "\"";
        for (char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    };
    return line + "," + quoted(seq) + "," + quoted(text);
}
inline const char kRowHeader[] = "%line%,%seq%,%text%";

inline std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const platform::MessageBoxCall& call : platform::RecordedMessageBoxes()) texts.push_back(call.text);
    return texts;
}

// A fresh interface manager with a published root job, and the current user
// folders in a temporary home, for each test.
class ScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        TempHome::Set("XDG_DATA_HOME", home.Root() + "/data");
        TempHome::Set("XDG_DOCUMENTS_DIR", home.Root() + "/documents");
        platform::ClearRecordedMessageBoxes();
        ASSERT_EQ(CreateInterfaceMng(), S_OK);
        mng = GetInterfaceMng();
        ASSERT_EQ(mng->CreateInstance(CLSID_KLibRootJob, rootJob.GetOutAddress()), S_OK);
        mng->RegisterInstance(IID_KLibRootJob, rootJob.Get());
        folders.SetNames("maker", "product");
        folders.SetBaseKind(folders.GetDefaultKind(), nullptr);
        SetCurrentSpecialFolderSource([this] { return &folders; });
    }
    void TearDown() override {
        SetCurrentSpecialFolderSource(nullptr);
        rootJob.Reset();
        ReleaseInterfaceMng();
    }

    // A player set up on a system tree, or one that failed to be.
    ref_ptr<TestPlayer> InitializedPlayer() {
        ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
        EXPECT_EQ(player->Init(systemRoot.Get(), false), S_OK);
        return player;
    }

    HRESULT Append(KLibScenario& player, const std::vector<std::string>& rows, const char* name) {
        return player.AppendFile(TextStream(CsvRows(rows)).Get(), name);
    }

    TempHome home;
    IKInterfaceMng* mng = nullptr;
    ref_ptr<KLibRootJob> rootJob;
    KLibSpecialFolder folders;
    ref_ptr<IKCDBNode> systemRoot = ref_ptr<KLibCDBNode>::New();
};

// A ScenarioTest with an initialised TestPlayer, let go before the rest of the
// fixture.
class InitializedPlayerTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        player = InitializedPlayer();
    }
    void TearDown() override {
        player.Reset();
        ScenarioTest::TearDown();
    }

    ref_ptr<TestPlayer> player;
};

// What the tests of the save files share: a player whose trees are cleared
// when it goes, a save-system path ("\\" separators) as the file system names
// it, and a file's bytes.
namespace save_test_files {

class SavingPlayer : public KLibScenario {
public:
    ~SavingPlayer() override { Clear(); }
};

// A player in a new game with a save identity and a snapshot, set as the
// scenario player; empty when it cannot start.
inline ref_ptr<SavingPlayer> StartSavingPlayer(IKCDBNode* systemRoot) {
    ref_ptr<SavingPlayer> player = ref_ptr<SavingPlayer>::New();
    if (player->Init(systemRoot, false) != S_OK || player->StartNewGame(nullptr) != S_OK) return {};
    player->NewSaveUid();
    player->UpdateSnapshot("");
    SetScenarioPlayerForTests(player.Get());
    return player;
}

inline std::string Os(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

inline std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(Os(path), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace save_test_files

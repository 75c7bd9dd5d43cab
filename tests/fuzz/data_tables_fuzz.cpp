// A project's data tables and scripts from arbitrary bytes, loaded as the game
// loads its data at start. The input is cut into members at each record
// separator byte (0x1E); the members are, in order, the nine data tables and
// the scripts "main" and "macro", written as CSV files into the run's own
// "scenario" folder (a member that is empty or that the input lacks leaves
// no file, as a project without that table has). A fresh player
// mounts that folder and initialises from it through Init, as the game does;
// a new game then starts at "start" and plays a few pages with the save
// targets' director, which also calls the macro of a page's "macro" effect
// line as the game's director does. A script looping on its commands
// without a page runs frames, and the run's application quits at its third.
//
// A refused project must have said why: an Init that fails without a message
// box ends the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "kernel/app_base.h"
#include "kernel/app_exception.h"
#include "kernel/app_manager.h"
#include "kernel/ref_ptr.h"
#include "platform/message_boxes/message_box.h"
#include "scenario/cell_parser.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_work_folder.h"
#include "tests/fuzz/save_fuzz_player.h"

namespace data_tables_fuzz {

constexpr char kTarget[] = "data_tables_fuzz";
constexpr std::uint8_t kMemberSeparator = 0x1E;
// The tables in the order the members come, then the scripts.
constexpr const char* kMemberNames[] = {"_cg",    "_bg",     "_stand",   "_music", "_event", "_variable",
                                        "_define", "_project", "_chapter", "main",   "macro"};
// Larger projects load no differently; the tables' readers have their own
// target (csv_read_fuzz.cpp).
constexpr std::size_t kLargestProject = 64 * 1024;
constexpr std::int32_t kMostPages = 8;
// Run shows two frames before its loop: the third comes from the loop.
constexpr int kMostFrames = 3;

// Counts the boxes instead of showing them.
class CountedMessageBoxes final : public platform::MessageBoxBackend {
public:
    explicit CountedMessageBoxes(int& count) : m_count(count) {}
    platform::MessageBoxResult Show(void*, const std::string&, const std::string&, platform::MessageBoxButtons,
                                    platform::MessageBoxResult defaultButton) override {
        ++m_count;
        return defaultButton;
    }

private:
    int& m_count;
};

int& BoxesShown() {
    static int count = 0;
    return count;
}

// Quits at its kMostFrames-th frame.
class FrameBoundApp final : public KLibAppBase {
public:
    void DoFrame() override {
        if (++m_frames >= kMostFrames) Quit(0);
        KLibAppBase::DoFrame();
    }

private:
    int m_frames = 0;
};

// The save targets' director; a presented page's "macro" effect lines call
// their macro with its arguments, as the game's director does.
class MacroDirector final : public save_fuzz::Director {
public:
    MacroDirector(KLibScenario& player, std::int32_t pages)
        : save_fuzz::Director(player, pages, 0, 1), m_player(player) {}

    KLIB_SC_SEQ_RESULT PresentPage() override {
        // The page budget ends the run after the page, not its macros: a
        // macro whose page calls it again nests as deep as the player lets it.
        const KLIB_SC_SEQ_RESULT result = save_fuzz::Director::PresentPage();
        // Read from a copy: a macro's run rebuilds the player's page.
        ref_ptr<IKCDBNode> page = ref_ptr<KLibCDBNode>::New();
        if (IKCDBNode* shown = m_player.GetPageNode()) page->Copy(shown);
        for (std::int32_t k = 0;; ++k) {
            IKCDBNode* line = page->FindNode(("effect/line/" + std::to_string(k)).c_str());
            if (!line) break;
            if (TextOf(line, "command") != "macro") continue;
            m_player.CallMacro(nullptr, TextOf(line, "param/label").c_str(),
                               SplitAtCommas(TextOf(line, "param/param").c_str()));
        }
        return result;
    }

private:
    static std::string TextOf(IKCDBNode* node, const char* path) {
        IKCDBData* value = node->GetData(path);
        if (!value || value->GetType() != CDB_TYPE_STRING) return std::string();
        const char* text = static_cast<IKCDBDataString*>(value)->Get();
        return text ? text : "";
    }

    KLibScenario& m_player;
};

std::string& ScenarioFolder() {
    static std::string folder;
    return folder;
}

std::vector<std::string> MembersOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> members(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == kMemberSeparator) {
            if (members.size() == std::size(kMemberNames)) break;
            members.emplace_back();
        } else {
            members.back().push_back(static_cast<char>(data[i]));
        }
    }
    return members;
}

void WriteMembers(const std::vector<std::string>& members) {
    for (std::size_t i = 0; i < std::size(kMemberNames); ++i) {
        const std::string path = ScenarioFolder() + kMemberNames[i] + ".csv";
        if (i >= members.size() || members[i].empty()) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            continue;
        }
        if (!WriteWholeFile(path, members[i].data(), members[i].size()))
            FuzzFail(kTarget, "a member cannot be written");
    }
}

ref_ptr<IKCDBNode> SystemRoot() {
    ref_ptr<IKCDBNode> system = ref_ptr<KLibCDBNode>::New();
    system->SetString("app/name", "data tables fuzz");
    system->SetLong("global_savedata/init", 1);
    system->SetString("folder/scenario", ScenarioFolder());
    return system;
}

// A new game from "start", a few pages, ended by the director or the frame
// bound.
void Play(save_fuzz::Player& player) {
    if (FAILED(player.StartNewGame("start"))) return;
    ref_ptr<FrameBoundApp> app = ref_ptr<FrameBoundApp>::New();
    RegisterAppWithManager(app.Get());
    ref_ptr<MacroDirector> director = ref_ptr<MacroDirector>::New(player, kMostPages);
    try {
        player.Run(director.Get());
    } catch (const KLibAppQuitException&) {
    }
    ClearCurrentApp();
}

}  // namespace data_tables_fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace data_tables_fuzz;
    StartEngineForFuzzing();
    platform::SetMessageBoxBackend(std::make_unique<CountedMessageBoxes>(BoxesShown()));
    const std::string scenario = MakeFuzzWorkFolder(kTarget) + "/scenario/";
    std::error_code error;
    std::filesystem::create_directory(scenario, error);
    if (error) FuzzFail(kTarget, "no scenario folder");
    ScenarioFolder() = scenario;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace data_tables_fuzz;
    if (size > kLargestProject) return 0;
    const ForgetBoxesAtRunEnd forgetBoxes;
    WriteMembers(MembersOf(data, size));
    BoxesShown() = 0;
    ref_ptr<save_fuzz::Player> player = ref_ptr<save_fuzz::Player>::New();
    if (FAILED(player->Init(SystemRoot().Get(), true))) {
        if (BoxesShown() == 0) FuzzFail(kTarget, "a project was refused without a message");
        return 0;
    }
    Play(*player);
    return 0;
}

// The sample game as the build leaves it: "data.kac" beside the executable.
// First its tables and scripts as a plain player loads them; then the whole
// game run from "start" to "$exit", set up the way the game's start-up sets
// up the player, in a headless application on the fake devices, through the
// test director; last, the test director's "macro" effect line, which the run
// relies on, on small scripts.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/app.h"
#include "platform/text/cp932.h"
#include "platform/desktop/process.h"
#include "scenario/scenario_factory.h"
#include "tests/data/cdb_test_support.h"
#include "tests/engine/game_description.h"
#include "tests/engine/sample_data_test.h"
#include "tests/fixtures/working_folder.h"
#include "tests/kernel/app_test_support.h"
#include "tests/scenario/run_test_support.h"
#include "tests/scenario/scenario_test_support.h"
#include "tests/scenario/test_director.h"

namespace {

class SampleTest : public SampleDataTest {
protected:
    std::vector<std::string> Texts(const char* path) {
        std::vector<std::string> texts;
        IKCDBDataStringArray* array = player->GetScenarioNode()->GetOrCreateStringArray(path);
        for (std::int32_t i = 0; i < array->GetCount(); ++i) texts.push_back(array->Get(i));
        return texts;
    }

    ref_ptr<KLibScenario> player = ref_ptr<KLibScenario>::New();
};

TEST_F(SampleTest, LoadsTablesAndScriptsFromTheArchive) {
    ASSERT_EQ(player->Init(systemRoot.Get(), true), S_OK) << ::testing::PrintToString(BoxTexts());
    EXPECT_TRUE(BoxTexts().empty());
    IKCDBNode* project = player->GetScenarioNode();

    EXPECT_STREQ(project->GetString("cg/1/filename"), "ev_sakura01");
    EXPECT_STREQ(project->GetString("bg/2/filename"), "bg_park");
    EXPECT_STREQ(project->GetString("stand/hana/stx"), "hana.stx");
    EXPECT_STREQ(project->GetString("stand/hana/default_cloth"), "制服");
    EXPECT_EQ(project->GetLong("stand/hana/face_map/私服/2"), 5);
    EXPECT_EQ(project->GetLong("stand/hana/face_map/私服/3"), 3);
    EXPECT_EQ(project->GetLong("music/1/looppos"), 44100);
    EXPECT_STREQ(project->GetString("event/1/label"), "start");
    EXPECT_STREQ(project->GetString("define/hero"), "太郎");
    EXPECT_STREQ(project->GetString("chapter/start/title"), "はじまり");
    EXPECT_EQ(Texts("project/files"), (std::vector<std::string>{"main", "macro", "flags", "staging", "transitions", "wave"}));
    EXPECT_EQ(Texts("project/macrofiles"), std::vector<std::string>{"macro"});

    // Both scripts were read, with their labels.
    ASSERT_NE(player->GetLocalNode(), nullptr);
    EXPECT_EQ(player->GetLocalNode()->GetLong("flags/affection"), 0);
    EXPECT_EQ(player->GetGlobalNode()->GetLong("flags/cleared"), 0);
    EXPECT_EQ(player->StartNewGame("start"), S_OK);
    EXPECT_FALSE(player->IsCallStackEmpty());
    EXPECT_EQ(player->Go("greet"), S_OK);
    EXPECT_TRUE(BoxTexts().empty());
}

// The shipped configuration beside the executable holds every engine key
// with its default, so a first run copies a complete file.
TEST(SampleConfiguration, ShippedFileHoldsTheEngineKeys) {
    std::ifstream in(platform::ExecutableFolder() + "/config.org", std::ios::binary);
    ASSERT_TRUE(in.is_open());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    const std::vector<std::string> expected = {
        "[setting]", "screen=window", "pos=0,0", "size=1920,1080", "", "[config]", "enable_d3d=true",
        "enable_no_resolution_change=true", "query_on_quit=true", "thread_num=auto", "enable_touch_support=true"};
    EXPECT_EQ(lines, expected);
}

// --- The game run ---

std::string TextOf(IKCDBNode* node, const char* path) {
    IKCDBData* value = node ? node->GetData(path) : nullptr;
    if (!value || value->GetType() != CDB_TYPE_STRING) return "(none)";
    return static_cast<IKCDBDataString*>(value)->Get();
}

std::int32_t NumberOf(IKCDBNode* node, const char* path) {
    IKCDBData* value = node ? node->GetData(path) : nullptr;
    if (!value || value->GetType() != CDB_TYPE_LONG) return -1;
    return static_cast<IKCDBDataLong*>(value)->Get();
}

// What a presented page shows, as the checks compare it: "(none)" and -1
// stand for an absent value.
struct PageView {
    std::string text;
    std::string speaker;
    std::string label;  // "exec_ptr/label"
    std::int32_t lineNo;
    std::int32_t bg;
    std::int32_t cg;
    std::int32_t music;
    std::string stand;  // slot 0's name and clothing
    std::string cloth;
    std::string previousText;  // the copy of the page shown before

    bool operator==(const PageView&) const = default;
};

void PrintTo(const PageView& v, std::ostream* out) {
    using platform::Cp932ToUtf8;
    *out << "{" << Cp932ToUtf8(v.text) << " | " << Cp932ToUtf8(v.speaker) << " | " << v.label << ":" << v.lineNo
         << " | bg " << v.bg << " cg " << v.cg << " music " << v.music << " | " << v.stand << "/"
         << Cp932ToUtf8(v.cloth) << " | after " << Cp932ToUtf8(v.previousText) << "}";
}

PageView ViewOf(const TestDirector::Page& page) {
    IKCDBNode* node = page.page.Get();
    return {TextOf(node, "text/text"),           TextOf(node, "text/name"),
            TextOf(node, "exec_ptr/label"),      NumberOf(node, "exec_ptr/lineno"),
            NumberOf(node, "plane/bg/no"),       NumberOf(node, "plane/cg/no"),
            NumberOf(node, "music/no"),          TextOf(node, "plane/stand/0/name"),
            TextOf(node, "plane/stand/0/cloth"), TextOf(page.previous.Get(), "text/text")};
}

// The game's start-up for the player and its run, as the main flow of an
// application on the fake devices: the system tree the start-up writes, the
// player from its factory, Init with the scripts, a new game at "start", the
// run through the director. The player is let go at termination, as the
// game lets its player go; the trees to check are kept.
class SampleGameApp final : public KLibApp {
public:
    explicit SampleGameApp(ref_ptr<TestDirector> director) : director(std::move(director)) {}

    void Main() override {
        system = klib_scenario::NewSettingsNode();
        ASSERT_TRUE(system.IsValid());
        MountSampleArchive(*system, "data.kac");
        system->SetString("app/name", "sample");
        // Fresh global data on every run.
        system->SetLong("global_savedata/init", 1);

        ASSERT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibScenario, player.GetOutAddress()), S_OK);
        initResult = player->Init(system.Get(), true);
        startResult = player->StartNewGame("start");
        runResult = player->Run(director.Get());
        local.ResetCom(player->GetLocalNode());
        global.ResetCom(player->GetGlobalNode());
    }
    void Terminate() override {
        director->player = nullptr;
        player.Reset();
        KLibApp::Terminate();
    }

    ref_ptr<TestDirector> director;
    ref_ptr<IKCDBNode> system;
    ref_ptr<IKCDBNode> local;
    ref_ptr<IKCDBNode> global;
    HRESULT initResult = E_FAIL;
    HRESULT startResult = E_FAIL;
    HRESULT runResult = E_FAIL;

private:
    ref_ptr<IKScPlayer> player;
};

// The page of the subroutine whose text uses the message filter's markup.
const std::string kMarkupPageText = "（驚）＜名＞くん――＜約束＝やくそく＞は≪絶対≫だよ。";

// The pages both ways through the menu show first.
const std::vector<PageView> kPagesBeforeTheMenu = {
    {"おはよう、太郎くん。", "花子", "start.top", 3, 1, -1, 1, "hana", "制服", "(none)"},
    // The "↓" row: the same character, still in the clothes she was named with.
    {"今日もいい天気だね。", "花子", "start.top", 3, 1, -1, 1, "hana", "制服", "おはよう、太郎くん。"},
    {"マクロを呼びます。", "", "start.top", 7, 2, -1, 1, "(none)", "(none)", "今日もいい天気だね。"},
    // The macro's page is built on the page before the calling one: its
    // "$prev" background is that page's, and so is its previous page.
    {"こんにちは！", "花子", "greet", 2, 1, -1, 1, "(none)", "(none)", "今日もいい天気だね。"},
    // Back from the macro, the calling page is the one that went before.
    // After the name entry the protagonist names himself: the placeholders
    // stay in the page for the message filter to fill in.
    {"ぼくは＜姓＞＜名＞。よろしく。", "＜姓＞＜名＞", "start.top", 7, 2, -1, 1, "(none)", "(none)", "マクロを呼びます。"},
    {"サブルーチンの中。", "", "sub", 19, 2, -1, 1, "(none)", "(none)", "ぼくは＜姓＞＜名＞。よろしく。"},
    // The message filter's markup reaches the page as the script writes it:
    // an emotion mark, the given-name placeholder, the doubled dash, a ruby
    // and an emphasis.
    {kMarkupPageText, "花子", "sub", 20, 2, -1, 1, "(none)", "(none)", "サブルーチンの中。"},
    {"どちらへ行く？", "花子", "start.after_sub", 10, 2, -1, 1, "hana", "制服", kMarkupPageText},
};

struct ChoiceCase {
    const char* name;
    std::vector<std::int32_t> choices;  // one id per menu, in order
    std::vector<PageView> lastPages;    // after the first menu
    // The director's calls after the first menu, up to the detach.
    std::vector<std::string> callsAfterMenu;
    std::string exitCode;
    std::vector<std::string> overlays;  // of the last pages; "(none)" for none
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class SampleRunTest : public app_test::AppFixture, public ::testing::WithParamInterface<ChoiceCase> {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        home.SetUserFolders();
        world.timerMode = app_test::World::TimerMode::Immediate;
        Start();
        // The program entry registers the player's class before the
        // application runs.
        ASSERT_EQ(RegisterScenarioFactory(*GetInterfaceMng()), S_OK);
    }
    void TearDown() override {
        app.Reset();
        director.Reset();
        AppFixture::TearDown();
    }

    // Runs the sample in the executables' folder, where the build left it,
    // with the menus answered by the ids.
    void RunSample(const std::vector<std::int32_t>& menuChoices) {
        director->menuChoices.assign(menuChoices.begin(), menuChoices.end());
        const AppDescription description = GameDescription("maker", "sample");
        app = ref_ptr<SampleGameApp>::New(director);
        app->SetAppInfo(&description, nullptr);
        const WorkingFolder folder(platform::ExecutableFolder());
        ASSERT_EQ(app->Run(), S_OK);
    }

    std::vector<std::string> EffectLines() const {
        std::vector<std::string> lines;
        for (const TestDirector::EffectLine& line : director->effectLines) {
            std::string text = std::to_string(line.page) + ":" + line.command;
            for (const auto& [name, value] : line.params) text += " " + name + "=" + value;
            lines.push_back(text);
        }
        return lines;
    }

    TempHome home;
    ref_ptr<TestDirector> director = ref_ptr<TestDirector>::New();
    ref_ptr<SampleGameApp> app;
};

TEST_P(SampleRunTest, RunsFromStartToItsExit) {
    const ChoiceCase& c = GetParam();
    RunSample(c.choices);
    ASSERT_EQ(app->initResult, S_OK) << ::testing::PrintToString(BoxTexts());
    ASSERT_EQ(app->startResult, S_OK);
    ASSERT_EQ(app->runResult, S_OK);
    EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());

    // The pages, in order, with the define and the macro's arguments put in.
    std::vector<PageView> expected = kPagesBeforeTheMenu;
    expected.insert(expected.end(), c.lastPages.begin(), c.lastPages.end());
    std::vector<PageView> shown;
    for (const TestDirector::Page& page : director->pages) shown.push_back(ViewOf(page));
    EXPECT_EQ(shown, expected);
    // "$prev" copied the whole background of the page before the calling one.
    ASSERT_GE(director->pages.size(), 4u);
    IKCDBNode* priorBackground = director->pages[1].page->FindNode("plane/bg");
    IKCDBNode* macroBackground = director->pages[3].page->FindNode("plane/bg");
    ASSERT_NE(priorBackground, nullptr);
    ASSERT_NE(macroBackground, nullptr);
    EXPECT_EQ(NumberOf(priorBackground, "plane_info/alpha"), 255);
    EXPECT_EQ(ContentText(*macroBackground), ContentText(*priorBackground));
    // Every page of "hana" names her full name and her voice; the first
    // carries the writer's comment, the next page's empty cell leaves it
    // empty; a page without a speaker has neither name nor voice.
    EXPECT_EQ(TextOf(director->pages[0].page.Get(), "text/true_name"), "山田花子");
    EXPECT_EQ(TextOf(director->pages[0].page.Get(), "text/comment"), "朝の挨拶");
    EXPECT_EQ(TextOf(director->pages[0].page.Get(), "text/voice"), "hana_001");
    EXPECT_EQ(TextOf(director->pages[1].page.Get(), "text/true_name"), "山田花子");
    EXPECT_EQ(TextOf(director->pages[1].page.Get(), "text/comment"), "");
    EXPECT_EQ(TextOf(director->pages[1].page.Get(), "text/voice"), "hana_002");
    EXPECT_EQ(TextOf(director->pages[2].page.Get(), "text/voice"), "(none)");
    std::vector<std::string> overlays;
    for (std::size_t i = kPagesBeforeTheMenu.size(); i < director->pages.size(); ++i)
        overlays.push_back(TextOf(director->pages[i].page.Get(), "plane/overlap/name"));
    EXPECT_EQ(overlays, c.overlays);
    EXPECT_EQ(TextOf(director->pages[0].page.Get(), "plane/overlap/name"), "(none)");

    // The macro runs while its calling page is presented; every label row the
    // run passes names its chapter, "start" first.
    std::vector<std::string> calls = {"Attach",
                                      "SetChapter:start",
                                      "SetChapter:start.top",
                                      "PresentPage",
                                      "PresentPage",
                                      "ExecCommand:$set_title",
                                      "PresentPage",
                                      "EffectLine:macro",
                                      "SetChapter:greet",
                                      "PresentPage",
                                      "ExecCommand:$name_entry",
                                      "PresentPage",
                                      "SetChapter:sub",
                                      "PresentPage",
                                      "PresentPage",
                                      "SetChapter:start.after_sub",
                                      "PresentPage",
                                      "EffectLine:s_fade",
                                      "RunMenu"};
    calls.insert(calls.end(), c.callsAfterMenu.begin(), c.callsAfterMenu.end());
    calls.push_back("Detach");
    EXPECT_EQ(director->calls, calls);
    std::vector<std::string> chapters{"start", "start.top", "greet", "sub", "start.after_sub"};
    for (const std::string& call : c.callsAfterMenu)
        if (call.rfind("SetChapter:", 0) == 0) chapters.push_back(call.substr(11));
    EXPECT_EQ(director->chapters, chapters);
    EXPECT_EQ(EffectLines(),
              (std::vector<std::string>{"2:macro label=greet param=こんにちは,花子", "7:s_fade time=500 type=cross"}));

    // The menus as the director was handed them.
    ASSERT_EQ(director->menus.size(), c.choices.size());
    IKCDBNode* menu = director->menus[0].Get();
    EXPECT_EQ(TextOf(menu, "menu_info/title"), "行き先");
    IKCDBData* order = menu->GetData("menu_info/order");
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(order->GetType(), CDB_TYPE_LONG_ARRAY);
    auto* ids = static_cast<IKCDBDataLongArray*>(order);
    ASSERT_EQ(ids->GetCount(), 2);
    EXPECT_EQ(ids->Get(0), 1);
    EXPECT_EQ(ids->Get(1), 2);
    EXPECT_EQ(TextOf(menu, "menu_item/1/text"), "公園へ");
    EXPECT_EQ(TextOf(menu, "menu_item/2/text"), "学校へ");
    // The first choice is the default: it holds the keyboard focus.
    EXPECT_EQ(menu->GetLong("menu_item/1/default"), 1);
    EXPECT_EQ(menu->GetLong("menu_item/2/default"), 0);
    EXPECT_EQ(menu->GetData("menu_info/param"), nullptr);
    // The school's menu after school takes no automatic save.
    if (director->menus.size() > 1) {
        IKCDBNode* second = director->menus[1].Get();
        EXPECT_EQ(TextOf(second, "menu_info/title"), "放課後");
        EXPECT_EQ(TextOf(second, "menu_info/param"), "nosave");
        EXPECT_EQ(TextOf(second, "menu_item/1/text"), "教室に残る");
        EXPECT_EQ(TextOf(second, "menu_item/2/text"), "屋上へ行く");
        EXPECT_EQ(second->GetLong("menu_item/1/default"), 1);
    }

    // 1 + 2, + 10 on the true side of the line, the skipped scope adds
    // nothing, + 20 after it. The global variable lives in the global data
    // only, the local one in the local node only.
    ASSERT_TRUE(app->local.IsValid());
    ASSERT_TRUE(app->global.IsValid());
    EXPECT_EQ(NumberOf(app->local.Get(), "flags/affection"), 33);
    EXPECT_EQ(app->local->GetData("flags/cleared"), nullptr);
    EXPECT_EQ(NumberOf(app->global.Get(), "flags/cleared"), 1);
    EXPECT_EQ(app->global->GetData("flags/affection"), nullptr);
    // The macro's references are gone again.
    IKCDBNode* references = app->local->FindNode("macro_ref");
    ASSERT_NE(references, nullptr);
    EXPECT_EQ(references->GetNodeCount() + references->GetDataCount(), 0u);

    EXPECT_EQ(TextOf(app->system.Get(), "exit/code"), c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    MenuChoices, SampleRunTest,
    ::testing::Values(
        // The park has the event picture and nobody standing; the walk that
        // follows shows the gallery's CG in two of its variations.
        ChoiceCase{"Park",
                   {1},
                   {{"公園に着いた。", "花子", "start.park", 13, 2, 1, 1, "(none)", "(none)", "どちらへ行く？"},
                    {"噴水の前で待ち合わせ。", "花子", "park_walk", 33, 2, 1000, 1, "(none)", "(none)", "公園に着いた。"},
                    {"噴水に虹が架かったよ。", "花子", "park_walk", 34, 2, 1001, 1, "(none)", "(none)",
                     "噴水の前で待ち合わせ。"}},
                   {"SetChapter:start.park", "PresentPage", "ExecCommand:$k19_hizuri_song", "SetChapter:park_walk",
                    "PresentPage", "PresentPage"},
                   "park",
                   {"ov_petals", "(none)", "(none)"}},
        // At school she changes her clothes, and the background changes back;
        // petals blow over the next page. After school a second menu, which
        // takes no automatic save, leads to the classroom or to the roof.
        ChoiceCase{"SchoolThenClassroom",
                   {2, 1},
                   {{"学校に着いた。", "花子", "start.school", 16, 1, -1, 1, "hana", "私服", "どちらへ行く？"},
                    {"花びらが舞っている。", "花子", "start.school", 16, 1, -1, 1, "hana", "私服", "学校に着いた。"},
                    {"放課後はどうする？", "花子", "school_after", 37, 1, -1, 1, "hana", "私服", "花びらが舞っている。"},
                    {"教室で宿題を片付けよう。", "花子", "school_after.school_stay", 40, 1, -1, 1, "hana", "私服",
                     "放課後はどうする？"}},
                   {"SetChapter:start.school", "PresentPage", "PresentPage", "SetChapter:school_after", "PresentPage",
                    "RunMenu", "SetChapter:school_after.school_stay", "PresentPage"},
                   "school",
                   {"(none)", "ov_petals", "(none)", "(none)"}},
        ChoiceCase{"SchoolThenRoof",
                   {2, 2},
                   {{"学校に着いた。", "花子", "start.school", 16, 1, -1, 1, "hana", "私服", "どちらへ行く？"},
                    {"花びらが舞っている。", "花子", "start.school", 16, 1, -1, 1, "hana", "私服", "学校に着いた。"},
                    {"放課後はどうする？", "花子", "school_after", 37, 1, -1, 1, "hana", "私服", "花びらが舞っている。"},
                    {"屋上は風が気持ちいいね。", "花子", "school_after.school_roof", 43, 1, -1, 1, "hana", "私服",
                     "放課後はどうする？"}},
                   {"SetChapter:start.school", "PresentPage", "PresentPage", "SetChapter:school_after", "PresentPage",
                    "RunMenu", "SetChapter:school_after.school_roof", "PresentPage"},
                   "school",
                   {"(none)", "ov_petals", "(none)", "(none)"}}),
    app_test::ByName());

// --- The test director's "macro" effect line ---

struct MacroLineCase {
    const char* name;
    const char* effect;
    bool runs;
    std::vector<std::string> args;  // "define/arg1", … while the macro's page is shown
};

void PrintTo(const MacroLineCase& c, std::ostream* out) { *out << c.name; }

class DirectorMacroTest : public ScenarioRunTest, public ::testing::WithParamInterface<MacroLineCase> {};

TEST_P(DirectorMacroTest, RunsTheMacroWithTheParamCutAtEveryComma) {
    player->realPageBuilder = true;
    const std::string caller = "2,,\"" + std::string(GetParam().effect) + "\",caller";
    ASSERT_EQ(Append(*player, {"%line%,%seq%,%effect%,%text%", "1,@start,,", caller}, "main"), S_OK);
    Load({Row("1", "@M"), Row("2", "", "in macro")}, "macro");
    std::vector<std::string> args;
    director->onPresent = [&](TestDirector& d) {
        if (d.pages.back().Text() != "in macro") return;
        IKCDBNode* local = player->GetLocalNode();
        for (int i = 1; local->GetData(("define/arg" + std::to_string(i)).c_str()); ++i)
            args.emplace_back(local->GetString("define/arg" + std::to_string(i)));
    };
    StartAndRun("start");

    const std::vector<std::string> pages =
        GetParam().runs ? std::vector<std::string>{"caller", "in macro"} : std::vector<std::string>{"caller"};
    EXPECT_EQ(PresentedTexts(), pages);
    EXPECT_EQ(args, GetParam().args);
    ASSERT_EQ(director->effectLines.size(), 1u);
    EXPECT_EQ(director->effectLines[0].page, 0u);
    EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DirectorMacroTest,
    ::testing::Values(MacroLineCase{"BlanksStay", "<macro label=M param='a, b'>", true, {"a", " b"}},
                      MacroLineCase{"EmptyPartsStay", "<macro label=M param=x,,y>", true, {"x", "", "y"}},
                      MacroLineCase{"NoParamIsOneEmptyArgument", "<macro label=M>", true, {""}},
                      MacroLineCase{"NoLabelRunsNothing", "<macro param=a>", false, {}},
                      MacroLineCase{"TheWordIsCaseSensitive", "<Macro label=M>", false, {}}),
    app_test::ByName());

}  // namespace

// The game's director on the engine's real services, headless, over the
// built sample: the font sets it registers from the sample's descriptions
// (with the player's face and size), the heart on the default font, the
// message and choice windows it hangs and takes down, and its page check run
// over every page of the sample's scripts, whole and with damaged tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/mem_stream.h"
#include "director/game/avg_director.h"
#include "platform/text/cp932.h"
#include "sprite/font/take_reference.h"
#include "tests/engine/game_screen_scene.h"
#include "tools/sample_assets/sample_ui_layout.h"
#include "ui/font_sets.h"
#include "ui/history_thumb_cache.h"
#include "ui/menu_window.h"
#include "ui/text_window.h"

namespace {

ref_ptr<IKFont> FontOf(IKFontMaker& maker, const GUID& set) {
    ref_ptr<IKFont> font;
    IKFont* handed = nullptr;
    if (FAILED(maker.GetFontSet(&set, &handed, nullptr)) || !handed) return font;
    font.ResetCom(handed);
    handed->Release();
    return font;
}

std::int32_t MadeSize(IKFontMaker& maker, const GUID& set) {
    const ref_ptr<IKFont> font = FontOf(maker, set);
    KLibGlyphInfo info;
    if (!font || FAILED(font->GetChar(0x8140, nullptr, &info))) return -1;
    return info.size;
}

// The game director whose pages are only checked, taking the choices the
// test gives, one per menu in order (the last one again once they run out).
class CheckRunDirector final : public AvgDirector {
public:
    KLIB_SC_SEQ_RESULT PresentPage() override {
        ++pages;
        if (IKScPlayer* player = GetPlayer()) PageCheck(player, player->GetPageNode(), nullptr);
        return 1;
    }
    KLIB_SC_SEQ_RESULT RunMenu(IKCDBNode* menu) override {
        const std::int32_t choice = choices.empty() ? 1 : choices[std::min(nextChoice, choices.size() - 1)];
        ++nextChoice;
        if (menu) menu->SetLong("result/id", choice);
        return 1;
    }
    void Choose(std::vector<std::int32_t> ids) {
        choices = std::move(ids);
        nextChoice = 0;
    }
    std::vector<std::int32_t> choices;
    std::size_t nextChoice = 0;
    int pages = 0;
};

class GameDirectorSampleTest : public GameScreenScene {
protected:
    void SetUp() override {
        GameScreenScene::SetUp();
        if (HasFatalFailure()) return;
        director = ref_ptr<CheckRunDirector>::New();
    }
    void TearDown() override {
        if (director && director->IsStarted()) director->Stop();
        director.Reset();
        scripted.Reset();
        GameScreenScene::TearDown();
    }

    IKCDBNode& Config() { return *player->GetConfigNode(); }

    // Every page of the sample from "start" along every way through its
    // menus (the park; the school, then the classroom or the roof), checked
    // with everything switched on; the check log's lines.
    std::vector<std::string> CheckSample(const std::function<void(IKCDBNode& project)>& damage = {}) {
        scripted = ref_ptr<TestPlayer>::New();
        scripted->realPageBuilder = true;
        EXPECT_EQ(scripted->Init(systemRoot.Get(), true), S_OK);
        if (damage) damage(*scripted->GetScenarioNode());
        systemRoot->SetLong("check_avg/behavior/check_fileexist", 100);
        systemRoot->SetLong("check_avg/behavior/check_text", 100);
        ref_ptr<KLibMemStream> log = ref_ptr<KLibMemStream>::New();
        scripted->SetScriptLog(log.Get(), false);
        director->Start();
        for (const std::vector<std::int32_t>& choices : {std::vector<std::int32_t>{1}, {2, 1}, {2, 2}}) {
            director->Choose(choices);
            EXPECT_EQ(scripted->StartNewGame("start"), S_OK);
            EXPECT_EQ(scripted->Run(director.Get()), S_OK);
        }
        director->Stop();
        scripted->SetScriptLog(nullptr, true);
        return LinesOf(*log);
    }

    ref_ptr<TestPlayer> scripted;
    ref_ptr<CheckRunDirector> director;
};

TEST_F(GameDirectorSampleTest, StartRegistersTheGameFontSetsInTheDefaultFace) {
    director->Start();
    director->Attach(player.Get());
    for (const GUID* set : {&FontSet_Text, &FontSet_Name, &FontSet_TextBlur, &FontSet_Ruby, &FontSet_RubyBlur,
                            &FontSet_Menu, &FontSet_Menu2, &FontSet_History, &FontSet_HistoryRuby})
        EXPECT_TRUE(FontOf(*maker, *set)) << "a set is missing";
    for (const GUID& unregistered : {PersonTextFontSets[1], PersonRubyFontSets[4]})
        EXPECT_FALSE(FontOf(*maker, unregistered));
    const ref_ptr<IKFont> text = FontOf(*maker, FontSet_Text);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->GetFaceName()), "ＭＳ ゴシック");
    EXPECT_EQ(systemRoot->GetLong("font/text/blur"), 1);
    EXPECT_EQ(systemRoot->GetLong("font/text/size"), sample_assets::kTextFontSize);
    EXPECT_EQ(MadeSize(*maker, FontSet_Ruby), sample_assets::kRubyFontSize);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(GameDirectorSampleTest, TheDefaultFontDrawsTheHeartPicture) {
    director->Start();
    const ref_ptr<IKFont> font = FontOf(*maker, FontSet_Default);
    ASSERT_TRUE(font);
    IKBg* glyph = nullptr;
    KLibGlyphInfo info;
    ASSERT_EQ(font->GetChar(0x81A5, &glyph, &info), S_OK);
    ASSERT_TRUE(glyph);
    const ref_ptr<IKBg> shown = TakeReference(glyph);
    const ref_ptr<IKBg> heart = LoadSamplePicture(sample_assets::kHeartFile);
    ASSERT_TRUE(heart);
    EXPECT_EQ(info.advance, sample_assets::kHeartSize);
    const std::int32_t middle = sample_assets::kHeartSize / 2;
    EXPECT_EQ(shown->GetLines()[middle][middle], heart->GetLines()[middle][middle]);
    EXPECT_NE(heart->GetLines()[middle][middle] >> 24, 0u);
}

TEST_F(GameDirectorSampleTest, TheViewGroupRebuildsTheFontsWithThePlayersFaceAndSize) {
    director->Start();
    director->Attach(player.Get());
    struct Case {
        const char* group;
        const char* face;
        std::int32_t adjust;
        const char* madeFace;
        std::int32_t madeSize;
    };
    const Case cases[] = {
        {"view", "ＭＳ 明朝", 4, "ＭＳ 明朝", sample_assets::kTextFontSize + 4},
        {"control", "ＭＳ ゴシック", -6, "ＭＳ 明朝", sample_assets::kTextFontSize + 4},
        {"system", "", 0, "ＭＳ 明朝", sample_assets::kTextFontSize + 4},
        {"view", "", -6, "ＭＳ ゴシック", sample_assets::kTextFontSize - 6},
    };
    for (const Case& c : cases) {
        Config().SetString("view/textfont", c.face);
        Config().SetLong("view/textsize_adj", c.adjust);
        EXPECT_EQ(director->ApplyConfigGroup(c.group), S_OK);
        const ref_ptr<IKFont> text = FontOf(*maker, FontSet_Text);
        ASSERT_TRUE(text);
        EXPECT_EQ(std::string(text->GetFaceName()), c.madeFace) << c.group;
        EXPECT_EQ(systemRoot->GetLong("font/text/size"), c.madeSize) << c.group;
        // The ruby keeps the description's size.
        EXPECT_EQ(MadeSize(*maker, FontSet_Ruby), sample_assets::kRubyFontSize);
    }
    Config().SetLong("view/textsize_adj", 2);
    EXPECT_EQ(director->RefreshPageFlags(), S_OK);
    EXPECT_EQ(systemRoot->GetLong("font/text/size"), sample_assets::kTextFontSize + 2);
}

TEST_F(GameDirectorSampleTest, TheWindowsHangWhileStartedAndTheHistoryThumbnailsGoAtTheStop) {
    director->Start();
    auto* text = director->GetGameTextWindow();
    ASSERT_TRUE(text);
    EXPECT_EQ(director->GetTextWindow(), text);
    EXPECT_EQ(text->GetParent(), director->GetSceneSprite());
    EXPECT_EQ(text->GetKey(), 100);
    EXPECT_FALSE(text->IsVisible());
    auto* menu = director->GetGameMenuWindow();
    ASSERT_TRUE(menu);
    EXPECT_EQ(director->GetMenuWindow(), menu);
    EXPECT_FALSE(menu->HasParent());

    AvgHistoryThumbCache::Instance().Insert("main.10", LoadSamplePicture(sample_assets::kHeartFile).Get());
    director->Stop();
    EXPECT_EQ(AvgHistoryThumbCache::Instance().Size(), 0u);
    EXPECT_FALSE(text->HasParent());
    EXPECT_EQ(director->GetTextWindow(), nullptr);
    EXPECT_EQ(director->GetMenuWindow(), nullptr);
    // The director keeps its own references until it goes.
    EXPECT_EQ(director->GetGameTextWindow(), text);
}

TEST_F(GameDirectorSampleTest, NamesAndTextsThatRunPastTheMessageWindowAreReported) {
    director->Start();
    ref_ptr<KLibMemStream> log = ref_ptr<KLibMemStream>::New();
    player->SetScriptLog(log.Get(), false);
    systemRoot->SetLong("check_avg/behavior/check_text", 100);
    std::string longName;
    std::string longText;
    for (int i = 0; i < 40; ++i) longName += "名";
    for (int i = 0; i < 400; ++i) longText += "あ";
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"花子", "こんにちは", {}},
        {longName, "こんにちは", {"名前がはみ出している:" + longName}},
        {"花子", longText, {"テキストがはみ出している:" + longText}},
    };
    for (const Case& c : cases) {
        ref_ptr<IKCDBNode> page = ref_ptr<KLibCDBNode>::New();
        page->SetString("text/name", c.name);
        page->SetString("text/text", c.text);
        log->Clear();
        EXPECT_EQ(director->PageCheck(player.Get(), page.Get(), nullptr), S_OK);
        EXPECT_EQ(LinesOf(*log), c.lines) << platform::Cp932ToUtf8(c.name);
    }
    player->SetScriptLog(nullptr, true);
}

TEST_F(GameDirectorSampleTest, TheSamplesPagesPassTheCheck) {
    const std::vector<std::string> lines = CheckSample();
    for (const std::string& line : lines) ADD_FAILURE() << platform::Cp932ToUtf8(line);
    EXPECT_GE(director->pages, 8);
    // The sample's "$set_title" row named the chapter after the label did.
    EXPECT_STREQ(scripted->GetLocalNode()->GetString("game/chapter/title"), "第一章");
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(GameDirectorSampleTest, DamagedTablesAreReportedAtTheirPages) {
    const std::vector<std::string> lines = CheckSample([](IKCDBNode& project) {
        project.RemoveNode("bg/1");
        project.RemoveNode("stand/hana/face_map/私服");
        project.RemoveNode("cg/1");
    });
    // Every run passes the two school pages; the park's event picture on the
    // first, the school in her own clothes on the others, on the two school
    // pages, the question after them and the page of the way taken there.
    // Each line carries the page's place in the script (Shift-JIS, as the
    // literals here).
    const std::vector<std::string> school = {
        "file[main(35):16] 未定義のＢＧが使用されている:1",
        "file[main(35):16] 未定義の服装ＩＤが使用されている:私服",
        "file[main(36):16] 未定義のＢＧが使用されている:1",
        "file[main(36):16] 未定義の服装ＩＤが使用されている:私服",
        "file[main(57):37] 未定義のＢＧが使用されている:1",
        "file[main(57):37] 未定義の服装ＩＤが使用されている:私服",
    };
    const std::vector<std::string> opening = {
        "file[main(3):3] 未定義のＢＧが使用されている:1",
        "file[main(4):3] 未定義のＢＧが使用されている:1",
    };
    std::vector<std::string> expected = opening;
    expected.push_back("file[main(31):13] 未定義のＣＧが使用されている:1");
    for (const char* lastPage : {"file[main(64):40]", "file[main(67):43]"}) {
        expected.insert(expected.end(), opening.begin(), opening.end());
        expected.insert(expected.end(), school.begin(), school.end());
        expected.push_back(std::string(lastPage) + " 未定義のＢＧが使用されている:1");
        expected.push_back(std::string(lastPage) + " 未定義の服装ＩＤが使用されている:私服");
    }
    EXPECT_EQ(lines, expected);
}

}  // namespace

// The director's part of the script check on a fake player's real settings
// trees: which pages are examined, the fit test in the message window, the
// lookups of pictures, characters, clothing and faces in the project tables,
// the voice files tried through the virtual file system, and the words of
// each report.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "data/mem_stream.h"
#include "data/stream_mng.h"
#include "tests/director/director_test_support.h"
#include "tests/fixtures/stub_stream_mng.h"

namespace {

// A message window whose name and text fit as the test says, recording what
// it was given.
class FitTextWindow final : public KLibScTextWindow {
public:
    // All four arguments go into one line divided by "|", so an empty voice shows as two bars side
    // by side.
    void SetSpeaker(const char* shown, const char* trueName, const char* voice, std::int32_t volume) override {
        calls.push_back(std::string("speaker ") + shown + "|" + trueName + "|" + voice + "|" + std::to_string(volume));
    }
    void SetText(const char* text) override { calls.push_back(std::string("text ") + text); }
    void ClearText() override { calls.push_back("clear"); }
    HRESULT SetTextSpeed(std::int32_t, std::int32_t) override { return S_OK; }
    void ShowWaitCursor(bool) override {}
    bool IsWaitCursorShown() override { return false; }
    bool IsTextFitting() override { return textFits; }
    bool IsNameFitting() override { return nameFits; }
    void ApplyConfig() override {}

    // Both start as fitting, so an overflow is reported only in a test that switches one of them
    // off.
    bool textFits = true;
    bool nameFits = true;
    std::vector<std::string> calls;
};

// Opens the paths the test lists, recording every path tried.
class ListedStreamMng final : public StubStreamMng {
public:
    HRESULT Open(const char* path, IKStream** out) override {
        // Recorded ahead of the checks, so failed tries are listed too and a test can compare the
        // whole search order. A null path is noted as an empty one.
        opens.emplace_back(path ? path : "");
        if (!out || !path || !existing.count(path)) return E_FAIL;
        ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
        // The local ref_ptr drops its reference on return; this extra one is what the caller
        // receives with the out pointer.
        stream->AddRef();
        *out = stream.Get();
        return S_OK;
    }

    std::set<std::string> existing;
    std::vector<std::string> opens;
};

// The engine director with its effect lines recorded.
class CheckingDirector final : public KLibScDirector {
public:
    // The base class is not called, so no effect starts. The tag shows whether the line came with
    // the check flag set, as in "0 check" against "0 run".
    HRESULT EffectLine(IKCDBNode* line, IKCDBNode*, bool check) override {
        effectLines.push_back(std::string(line->GetName()) + (check ? " check" : " run"));
        return S_OK;
    }
    std::vector<std::string> effectLines;
};

class PageCheckTest : public DirectorFixture {
protected:
    PageCheckTest() {
        // The file variant that opened last is remembered outside the director. Without this reset
        // the order of tries would depend on which test ran before.
        ResetPageCheckVoiceVariantForTesting();
        GetInterfaceMng()->RegisterInstance(IID_IKStreamMng, files.Get());
        checker->SetTextWindow(window.Get());
        // The tables: background 1, event picture 2, "hana" with her cloths
        // and faces, "mob" without a face map.
        player->scenario->SetString("bg/1/filename", "bg01");
        player->scenario->SetString("cg/2/filename", "ev01");
        player->scenario->SetString("stand/hana/stx", "hana.stx");
        player->scenario->SetString("stand/hana/default_cloth", "制服");
        // Faces are keys below their cloth: 制服 has face 1 and 私服 has face 2. The stored value is 0
        // for both, so it is the presence of the key that makes a face defined.
        player->scenario->SetLong("stand/hana/face_map/制服/1", 0);
        player->scenario->SetLong("stand/hana/face_map/私服/2", 0);
        player->scenario->SetString("stand/mob/stx", "mob.stx");
        player->scenario->SetString("stand/kuro/stx", "kuro.stx");
        player->scenario->SetLong("stand/kuro/face_map/default/4", 0);
        Switches(1, 0);
    }
    ~PageCheckTest() override {
        // The director is released first, while the stream manager is still registered. The entry
        // is then cleared, since the interface manager outlives the fixture and would go on naming
        // `files`.
        checker.Reset();
        GetInterfaceMng()->RegisterInstance(IID_IKStreamMng, nullptr);
    }

    // Inside this method `files` is the level passed in and hides the fixture's stream manager of
    // the same name.
    void Switches(std::int32_t files, std::int32_t text) {
        player->system->SetLong("check_avg/behavior/check_fileexist", files);
        player->system->SetLong("check_avg/behavior/check_text", text);
    }
    IKCDBNode& Page() { return *player->page; }
    void Stand(std::int32_t slot, const char* name, const char* cloth, std::int32_t face) {
        const std::string at = "plane/stand/" + std::to_string(slot);
        Page().SetString(at + "/name", name);
        Page().SetString(at + "/cloth", cloth);
        Page().SetLong(at + "/face", face);
    }
    // The reports are cleared first, so a second call in one test sees its own lines alone. The
    // player and page are passed in, so no Attach is needed beforehand.
    std::vector<std::string> Check() {
        player->reports.clear();
        EXPECT_EQ(checker->PageCheck(player.Get(), player->page.Get(), nullptr), S_OK);
        return player->reports;
    }

    ref_ptr<ListedStreamMng> files = ref_ptr<ListedStreamMng>::New();
    ref_ptr<FitTextWindow> window = ref_ptr<FitTextWindow>::New();
    ref_ptr<CheckingDirector> checker = ref_ptr<CheckingDirector>::New();
};

using Reports = std::vector<std::string>;

// How the cloth decides where a face is sought: for hana "default" is replaced by her
// default_cloth 制服, so face 1 passes and face 2 fails. kuro has no default_cloth, and "default"
// itself is the key that holds face 4. Without a cloth the face may be under any of them: 2 is
// found in 私服, 3 nowhere.
TEST_F(PageCheckTest, PicturesAndStandsAreLookedUpInTheTables) {
    struct Case {
        const char* what;
        std::int32_t bg;
        std::int32_t cg;
        const char* name;
        const char* cloth;
        std::int32_t face;
        Reports reports;
    };
    // A number of 0 means no picture, while -4 is looked up and reported like any undefined one.
    // The names "" and "n" both stand for nobody. A failed lookup ends the work on that stand: 水着
    // gives a cloth report and no second one for the face.
    const Case cases[] = {
        {"all defined", 1, 2, "hana", "制服", 1, {}},
        {"nothing shown", 0, 0, "", "", 0, {}},
        {"undefined background", 3, 0, "", "", 0, {"未定義のＢＧが使用されている:3"}},
        {"undefined event picture", 0, -4, "", "", 0, {"未定義のＣＧが使用されている:-4"}},
        {"undefined character", 0, 0, "aoi", "制服", 1, {"未定義のキャラＩＤが使用されている:aoi"}},
        {"nobody", 0, 0, "n", "", 0, {}},
        {"undefined cloth", 0, 0, "hana", "水着", 1, {"未定義の服装ＩＤが使用されている:水着"}},
        {"undefined face", 0, 0, "hana", "私服", 1, {"未定義の表情番号が使用されている:1"}},
        {"default cloth", 0, 0, "hana", "default", 1, {}},
        {"default cloth, other face", 0, 0, "hana", "default", 2, {"未定義の表情番号が使用されている:2"}},
        {"cloth named default", 0, 0, "kuro", "default", 4, {}},
        {"no cloth, face of any cloth", 0, 0, "hana", "", 2, {}},
        {"no cloth, no such face", 0, 0, "hana", "", 3, {"未定義の表情番号が使用されている:3"}},
        {"no cloth, no face map", 0, 0, "mob", "", 0, {"テーブルデータが異常:mob"}},
    };
    for (const Case& c : cases) {
        // Drops what the case before wrote, so each row starts from a page without pictures or
        // stands.
        Page().RemoveNode("plane");
        Page().SetLong("plane/bg/no", c.bg);
        Page().SetLong("plane/cg/no", c.cg);
        Stand(7, c.name, c.cloth, c.face);
        EXPECT_EQ(Check(), c.reports) << c.what;
    }
    // The lookups made nothing in the tables.
    EXPECT_FALSE(player->scenario->FindNode("bg/3"));
    EXPECT_FALSE(player->scenario->FindNode("stand/aoi"));
    EXPECT_FALSE(player->scenario->FindNode("stand/hana/face_map/水着"));
}

TEST_F(PageCheckTest, EverySlotIsExaminedInOrder) {
    Stand(0, "aoi", "", 0);
    Stand(9, "hana", "水着", 1);
    // A valid stand in a slot between the two bad ones adds no line and does not stop the walk
    // before slot 9.
    Stand(4, "hana", "制服", 1);
    EXPECT_EQ(Check(), (Reports{"未定義のキャラＩＤが使用されている:aoi", "未定義の服装ＩＤが使用されている:水着"}));
}

TEST_F(PageCheckTest, APageWithASequenceCommandIsNotExamined) {
    Switches(100, 100);
    window->nameFits = window->textFits = false;
    // A command here is enough to pass over the whole page. The effect line, the undefined
    // background, the missing voice and the failing fit test would each leave a trace in one of
    // the four checks at the end.
    Page().SetString("sequence/command", "$go");
    Page().SetString("effect/line/0/command", "shake");
    Page().SetLong("plane/bg/no", 9);
    Page().SetString("text/voice", "none");
    EXPECT_EQ(Check(), Reports{});
    EXPECT_TRUE(checker->effectLines.empty());
    EXPECT_TRUE(window->calls.empty());
    EXPECT_TRUE(files->opens.empty());
}

TEST_F(PageCheckTest, EffectLinesRunInCheckModeInTheirOrder) {
    Switches(0, 0);
    Page().SetString("effect/line/0/command", "shake");
    Page().SetString("effect/line/1/command", "se");
    // Background 9 is not in the table, but level 0 turns that lookup off. The effect lines are
    // still run, so they do not depend on the two switches.
    Page().SetLong("plane/bg/no", 9);
    EXPECT_EQ(Check(), Reports{});
    EXPECT_EQ(checker->effectLines, (std::vector<std::string>{"0 check", "1 check"}));
}

TEST_F(PageCheckTest, SwitchLevelsChooseWhatIsExamined) {
    struct Case {
        std::int32_t files;
        std::int32_t text;
        bool pictures;
        bool voices;
        bool fit;
    };
    // The file level works in two steps: from 1 on the tables are looked up, and from 100 on the
    // voices are tried as well, so 99 still leaves them out. The text level has one step at 100:
    // 99 does nothing, and 250 acts like 100.
    const Case cases[] = {{0, 0, false, false, false},  {1, 99, true, false, false}, {99, 100, true, false, true},
                          {100, 0, true, true, false},  {250, 250, true, true, true}};
    Page().SetLong("plane/bg/no", 9);
    Page().SetString("text/voice", "missing");
    Page().SetString("text/name", "花子");
    // The percent signs must come back unchanged in the report, so the page text has to be passed
    // as an argument and not as part of the format.
    Page().SetString("text/text", "100%%の%s");
    window->nameFits = window->textFits = false;
    for (const Case& c : cases) {
        Switches(c.files, c.text);
        window->calls.clear();
        // Filled in the order in which the check reports: name, text, background, voice. The
        // comparison is exact, so a change of that order fails here.
        Reports expected;
        if (c.fit) expected = {"名前がはみ出している:花子", "テキストがはみ出している:100%%の%s"};
        if (c.pictures) expected.push_back("未定義のＢＧが使用されている:9");
        if (c.voices) expected.push_back("ボイスファイルが存在しない:missing");
        EXPECT_EQ(Check(), expected) << c.files << "/" << c.text;
        EXPECT_EQ(window->calls.empty(), !c.fit);
    }
}

TEST_F(PageCheckTest, TheFitTestLeavesTheWindowEmpty) {
    Switches(0, 100);
    Page().SetString("text/name", "花子");
    Page().SetString("text/true_name", "山田花子");
    Page().SetString("text/text", "こんにちは");
    // The page names a voice, yet the window is expected to get an empty one with volume 0: the
    // fit test needs the name and the text alone.
    Page().SetString("text/voice", "hana_001");
    EXPECT_EQ(Check(), Reports{});
    EXPECT_EQ(window->calls,
              (std::vector<std::string>{"speaker 花子|山田花子||0", "text こんにちは", "clear"}));
    window->nameFits = false;
    EXPECT_EQ(Check(), Reports{"名前がはみ出している:花子"});
}

TEST_F(PageCheckTest, VoicesAreTriedWithTheVariantThatOpenedLastFirst) {
    Switches(100, 0);
    files->existing = {"voice/a.ogg", "voice/b.ogg", "voice/c.wav"};
    // "＠" separates two voices. For "a" the plain name and ".wav" fail before ".ogg" opens; "b"
    // then starts with ".ogg" and opens at the first try.
    Page().SetString("text/voice", "a＠b");
    EXPECT_EQ(Check(), Reports{});
    EXPECT_EQ(files->opens, (std::vector<std::string>{"voice/a", "voice/a.wav", "voice/a.ogg", "voice/b.ogg"}));

    files->opens.clear();
    // ".ogg" is still remembered from the check before, so "c" tries it first, then the plain
    // name, then ".wav", which opens. For "x.ogg" the endings are first added to the full name,
    // then tried on "x", so voice/x.ogg comes up twice. One report follows after all five tries
    // fail.
    Page().SetString("text/voice", "c＠x.ogg");
    EXPECT_EQ(Check(), Reports{"ボイスファイルが存在しない:x.ogg"});
    EXPECT_EQ(files->opens,
              (std::vector<std::string>{"voice/c.ogg", "voice/c", "voice/c.wav",
                                        // "c" opened as variant 2: ".wav" first.
                                        "voice/x.ogg.wav", "voice/x.ogg", "voice/x.ogg.ogg", "voice/x.ogg",
                                        "voice/x.wav"}));
}

TEST_F(PageCheckTest, EmptyVoiceNamesBetweenSeparatorsAreReported) {
    Switches(100, 0);
    files->existing = {"voice/a"};
    // Two separators after "a" make three names: "a", which opens, and two empty ones. Each empty
    // name gives its own report, with nothing after the colon.
    Page().SetString("text/voice", "a＠＠");
    EXPECT_EQ(Check(), (Reports{"ボイスファイルが存在しない:", "ボイスファイルが存在しない:"}));
}

TEST_F(PageCheckTest, TheGivenPlayerStandsInForTheAttachedOneOnlyDuringTheCheck) {
    Switches(1, 0);
    Page().SetLong("plane/bg/no", 9);
    // A second player beside the one passed to PageCheck: the report must land in the passed one,
    // and this one must be back in place afterwards with no reports of its own.
    ref_ptr<FakeScPlayer> attached = ref_ptr<FakeScPlayer>::New();
    checker->Attach(attached.Get());
    EXPECT_EQ(Check(), Reports{"未定義のＢＧが使用されている:9"});
    EXPECT_EQ(checker->GetPlayer(), attached.Get());
    EXPECT_TRUE(attached->reports.empty());
    checker->Detach();
    // The same check works with no player attached, and leaves none attached.
    EXPECT_EQ(Check(), Reports{"未定義のＢＧが使用されている:9"});
    EXPECT_EQ(checker->GetPlayer(), nullptr);
}

}  // namespace

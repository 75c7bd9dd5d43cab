// The page builder: each page row run through the sequence loop becomes the
// page tree the test director receives; what carries over from page to page.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "kernel/app_exception.h"
#include "scenario/node_dump.h"
#include "tests/scenario/run_test_support.h"

namespace {

using Cells = std::map<std::string, std::string>;

// The header and each row are both built by walking this list, which keeps cells under their
// columns. RowOf looks cells up by these names, so a key that is not listed here is dropped
// without an error.
const std::vector<std::string> kColumns = {"line",     "seq",      "bg",       "cg",       "ov",      "effect",
                                           "music",    "voice",    "pageflag", "text",     "name",    "truename",
                                           "comment",  "time",     "layer",    "st0_name", "st0_face", "st0_pos",
                                           "st1_name", "st1_face", "st1_pos"};

// Quotes the cell and doubles inner quotes, so that a cell such as 1,10,20,1.5 stays one CSV cell
// instead of spreading over four. For example a"b becomes "a""b".
std::string Quoted(const std::string& cell) {
    std::string out = "\"";
    for (char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PageBuilderTest : public ScenarioRunTest {
protected:
    // Tests that need a second fresh player call TearDown and SetUp by hand; setting the flag here
    // gives that player the real page builder too.
    void SetUp() override {
        ScenarioRunTest::SetUp();
        player->realPageBuilder = true;
    }
    // Loads one page row per entry after "@start" and stands at "start".
    void LoadPages(const std::vector<Cells>& pages) {
        std::string header;
        for (const std::string& column : kColumns) header += (header.empty() ? "%" : ",%") + column + "%";
        std::vector<std::string> rows = {header, RowOf({{"seq", "@start"}}, 1)};
        for (std::size_t i = 0; i < pages.size(); ++i) rows.push_back(RowOf(pages[i], static_cast<int>(i) + 2));
        EXPECT_EQ(Append(*player, rows, "main"), S_OK);
        EXPECT_EQ(player->StartNewGame("start"), S_OK);
    }
    // Runs one page per entry after "@start" and gives the built pages.
    std::vector<ref_ptr<IKCDBNode>> Build(const std::vector<Cells>& pages, const std::function<void()>& prepare = {}) {
        LoadPages(pages);
        // Runs after the new game has started and before the first page is built, so what it puts
        // into the local node is there for that page.
        if (prepare) prepare();
        // The ASSERT macros of gtest return without a value and cannot be used in a function that
        // returns one. A failed run is therefore only recorded here, and callers assert the page
        // count before they index the result.
        EXPECT_EQ(player->Run(director.Get()), S_OK);
        std::vector<ref_ptr<IKCDBNode>> built;
        for (const TestDirector::Page& page : director->pages) built.push_back(page.page);
        return built;
    }
    static std::string RowOf(const Cells& cells, int line) {
        std::string row;
        for (const std::string& column : kColumns) {
            const auto cell = cells.find(column);
            const std::string text = column == "line" ? std::to_string(line) : cell == cells.end() ? "" : cell->second;
            // An empty row marks the first cell. This holds even for an empty text, because Quoted
            // adds at least the two quote characters.
            row += (row.empty() ? "" : ",") + Quoted(text);
        }
        return row;
    }
    // Reads elements 0 and 1 of a two-part value such as a position or a zoom, so that both can be
    // compared with an Ints in one check.
    static std::vector<std::int32_t> Pair(IKCDBNode* page, const std::string& path) {
        return {page->GetLongAt(path, 0), page->GetLongAt(path, 1)};
    }
};

using Ints = std::vector<std::int32_t>;

// A background cell holds number, x, y and scale. A part that is empty or absent keeps the value
// of the page before, which is why each page here is checked against the ones ahead of it.
TEST_F(PageBuilderTest, PicturesKeepWhatAnEmptyFieldLeaves) {
    const auto pages = Build({{{"bg", "1,10,20,1.5"}},
                              {{"bg", "12,100,-20"}},
                              {{"bg", ",,,0.5"}},
                              {{"bg", ",,,1.9999"}, {"cg", "3"}},
                              {{"text", "x"}}});
    ASSERT_EQ(pages.size(), 5u);
    EXPECT_EQ(pages[1]->GetLong("plane/bg/no"), 12);
    EXPECT_EQ(Pair(pages[1].Get(), "plane/bg/plane_info/pos"), (Ints{100, -20}));
    // The scale is stored in units of 1/4096. This cell gives none, so the 1.5 of the first page
    // remains: 1.5 * 4096 = 6144.
    EXPECT_EQ(Pair(pages[1].Get(), "plane/bg/plane_info/zoom"), (Ints{6144, 6144}));
    EXPECT_EQ(pages[1]->GetLong("plane/bg/plane_info/alpha"), 255);
    // The three leading commas leave number and position empty, so both stay, and only the scale
    // changes: 0.5 * 4096 = 2048.
    EXPECT_EQ(pages[2]->GetLong("plane/bg/no"), 12);
    EXPECT_EQ(Pair(pages[2].Get(), "plane/bg/plane_info/pos"), (Ints{100, -20}));
    EXPECT_EQ(Pair(pages[2].Get(), "plane/bg/plane_info/zoom"), (Ints{2048, 2048}));
    // The product is cut, not rounded: 1.9999 * 4096 = 8191.59 gives 8191.
    EXPECT_EQ(Pair(pages[3].Get(), "plane/bg/plane_info/zoom"), (Ints{8191, 8191}));
    EXPECT_EQ(pages[3]->GetLong("plane/cg/no"), 3);
    // An empty event-picture cell: the alpha alone, and the background stays.
    EXPECT_EQ(pages[4]->GetData("plane/cg/no"), nullptr);
    EXPECT_EQ(pages[4]->GetLong("plane/cg/plane_info/alpha"), 255);
    EXPECT_EQ(pages[4]->GetLong("plane/bg/no"), 12);
}

// "$prev" and "$next" take the matching part of the pages under macro_ref/page in the local node,
// not of the page built before. Only music/no is put there, so the other references copy nothing.
TEST_F(PageBuilderTest, MacroReferencesCopyTheMacroPages) {
    const auto pages = Build({{{"bg", "4"}, {"music", "2,-1"}},
                              {{"bg", "$prev"}, {"music", "$prev,3"}, {"ov", "$next"}},
                              {{"music", "$previous"}}},
                             [this] { player->GetLocalNode()->SetLong("macro_ref/page/prior/music/no", 9); });
    ASSERT_EQ(pages.size(), 3u);
    IKCDBNode* bg = pages[1]->FindNode("plane/bg");
    ASSERT_NE(bg, nullptr);
    // The copy replaces the node instead of merging into it: the 4 from the first page is gone
    // although the referenced background is empty.
    EXPECT_EQ(bg->GetDataCount(), 0u);
    // The test itself puts only music/no under macro_ref/page. The nodes found here and on the
    // next line come from the player following the references.
    EXPECT_NE(player->GetLocalNode()->FindNode("macro_ref/page/prior/plane/bg"), nullptr);
    EXPECT_NE(player->GetLocalNode()->FindNode("macro_ref/page/next/plane/overlap"), nullptr);
    EXPECT_EQ(pages[1]->GetLong("music/no"), 9);
    // A reference takes the whole music entry, so the 3 after the comma is not used as a volume,
    // and the referenced entry has none.
    EXPECT_EQ(pages[1]->GetData("music/volume"), nullptr);
    // The whole word must match: "$previous" is no reference, so the number reads 0 and not the 9
    // stored in the prior page.
    EXPECT_EQ(pages[2]->GetLong("music/no"), 0);
}

// The clothing given once with a name is remembered for that character, not for the slot, and is
// used again whenever the name comes back without one.
TEST_F(PageBuilderTest, ClothingStaysWithTheCharacter) {
    const auto pages = Build({{{"st0_name", "hero,school"}},
                              {{"text", "x"}},
                              {{"st1_name", "hero"}, {"st0_name", "rival"}},
                              {{"seq", "$stand hero,casual"}},
                              {{"st0_name", "hero"}}});
    // Five rows but four pages: the "$stand" row is a command that changes the clothing and
    // presents nothing.
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(std::string(pages[0]->GetString("plane/stand/0/cloth")), "school");
    // An empty name cell: the slot exists, with nobody in it.
    EXPECT_EQ(pages[1]->GetData("plane/stand/0/name"), nullptr);
    // The hero was last dressed two pages earlier and in slot 0, yet wears the same clothing in
    // slot 1. The rival, never dressed, falls back to "default".
    EXPECT_EQ(std::string(pages[2]->GetString("plane/stand/1/cloth")), "school");
    EXPECT_EQ(std::string(pages[2]->GetString("plane/stand/0/cloth")), "default");
    EXPECT_EQ(std::string(pages[3]->GetString("plane/stand/0/cloth")), "casual");
}

// The arrow repeats face and mark only if the same character stood there before. Slot 0 keeps the
// hero; in slot 1 bob follows amy, so there is nothing to repeat.
TEST_F(PageBuilderTest, FaceArrowKeepsTheSameCharactersFace) {
    const auto pages = Build({{{"st0_name", "hero"}, {"st0_face", "3,7"}, {"st1_name", "amy,dress"}, {"st1_face", "2"}},
                              {{"st0_name", "hero"}, {"st0_face", "↓"}, {"st1_name", "bob"}, {"st1_face", "↓"},
                               {"st1_pos", "300,50,128"}}});
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1]->GetLong("plane/stand/0/face"), 3);
    EXPECT_EQ(pages[1]->GetLong("plane/stand/0/manpu"), 7);
    // Without a face to repeat, the slot is left blank: the name is empty, and the 300,50,128 from
    // its position cell is not taken over either.
    EXPECT_EQ(std::string(pages[1]->GetString("plane/stand/1/name")), "");
    EXPECT_EQ(std::string(pages[1]->GetString("plane/stand/1/cloth")), "default");
    EXPECT_EQ(Pair(pages[1].Get(), "plane/stand/1/plane_info/pos"), (Ints{0, 0}));
    EXPECT_EQ(pages[1]->GetLong("plane/stand/1/plane_info/alpha"), 255);
    EXPECT_EQ(pages[1]->GetData("plane/stand/1/face"), nullptr);
    // A face cell of one part, "2", gives a mark of 0.
    EXPECT_EQ(pages[0]->GetLong("plane/stand/1/manpu"), 0);
}

TEST_F(PageBuilderTest, StandFieldsAreReadByParts) {
    // One row of the table: the three cells as written, then what the built stand must hold.
    struct Case {
        const char* name;
        const char* face;
        const char* pos;
        const char* storedName;
        Ints position;
        std::int32_t alpha;
        bool hasFace;
    };
    // The cases keep only a pointer to these characters, so the string has to outlive the table.
    // Its 300 characters show that a long name is stored uncut.
    const std::string longName(300, 'n');
    // Reading a position stops at the first part that is no number, unlike in the background cell.
    // "300,,128" gives x 300 and leaves y at 0 and alpha at 255, and ",50" gives nothing. Blanks
    // before a number and text after it do no harm: "  77 x" reads as 77.
    const Case cases[] = {
        {"hero", "1", "300", "hero", {300, 0}, 255, true},
        {"hero", "1", "300,50,128", "hero", {300, 50}, 128, true},
        {"hero", "1", "300,,128", "hero", {300, 0}, 255, true},
        {"hero", ",4", ",50", "hero", {0, 0}, 255, false},
        {longName.c_str(), "", "1,2,  77 x", longName.c_str(), {1, 2}, 77, false},
    };
    // Every case gets a fresh player, so no name, face or position carries over. TearDown comes
    // first because gtest has already run SetUp before the body and runs TearDown once more after
    // it.
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        const auto pages = Build({{{"st0_name", c.name}, {"st0_face", c.face}, {"st0_pos", c.pos}}});
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(std::string(pages[0]->GetString("plane/stand/0/name")), c.storedName) << c.pos;
        EXPECT_EQ(Pair(pages[0].Get(), "plane/stand/0/plane_info/pos"), c.position) << c.pos;
        EXPECT_EQ(pages[0]->GetLong("plane/stand/0/plane_info/alpha"), c.alpha) << c.pos;
        EXPECT_EQ(pages[0]->GetData("plane/stand/0/face") != nullptr, c.hasFace) << c.pos;
    }
    // A name cell that begins with a comma names nobody.
    TearDown();
    SetUp();
    const auto pages = Build({{{"st0_name", ",school"}, {"st0_face", "1"}}});
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_NE(pages[0]->FindNode("plane/stand/0"), nullptr);
    // The face cell holds "1", but with nobody named the slot stays empty, face included.
    EXPECT_EQ(pages[0]->FindNode("plane/stand/0")->GetDataCount(), 0u);
}

// Identifiers run on from page to page: the first page uses 0 to 2, the second 3 to 5, with the
// count kept in effect/setting/uid_count.
TEST_F(PageBuilderTest, EffectLinesCountTheirIdentifiersOn) {
    const auto pages = Build({{{"effect", "<a x=1><b><c>"}}, {{"effect", "<d><e><f y=2 x=3>"}}, {{"effect", "<g><h"}}});
    ASSERT_EQ(pages.size(), 3u);
    for (std::int32_t k = 0; k < 3; ++k) {
        const std::string line = "effect/line/" + std::to_string(k) + "/";
        EXPECT_EQ(pages[0]->GetLong(line + "uid"), k);
        EXPECT_EQ(pages[1]->GetLong(line + "uid"), k + 3);
        EXPECT_EQ(std::string(pages[1]->GetString(line + "sys/label")), "start");
        EXPECT_EQ(pages[1]->GetLong(line + "sys/stack_level"), 1);
        EXPECT_EQ(pages[1]->GetLong(line + "sys/exec_count"), 1);
    }
    EXPECT_EQ(std::string(pages[1]->GetString("effect/line/2/command")), "f");
    // Parameters are stored under their names, so their order in the tag does not matter.
    EXPECT_EQ(std::string(pages[1]->GetString("effect/line/2/param/y")), "2");
    // A malformed cell: no line at all, the rest of the row built.
    EXPECT_EQ(pages[2]->FindNode("effect/line"), nullptr);
    // The complete <g> ahead of the broken <h is dropped too and uses up no identifier, so the
    // count stays at the 6 of the first two pages.
    EXPECT_EQ(pages[2]->GetLong("effect/setting/uid_count"), 6);
}

// A music cell holds number, volume and start. What an absent part means depends on whether a
// number is given, so the pages must be read in order.
TEST_F(PageBuilderTest, MusicAndVoiceFields) {
    const auto pages = Build({{{"music", "4,-3,2"}},
                              {{"music", "7"}},
                              {{"music", ",-5"}},
                              {{"music", ""}, {"voice", ",-2"}},
                              {{"voice", "v01"}}});
    ASSERT_EQ(pages.size(), 5u);
    EXPECT_EQ(pages[0]->GetLong("music/from"), 2);
    EXPECT_EQ(pages[1]->GetLong("music/no"), 7);
    // A new number starts afresh: the volume of -3 from the page before does not carry over.
    EXPECT_EQ(pages[1]->GetLong("music/volume"), 0);
    // With the number left empty the 7 goes on playing, and only the volume changes.
    EXPECT_EQ(pages[2]->GetLong("music/no"), 7);
    EXPECT_EQ(pages[2]->GetLong("music/volume"), -5);
    // An empty cell keeps the whole entry, here the 7 at -5.
    EXPECT_EQ(pages[3]->GetLong("music/volume"), -5);
    EXPECT_EQ(pages[3]->GetLong("music/from"), 0);
    // A voice cell with a volume alone names no voice on the page, but its volume still goes into
    // the page settings.
    EXPECT_EQ(pages[3]->GetData("text/voice"), nullptr);
    EXPECT_EQ(pages[3]->GetLong("page_setting/voice_setting/volume"), -2);
    EXPECT_EQ(std::string(pages[4]->GetString("text/voice")), "v01");
}

TEST_F(PageBuilderTest, TimeAndLayerCellsChangeNothing) {
    const Cells cells = {{"bg", "1"}, {"text", "hello"}, {"name", "N"}, {"pageflag", "f"}};
    Cells withExtras = cells;
    withExtras["time"] = "night";
    withExtras["layer"] = "3";
    // The pages are held by reference and stay usable after the TearDown below. The second build
    // needs a new player, or its page would start from what the first one left.
    const auto plain = Build({cells});
    TearDown();
    SetUp();
    const auto extras = Build({withExtras});
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(extras.size(), 1u);
    // Both trees dumped as text are the same.
    const std::string dumpA = home.Root() + "/a.txt", dumpB = home.Root() + "/b.txt";
    ASSERT_EQ(DumpNodeToFile(dumpA.c_str(), plain[0].Get()), S_OK);
    ASSERT_EQ(DumpNodeToFile(dumpB.c_str(), extras[0].Get()), S_OK);
    EXPECT_EQ(ReadAll(dumpA), ReadAll(dumpB));
    // Two trees that were both empty would also dump alike; these checks show that the page was
    // really filled.
    EXPECT_EQ(std::string(extras[0]->GetString("text/text")), "hello");
    EXPECT_EQ(std::string(extras[0]->GetString("page_setting/page_skip/pageflag")), "f");
    EXPECT_EQ(std::string(extras[0]->GetString("exec_ptr/label")), "start");
    EXPECT_EQ(extras[0]->GetLong("exec_ptr/lineno"), 2);
}

TEST_F(PageBuilderTest, TextColumnsAndTheOverlayAreTakenWhole) {
    const auto pages = Build({{{"text", "hello"}, {"name", "N"}, {"truename", "Hanako"}, {"comment", "a, b"},
                               {"ov", "rain,light"}},
                              {{"text", "x"}}});
    ASSERT_EQ(pages.size(), 2u);
    // The column is called "truename", the node "true_name".
    EXPECT_EQ(std::string(pages[0]->GetString("text/true_name")), "Hanako");
    EXPECT_EQ(std::string(pages[0]->GetString("text/comment")), "a, b");
    // The overlay cell is one name, commas and all.
    EXPECT_EQ(std::string(pages[0]->GetString("plane/overlap/name")), "rain,light");
    // Empty cells: the texts are empty, and the overlay is gone.
    EXPECT_EQ(std::string(pages[1]->GetString("text/true_name")), "");
    EXPECT_EQ(std::string(pages[1]->GetString("text/comment")), "");
    // Unlike the background, an overlay is not carried over: it lasts only as long as its cell is
    // filled.
    EXPECT_EQ(pages[1]->FindNode("plane/overlap"), nullptr);
}

// The source is read, the target written: the target first becomes a copy of
// the source, and the face rule reads the source's last stands.
TEST_F(PageBuilderTest, BuildPageTakesTheSourceThenTheTarget) {
    LoadPages({{{"st0_name", "hero"}, {"st0_face", "↓"}, {"text", "x"}}});
    // The sequence loop does not run in this test, so the row marks are read by hand before the
    // builder is called.
    player->ReadRowMarks();
    ref_ptr<IKCDBNode> source = klib_scenario::NewSettingsNode();
    source->SetLong("plane/bg/no", 4);
    // The name matches the row's hero, so the arrow can take its face from here.
    source->SetString("plane/last_stand/0/name", "hero");
    source->SetLong("plane/last_stand/0/face", 3);
    ref_ptr<IKCDBNode> target = klib_scenario::NewSettingsNode();
    // A leftover that must vanish, which shows that the target is replaced and not merged into.
    target->SetString("info/stale", "gone");

    ASSERT_EQ(player->BuildPage(source.Get(), target.Get()), S_OK);
    EXPECT_EQ(target->GetLong("plane/bg/no"), 4);
    EXPECT_EQ(target->GetData("info/stale"), nullptr);
    EXPECT_EQ(std::string(target->GetString("text/text")), "x");
    EXPECT_EQ(target->GetLong("plane/stand/0/face"), 3);
    EXPECT_EQ(std::string(target->GetString("exec_ptr/label")), "start");
    // The source is as it was.
    EXPECT_EQ(source->GetData("text/text"), nullptr);
    EXPECT_EQ(source->FindNode("plane/stand"), nullptr);
}

TEST_F(PageBuilderTest, SceneAloneIsPresentedOnceAndThePageComesBack) {
    // Run is not called here, so the test hands the player its director and takes it away again at
    // the end.
    player->m_director = director;
    IKCDBNode* page = player->GetPageNode();
    page->SetString("text/text", "kept");
    page->SetLong("plane/bg/no", 4);
    page->GetOrCreateNode("effect/continual/rain");
    // Throws out of the middle of the presentation, the point at which the player shows a page
    // other than its own.
    director->onPresent = [](TestDirector&) { throw KLibAppQuitException(); };
    player->m_sceneNotShown = true;
    EXPECT_THROW(player->PresentSceneOnly(), KLibAppQuitException);
    // The quit passing through leaves the real page in place.
    EXPECT_EQ(player->GetPageNode(), page);
    EXPECT_EQ(std::string(page->GetString("text/text")), "kept");

    director->onPresent = nullptr;
    // Set again so that the second call has a scene to present, whatever the interrupted call left
    // in the flag.
    player->m_sceneNotShown = true;
    ASSERT_EQ(player->PresentSceneOnly(), S_OK);
    // The director had already recorded the page whose presentation threw, so the completed one is
    // at index 1.
    ASSERT_EQ(director->pages.size(), 2u);
    IKCDBNode* shown = director->pages[1].page.Get();
    // The shown page keeps the pictures but hides the window and carries no text, while the real
    // page still holds "kept".
    EXPECT_EQ(shown->GetLong("page_setting/window/hide"), 1);
    EXPECT_EQ(shown->GetData("text/text"), nullptr);
    EXPECT_EQ(shown->GetLong("plane/bg/no"), 4);
    EXPECT_EQ(player->GetPageNode(), page);
    // The lifetime is written to the real page as well, not just to the one shown. It reads 1
    // after two calls, the first of which was cut short.
    EXPECT_EQ(page->GetLong("effect/continual/rain/sys/lifetime"), 1);
    EXPECT_FALSE(player->m_sceneNotShown);
    // Once shown, nothing more.
    ASSERT_EQ(player->PresentSceneOnly(), S_OK);
    EXPECT_EQ(director->pages.size(), 2u);
    player->m_director.Reset();
}

}  // namespace

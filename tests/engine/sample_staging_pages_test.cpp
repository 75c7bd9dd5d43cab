// The sample's staging pages ("&staging_pages") under the game's director in
// check mode: every effect-line command of the table appears on them, and
// every command node the page builder writes from them passes the
// parameter checks without a report.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "data/mem_stream.h"
#include "director/game/avg_director.h"
#include "platform/text/cp932.h"
#include "tests/engine/game_screen_scene.h"

namespace {

// Checks each page it is handed and notes the effect-line command words.
class StagingCheckDirector final : public AvgDirector {
public:
    KLIB_SC_SEQ_RESULT PresentPage() override {
        IKScPlayer* player = GetPlayer();
        IKCDBNode* page = player ? player->GetPageNode() : nullptr;
        if (!page) return 1;
        if (IKCDBNode* lines = page->FindNode("effect/line"))
            lines->ForEachNode([this](IKCDBNode* line) { words.insert(line->GetString("command")); });
        PageCheck(player, page, nullptr);
        return 1;
    }
    std::set<std::string> words;
};

class SampleStagingPagesTest : public GameScreenScene {
protected:
    void TearDown() override {
        if (director && director->IsStarted()) director->Stop();
        director.Reset();
        scripted.Reset();
        GameScreenScene::TearDown();
    }

    ref_ptr<TestPlayer> scripted;
    ref_ptr<StagingCheckDirector> director = ref_ptr<StagingCheckDirector>::New();
};

TEST_F(SampleStagingPagesTest, EveryCommandAppearsAndEveryPagePassesTheCheck) {
    scripted = ref_ptr<TestPlayer>::New();
    scripted->realPageBuilder = true;
    ASSERT_EQ(scripted->Init(systemRoot.Get(), true), S_OK);
    ref_ptr<KLibMemStream> log = ref_ptr<KLibMemStream>::New();
    scripted->SetScriptLog(log.Get(), false);
    director->Start();
    ASSERT_EQ(scripted->StartNewGame("staging_pages"), S_OK);
    EXPECT_EQ(scripted->Run(director.Get()), S_OK);
    director->Stop();
    scripted->SetScriptLog(nullptr, true);

    for (const std::string& line : LinesOf(*log)) ADD_FAILURE() << platform::Cp932ToUtf8(line);
    const std::set<std::string> table = {
        "stop",   "continue",     "set_constant", "se_stop", "se",           "se_loop",    "se_auto_mute",
        "shake",  "yugami",       "st_move",      "wait_st_move", "s_fade",  "st_fade",    "text_effect",
        "text_speed", "wait",     "m_fade",       "voice_volume", "voice_stop", "hide",     "macro"};
    EXPECT_EQ(director->words, table);
    EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace

// The engine director's object: its lifetimes in the job tree, the requests
// it registers, its constants in the per-game state, its named layers and
// its windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director/engine/manager_job.h"
#include "director/engine/sc_music_mng.h"
#include "director/layer/sc_layer.h"
#include "director/stand/stand_mng.h"
#include "tests/director/director_test_support.h"
#include "tests/director/volume_recording_music.h"
#include "tests/fixtures/null_devices.h"

namespace {

// The job's children in walk order, with their keys.
std::vector<std::pair<KLibJob*, std::int32_t>> Children(KLibJob* job) {
    std::vector<std::pair<KLibJob*, std::int32_t>> children;
    // The handle belongs to this walk and has to be given back with EndEnumChildren once NextChild
    // returns null. The list holds plain pointers, so it keeps no job alive.
    KLibJob::EnumHandle* handle = job->EnumChildren();
    while (KLibJob* child = job->NextChild(handle)) children.emplace_back(child, child->GetKey());
    job->EndEnumChildren(handle);
    return children;
}

using DirectorLifetime = DirectorFixture;

// Start alone, without a player, builds the scene and its planes. The key job and "bg" share key
// 0, and the walk must still meet the key job first. The other planes follow by rising key, 12 and
// then 15.
TEST_F(DirectorLifetime, StartHangsTheSceneWithItsKeyJobAndThreePlanes) {
    ASSERT_EQ(director->Start(), S_OK);
    EXPECT_TRUE(director->IsStarted());
    KLibSprite* scene = director->GetSceneSprite();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetParent(), root.Get());
    EXPECT_EQ(scene->GetKey(), 0);

    const auto children = Children(scene);
    // The count is asserted, not just expected, because the checks below index the list.
    ASSERT_EQ(children.size(), 4u);
    EXPECT_NE(dynamic_cast<KLibScDirector::ManagerJob*>(children[0].first), nullptr);
    EXPECT_EQ(children[0].second, 0);
    EXPECT_EQ(children[1].first, director->GetLayer("bg"));
    EXPECT_EQ(children[1].second, 0);
    EXPECT_EQ(children[2].first, director->GetLayer("cg"));
    EXPECT_EQ(children[2].second, 12);
    EXPECT_EQ(children[3].first, director->GetLayer("ov"));
    EXPECT_EQ(children[3].second, 15);
}

TEST_F(DirectorLifetime, StopTakesTheKeyJobAndPlanesDownAndDetachesTheScene) {
    director->Start();
    // The scene is fetched before Stop so that its state can be examined afterwards. No frame runs
    // between Stop and the checks: the children and the parent link must be gone when the call
    // returns.
    KLibSprite* scene = director->GetSceneSprite();
    ASSERT_EQ(director->Stop(), S_OK);
    EXPECT_FALSE(director->IsStarted());
    EXPECT_EQ(director->GetLayerCount(), 0);
    EXPECT_TRUE(Children(scene).empty());
    EXPECT_FALSE(scene->HasParent());
    // The scene sprite stays held.
    EXPECT_EQ(director->GetSceneSprite(), scene);
}

// The music job hangs under the root, beside the scene, while the stand manager hangs inside the
// scene. Both use key 0. Detach has to clear them from two different parents as well as from the
// director's getters.
TEST_F(DirectorLifetime, AttachMakesTheRunsJobsAndDetachTakesThemAway) {
    director->Start();
    ASSERT_EQ(director->Attach(player.Get()), S_OK);
    EXPECT_EQ(director->GetPlayer(), player.Get());
    ASSERT_NE(director->GetVoiceMng(), nullptr);
    KLibScMusicMng* music = director->GetMusicJob();
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->GetParent(), root.Get());
    EXPECT_EQ(music->GetKey(), 0);
    KLibStandMng* stands = director->GetStandManager();
    ASSERT_NE(stands, nullptr);
    EXPECT_EQ(stands->GetParent(), director->GetSceneSprite());
    EXPECT_EQ(stands->GetKey(), 0);

    ASSERT_EQ(director->Detach(), S_OK);
    EXPECT_EQ(director->GetPlayer(), nullptr);
    EXPECT_EQ(director->GetVoiceMng(), nullptr);
    EXPECT_EQ(director->GetMusicJob(), nullptr);
    EXPECT_EQ(director->GetStandManager(), nullptr);
    // Whatever is still under the root must be the scene, which shows that the music job has left
    // the tree without waiting for a frame.
    for (const auto& [child, key] : Children(root.Get())) EXPECT_EQ(child, director->GetSceneSprite());
}

TEST_F(DirectorLifetime, AttachRegistersTheEightRequestsInOrderAndDetachWithdrawsThem) {
    Ready();
    const std::vector<std::string> registered{"win_hide", "quit", "skip_to_menu", "autoplay",
                                              "autoplay_begin", "autoplay_end", "history", "mute"};
    // The recorded list is compared as a whole, so the order of registration counts and not just
    // the set of names. A new request has to be added here in its place, and the count below
    // raised with it.
    EXPECT_EQ(player->registered, registered);
    EXPECT_EQ(player->handlers.size(), 8u);

    director->Detach();
    // The player keeps its table beyond the run; no handler may reach a
    // director that is gone.
    EXPECT_TRUE(player->handlers.empty());
}

// Records which autoplay handler the forwarders reach.
class RecordingDirector final : public KLibScDirector {
public:
    // The answers 7 and 8 differ from the 1 that the autoplay handlers give in the table of the
    // test below. A returned 7 or 8 therefore proves that the call reached the override and that
    // its result came back unchanged.
    KLIB_SC_SEQ_RESULT OnAutoplayBegin(const char*, const char*, IKScPlayer*) override {
        calls.push_back("begin");
        return 7;
    }
    KLIB_SC_SEQ_RESULT OnAutoplayEnd(const char*, const char*, IKScPlayer*) override {
        calls.push_back("end");
        return 8;
    }
    std::vector<std::string> calls;
};

TEST_F(DirectorLifetime, RequestHandlersAnswerAndReachTheDerivedDirectorsSlots) {
    Ready();
    // "win_hide" runs frames until a key is pressed: its own tests run it.
    const std::pair<const char*, KLIB_SC_SEQ_RESULT> results[] = {
        {"quit", 2}, {"skip_to_menu", 1}, {"autoplay_begin", 1},
        {"autoplay_end", 1}, {"history", 1}, {"mute", 1}};
    for (const auto& [name, result] : results)
        EXPECT_EQ(player->handlers[name]->Invoke(name, "", player.Get()), result) << name;
    // The first director withdraws its handlers before the second registers its own under the same
    // names with the same player.
    director->Detach();

    ref_ptr<RecordingDirector> derived = ref_ptr<RecordingDirector>::New();
    derived->Start();
    derived->Attach(player.Get());
    // "autoplay" is a switch: with no state stored it calls the begin handler and answers 7. Once
    // "avg/auto_play/state" is 1, the same request calls the end handler and answers 8.
    EXPECT_EQ(player->handlers["autoplay"]->Invoke("autoplay", nullptr, player.Get()), 7);
    player->system->SetLong("avg/auto_play/state", 1);
    EXPECT_EQ(player->handlers["autoplay"]->Invoke("autoplay", nullptr, player.Get()), 8);
    // The explicit request does not look at the state: the 1 stored above would send "autoplay" to
    // the end handler, yet this one still begins.
    EXPECT_EQ(player->handlers["autoplay_begin"]->Invoke("autoplay_begin", nullptr, player.Get()), 7);
    EXPECT_EQ(derived->calls, (std::vector<std::string>{"begin", "end", "begin"}));
    // This director is local to the test, so it is detached and stopped by hand, in the reverse
    // order of Start and Attach. The player outlives it and must not keep its handlers.
    derived->Detach();
    derived->Stop();
}

using DirectorConstants = DirectorFixture;

// The defaults are stored as text in the per-game state and turned into numbers on reading. The
// spelling "standwdith" is part of the key and has to be used as it stands. Detach removes the
// whole "constants" node, not just the values it put there.
TEST_F(DirectorConstants, AFreshGameGetsTheDefaultsAndDetachRemovesThem) {
    Ready();
    EXPECT_STREQ(player->local->GetString("constants/default_effecttime"), "700");
    EXPECT_STREQ(player->local->GetString("constants/standwdith_per_screenwidth"), "0.85");
    EXPECT_EQ(director->GetConstant("default_effecttime").GetInt(), 700);
    EXPECT_FLOAT_EQ(director->GetConstant("standwdith_per_screenwidth").GetFloat(), 0.85f);
    director->Detach();
    EXPECT_EQ(player->local->FindNode("constants"), nullptr);
}

TEST_F(DirectorConstants, ALoadedGameKeepsItsConstants) {
    // This value is in place before the director attaches, as after loading a game. A "constants"
    // node that already exists stops the defaults as a whole: the second constant is not filled in
    // and reads as empty text.
    player->local->SetString("constants/default_effecttime", "300");
    Ready();
    EXPECT_EQ(director->GetConstant("default_effecttime").GetInt(), 300);
    EXPECT_EQ(director->GetConstant("standwdith_per_screenwidth").GetString(), "");
}

TEST_F(DirectorConstants, UnsetConstantsReadEmptyAndNoPlayerRefusesToSet) {
    // With no player attached there is no state to write to. The call answers 1 instead of S_OK,
    // and the value is dropped, not kept for a later player.
    EXPECT_EQ(director->SetConstant("x", "1"), 1);
    EXPECT_EQ(director->GetConstant("x").GetString(), "");
    Ready();
    const IKScConstant unset = director->GetConstant("never_set");
    EXPECT_EQ(unset.GetString(), "");
    EXPECT_EQ(unset.GetInt(), 0);
    EXPECT_EQ(unset.GetFloat(), 0.0f);
    // Text is stored as given and is not checked for being a number. Reading it as an integer
    // takes the leading digits, 12, while the full text stays available.
    EXPECT_EQ(director->SetConstant("speed", "12abc"), S_OK);
    EXPECT_EQ(director->GetConstant("speed").GetInt(), 12);
    EXPECT_EQ(director->GetConstant("speed").GetString(), "12abc");
}

TEST(DirectorConstant, ReadsNumbersAsTheEngineDoes) {
    struct Row {
        const char* text;
        std::int32_t integer;
        float real;
    };
    // Leading blanks are skipped and reading stops at the first character that does not fit. A
    // whole number too large for 32 bits stops at 2147483647. An exponent counts for the float
    // alone: "1e2" is 1 as an integer and 100 as a float.
    for (const Row& row : {Row{"  42", 42, 42.0f}, Row{"-7x", -7, -7.0f}, Row{"0.85", 0, 0.85f},
                           Row{"99999999999", 2147483647, 1e11f}, Row{"abc", 0, 0.0f}, Row{"1e2", 1, 100.0f}}) {
        const IKScConstant constant(row.text);
        EXPECT_EQ(constant.GetInt(), row.integer) << row.text;
        EXPECT_FLOAT_EQ(constant.GetFloat(), row.real) << row.text;
    }
}

using DirectorLayers = DirectorFixture;

TEST_F(DirectorLayers, AreListedInByteOrderOfTheirNames) {
    Ready();
    // Made last and with key 3, yet listed first: the list goes by name, and neither the key nor
    // the time of creation plays a part.
    director->CreateLayer("ab", 3);
    const std::vector<std::string> expected{"ab", "bg", "cg", "ov"};
    ASSERT_EQ(director->GetLayerCount(), 4);
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(director->GetLayerName(i), expected[i]);
        EXPECT_EQ(director->GetLayerAt(i), director->GetLayer(expected[i].c_str()));
    }
    // Valid indices run from 0 to the count less one. An index outside that range gives null, as
    // an unknown name does.
    EXPECT_EQ(director->GetLayerName(-1), nullptr);
    EXPECT_EQ(director->GetLayerName(4), nullptr);
    EXPECT_EQ(director->GetLayerAt(4), nullptr);
    EXPECT_EQ(director->GetLayer("zz"), nullptr);
}

TEST_F(DirectorLayers, ASecondLayerUnderANameReplacesTheStoredOne) {
    Ready();
    ref_ptr<KLibScLayer> old;
    // The reference keeps the replaced plane alive, so its address cannot be reused for the new
    // one and its parent can still be asked for below.
    old.ResetCom(director->GetLayer("bg"));
    KLibScLayer* fresh = director->CreateLayer("bg", 0);
    EXPECT_NE(fresh, old.Get());
    EXPECT_EQ(director->GetLayer("bg"), fresh);
    // The old one stays in the tree, which alone drops it at its next update.
    EXPECT_EQ(old->GetParent(), director->GetSceneSprite());
    EXPECT_EQ(director->GetLayerCount(), 3);
    // The tree holds both "bg" planes at this point, although the names count just one. When the
    // test lets go of the old plane, the next frame must leave exactly one child fewer.
    const std::size_t before = Children(director->GetSceneSprite()).size();
    old.Reset();
    root->RunFrame();
    EXPECT_EQ(Children(director->GetSceneSprite()).size(), before - 1);

    ASSERT_EQ(director->RemoveLayer("bg"), S_OK);
    // The pointer is compared and not followed, because the plane may already have been released
    // by its removal.
    EXPECT_FALSE(fresh == director->GetLayer("bg"));
    EXPECT_EQ(director->GetLayerCount(), 2);
}

TEST_F(DirectorLayers, NamesBeginningWithStReachTheStandManager) {
    director->Start();
    EXPECT_EQ(director->GetLayer("st0"), nullptr);  // no stand manager yet
    // The plane is made and counted, 3 + 1 = 4, but a lookup by name goes to the stand manager
    // because of the first two letters. An ordinary plane therefore needs a name that does not
    // begin with "st" to be found again.
    director->CreateLayer("stage", 0);
    EXPECT_EQ(director->GetLayer("stage"), nullptr);
    EXPECT_EQ(director->GetLayerCount(), 4);
}

using DirectorWindows = DirectorFixture;

TEST_F(DirectorWindows, TheMessageWindowHangsWithKey100AndLeavesWithNull) {
    Ready();
    ref_ptr<BareTextWindow> window = ref_ptr<BareTextWindow>::New();
    director->SetTextWindow(window.Get());
    EXPECT_EQ(director->GetTextWindow(), window.Get());
    EXPECT_EQ(window->GetParent(), director->GetSceneSprite());
    // Key 100 puts the window after the planes, whose keys are 0, 12 and 15.
    EXPECT_EQ(window->GetKey(), 100);

    director->SetTextWindow(nullptr);
    EXPECT_EQ(director->GetTextWindow(), nullptr);
    // The tree applies the removal at its next update.
    root->RunFrame();
    EXPECT_FALSE(window->HasParent());
}

TEST(DirectorMusicJob, FinishingAFadeSetsTheTargetLevelAtOnceAndStartingOneWaitsForItsFrame) {
    ref_ptr<VolumeRecordingMusic> music = ref_ptr<VolumeRecordingMusic>::New();
    ref_ptr<KLibScMusicMng> job = ref_ptr<KLibScMusicMng>::New();
    job->SetMusicManager(music.Get());
    job->StartFade(-3000, -500, 1000);
    // Finishing writes -500, the target of the fade just started, to the music at once. The second
    // start writes nothing, even with a time of 0, and counts as fading until a frame runs. The
    // job hangs in no tree here, so the list keeps its single entry.
    job->FinishFade();
    job->StartFade(0, 0, 0);
    EXPECT_EQ(music->trackVolumes, (std::vector<std::int32_t>{-500}));
    EXPECT_TRUE(job->IsFading());
}

// Pins the answers of a director that has nothing to do: null commands and menus are accepted and
// answered with 1, and no continual effect is made or listed. A stop request just raises a flag
// that can be asked for afterwards.
TEST_F(DirectorFixture, TheLeastSlotsAnswerWithNothing) {
    Ready();
    EXPECT_EQ(director->ExecCommand(nullptr, true), 1);
    EXPECT_EQ(director->RunMenu(nullptr), 1);
    EXPECT_EQ(director->EffectLine(nullptr, player->page.Get(), false), S_OK);
    EXPECT_EQ(director->UpdateContinualEffects(player->page.Get()), 0);
    EXPECT_FALSE(director->MakeContinualEffect(nullptr));
    EXPECT_TRUE(director->GetContinualEffects().empty());
    EXPECT_EQ(director->SceneFade(player->page.Get(), kPlaneCg), 0);
    director->RequestStop();
    EXPECT_TRUE(director->IsStopRequested());
}

}  // namespace

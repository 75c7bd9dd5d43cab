// The effect line on the engine director: command nodes written from effect
// cells as the page builder writes them, a player that records the
// continual-effect calls, the reports and the macros, a sound-effect manager
// that records what it plays, the real stand manager, and a frame clock that
// moves 16 ms per frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "director/stand/stand_mng.h"
#include "director/voice/sc_voice_mng.h"
#include "kernel/app_exception.h"
#include "kernel/app_manager.h"
#include "kernel/if_singleton.h"
#include "tests/director/director_test_support.h"
#include "tests/director/effect_line_cells.h"
#include "tests/director/fake_pcm_device.h"
#include "tests/fixtures/frame_app.h"
#include "tests/fixtures/manual_clock.h"
#include "tests/fixtures/null_devices.h"

namespace effect_line_test {

// The upper bounds in the wait table are built on this step: a scaled wait may overrun its time by
// less than two frames.
constexpr std::uint32_t kFrameMs = 16;
// The clock starts away from zero, so ElapsedMs() has to subtract this value before it can be
// compared with a duration.
constexpr std::uint32_t kStartMs = 1000;
// 2000 frames are 32 seconds of clock time, well beyond the 5000 ms of the longest wait used here.
// The count runs over a whole test, not over a single command.
constexpr int kFrameGuard = 2000;

// Each call is logged before its result is decided, so a file that does not open still leaves its
// "play" entry. Tests tell a failed open from a silent command by that entry.
class RecordingSeMng final : public NullSeMng {
public:
    HRESULT PlayFile(const char* name, bool loop, std::uint32_t* handle) override {
        const std::string path = name ? name : "";
        calls.push_back("play " + path + (loop ? " looped" : ""));
        // On failure the caller's handle stays untouched and no number is used up.
        if (!existing.count(path)) return E_FAIL;
        if (handle) *handle = nextHandle;
        ++nextHandle;
        return S_OK;
    }
    HRESULT SetHandleVolume(std::uint32_t handle, std::int32_t attenuation) override {
        calls.push_back("volume " + std::to_string(handle) + " " + std::to_string(attenuation));
        return S_OK;
    }

    // Paths must be entered as the director asks for them, with the "se/" folder in front. The set
    // starts empty, so PlayFile fails until a test adds a name.
    std::set<std::string> existing;
    std::vector<std::string> calls;
    // The first successful play gets 7, which is the number expected in "volume 7 -500". A volume
    // call made with a zeroed handle would show up as a different entry.
    std::uint32_t nextHandle = 7;
};

class EffectLineTest : public DirectorFixture {
protected:
    EffectLineTest() {
        // Clock and sound manager are published before the director is created, and the frame hook
        // is set before Ready(), because starting the director already runs frames.
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        GetInterfaceMng()->RegisterInstance(IID_IKSeMng, sounds.Get());
        // Its timers read the clock published now.
        director = ref_ptr<KLibScDirector>::New();
        // A command that waits gets its time from this hook: each application frame becomes one
        // Frame() call, which moves the clock the command is watching. Without it a wait would see
        // no time pass.
        app->hook = [this] { Frame(); };
        RegisterAppWithManager(app.Get());
        Ready();
        player->prevPage = ref_ptr<KLibCDBNode>::New();
        frames = 0;  // the director's start ran some
    }
    // The director is a member of the base fixture and would outlive this body, so it is stopped
    // and detached while the clock and the sound recorder are still registered. The registrations
    // are emptied last, so that the next test does not find this test's objects.
    ~EffectLineTest() override {
        ClearCurrentApp();
        director->Stop();
        director->Detach();
        GetInterfaceMng()->RegisterInstance(IID_IKSeMng, nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
    }

    // The callback runs before the clock moves, so it sees the time at which the frame begins. A
    // change it makes to the run mode is therefore in place when the root runs this same frame.
    void Frame() {
        if (onFrame) onFrame();
        clock->now += kFrameMs;
        root->RunFrame();
        // Frame 2001 records the failure and asks the application to quit. ADD_FAILURE alone does
        // not leave the loop, so without the quit a command that does not end would hang the whole
        // test run.
        if (++frames > kFrameGuard) {
            ADD_FAILURE() << "the command did not end";
            app->Quit(0);
        }
    }

    // The commands of an effect cell written under the page's "effect/line"
    // as the page builder writes them; the node of the first one.
    IKCDBNode* Line(const std::string& cell) {
        // A cell that cannot be written is reported here together with its text. The function
        // still returns whatever node is found, which may be null.
        EXPECT_TRUE(WriteEffectLines(*player->page, cell, EffectLineOrigin{"main", 1, 1})) << cell;
        return player->page->FindNode("effect/line/0");
    }
    HRESULT Run(const std::string& cell, bool check = false) {
        return director->EffectLine(Line(cell), player->page.Get(), check);
    }
    // The quit exception becomes -1, a value that is neither S_OK nor E_FAIL, so a test can tell a
    // quit from an ordinary result and go on to check the clock.
    HRESULT RunCatchingQuit(const std::string& cell) {
        try {
            return Run(cell);
        } catch (const KLibAppQuitException&) {
            return -1;
        }
    }
    std::string Setting(const char* path) {
        IKCDBData* data = player->page->GetData((std::string("page_setting/") + path).c_str());
        if (!data) return "<none>";
        if (data->GetType() == CDB_TYPE_LONG) return std::to_string(static_cast<IKCDBDataLong*>(data)->Get());
        if (data->GetType() == CDB_TYPE_STRING) return static_cast<IKCDBDataString*>(data)->Get();
        return "<other>";
    }
    KLibStandMng& Stands() { return *director->GetStandManager(); }
    // "x,y time movetype" per point of the stand's move; "-" for a point
    // that wrote nothing.
    std::vector<std::string> MovePoints(const char* name) {
        std::vector<std::string> points;
        // A stand without a move gives an empty list, whereas a move with an unwritten point gives
        // "-" at that index.
        const KLibStandMng::MoveEntry* move = Stands().FindMove(name);
        if (!move) return points;
        IKCDBNode* description = move->description.Get();
        // The loop goes by the stored count and not by the nodes present, which is what makes gaps
        // in the numbering visible.
        const std::int32_t count = description->GetLong("move/num");
        for (std::int32_t i = 0; i < count; ++i) {
            IKCDBNode* point = description->FindNode(("move/" + std::to_string(i)).c_str());
            points.push_back(!point ? "-"
                                    : std::to_string(point->GetLongAt("pos", 0)) + "," +
                                          std::to_string(point->GetLongAt("pos", 1)) + " " +
                                          std::to_string(point->GetLong("time")) + " " + point->GetString("movetype"));
        }
        return points;
    }
    // This includes the frames that ran during the director's start, because the constructor
    // resets the frame count but not the clock.
    std::uint32_t ElapsedMs() const { return clock->now - kStartMs; }

    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(kStartMs);
    ref_ptr<RecordingSeMng> sounds = ref_ptr<RecordingSeMng>::New();
    ref_ptr<FrameApp> app = ref_ptr<FrameApp>::New();
    // Callbacks set by tests capture references to locals, so a callback must be removed before
    // those locals end if frames can still run.
    std::function<void()> onFrame;
    int frames = 0;
};

// --- Parameter reading ---

struct ListCase {
    const char* text;
    std::vector<std::string> items;
    HRESULT result;
};

// Empty text is one empty item, not an empty list, and a trailing comma adds another. A closing
// quote ends its item even without a comma, as "\"a\"b" shows. In Shift-JIS the second byte of ソ
// equals an ASCII backslash, so its rows hold the split to whole characters. An unclosed quote
// fails but keeps the items before it.
TEST_F(EffectLineTest, ListsSplitAtCommasOutsideQuotesAndWholeCharacters) {
    const std::vector<ListCase> cases = {
        {"", {""}, S_OK},
        {"a,b", {"a", "b"}, S_OK},
        {"a ,b", {"a ", "b"}, S_OK},
        {"a,", {"a", ""}, S_OK},
        {"  a", {"a"}, S_OK},
        {"\"a,b\",c", {"a,b", "c"}, S_OK},
        {"\"a\"b", {"a", "b"}, S_OK},
        {"ソ,a", {"ソ", "a"}, S_OK},
        {"\"ソ\",\"a b\"", {"ソ", "a b"}, S_OK},
        {"\"ab", {}, E_FAIL},
        {"x,\"ab", {"x"}, E_FAIL},
    };
    for (const ListCase& c : cases) {
        player->reports.clear();
        // The old entry must be gone in every row, the failing ones included, so the splitter has
        // to empty the list before it adds to it.
        std::vector<std::string> items = {"left over"};
        EXPECT_EQ(director->SplitParamList(c.text, items), c.result) << c.text;
        EXPECT_EQ(items, c.items) << c.text;
        EXPECT_EQ(player->reports, c.result == S_OK ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"書式エラー"})
            << c.text;
    }
}

struct PairCase {
    const char* text;
    std::map<std::string, std::string> pairs;
    HRESULT result;
};

// A key runs up to the next equals sign whatever it contains, which is why "a=1&&b=2" yields the
// key "&b". Later equals signs belong to the value, blanks are kept, and the last of two equal
// keys wins. A piece without an equals sign fails the call, though pairs read before it stay in
// the map.
TEST_F(EffectLineTest, PairListsSplitAtAmpersandsAndTheFirstEquals) {
    const std::vector<PairCase> cases = {
        {"", {}, S_OK},
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}, S_OK},
        {"a=1&", {{"a", "1"}}, S_OK},
        {"a=x=y", {{"a", "x=y"}}, S_OK},
        {" a = 1 ", {{" a ", " 1 "}}, S_OK},
        {"a=1&&b=2", {{"a", "1"}, {"&b", "2"}}, S_OK},
        {"a=1&a=2", {{"a", "2"}}, S_OK},
        {"=v&k=", {{"", "v"}, {"k", ""}}, S_OK},
        {"名=ソ&b=2", {{"名", "ソ"}, {"b", "2"}}, S_OK},
        {"a=1&b", {{"a", "1"}}, E_FAIL},
        {"b", {}, E_FAIL},
    };
    for (const PairCase& c : cases) {
        player->reports.clear();
        std::map<std::string, std::string> pairs;
        EXPECT_EQ(director->ParseParamPairs(c.text, pairs), c.result) << c.text;
        EXPECT_EQ(pairs, c.pairs) << c.text;
        EXPECT_EQ(player->reports, c.result == S_OK ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"パラメータ解析エラー"})
            << c.text;
    }
}

struct NumberCase {
    const char* cell;
    bool reported;
    const char* reads;
};

// The check and the reading are separate steps. The check looks at the first character, so " 12"
// is reported although it still reads as 12, while "+" passes although it reads as 0.
TEST_F(EffectLineTest, NumericValuesNeedASignOrDigitFirstAndReadAsAtoiDoes) {
    const std::vector<NumberCase> cases = {
        {"<voice_volume vol=12>", false, "12"},   {"<voice_volume vol=-5>", false, "-5"},
        {"<voice_volume vol=12ab>", false, "12"}, {"<voice_volume vol=+>", false, "0"},
        {"<voice_volume vol=->", false, "0"},     {"<voice_volume vol=' 12'>", true, "12"},
        {"<voice_volume vol=ab>", true, "0"},     {"<voice_volume vol=''>", true, "0"},
    };
    for (const NumberCase& c : cases) {
        player->reports.clear();
        // A reported number does not stop the command: it returns S_OK and stores what was read.
        EXPECT_EQ(Run(c.cell), S_OK) << c.cell;
        EXPECT_EQ(Setting("voice_setting/volume"), c.reads) << c.cell;
        ASSERT_EQ(player->reports.size(), c.reported ? 1u : 0u) << c.cell;
        if (c.reported) {
            // The expected message needs the value without the quotes of the cell, so the cell is
            // written again and the value is taken from its node.
            const std::string value = Line(c.cell)->GetString("param/vol");
            EXPECT_EQ(player->reports[0], "パラメータは、数値である必要があります(voice_volume=" + value + ")");
        }
    }
}

// In "<se vol=abc>" the missing file is found before vol is looked at, so the bad number brings no
// second report. Check mode gives the same failure as a real run.
TEST_F(EffectLineTest, AMissingRequiredParameterAbandonsTheCommandBeforeLaterParameters) {
    for (const bool check : {false, true}) {
        player->reports.clear();
        EXPECT_EQ(Run("<se vol=abc>", check), E_FAIL);
        EXPECT_EQ(player->reports, std::vector<std::string>{"パラメータfileが指定されていません"});
        EXPECT_EQ(Run("<set_constant name=x>", check), E_FAIL);
        // The reports are not cleared between the two commands, so the second message is looked
        // for at the end of the list.
        EXPECT_EQ(player->reports.back(), "パラメータvalueが指定されていません");
    }
    EXPECT_TRUE(sounds->calls.empty());
    EXPECT_EQ(player->local->GetData("constants/x"), nullptr);
}

TEST_F(EffectLineTest, AnEmptyValueIsPresentAndAValueOfAnotherKindIsNot) {
    EXPECT_EQ(Run("<stop id=''>"), S_OK);
    // The trailing blank is the empty id after "remove ": the command went through and passed on
    // an empty name.
    EXPECT_EQ(player->continualCalls, std::vector<std::string>{"remove "});
    EXPECT_TRUE(player->reports.empty());

    IKCDBNode* stop = Line("<stop>");
    // The id is replaced by a number under the same path. A string parameter does not accept it,
    // so a required one counts as missing, and the optional time below falls back to its default
    // of 700 instead of reading 50.
    stop->SetLong("param/id", 3);
    EXPECT_EQ(director->EffectLine(stop, player->page.Get(), false), E_FAIL);
    EXPECT_EQ(player->reports, std::vector<std::string>{"パラメータidが指定されていません"});

    IKCDBNode* fade = Line("<s_fade>");
    fade->SetLong("param/time", 50);
    EXPECT_EQ(director->EffectLine(fade, player->page.Get(), false), S_OK);
    EXPECT_EQ(Setting("scene_fade/time"), "700");
}

// --- The command table ---

TEST_F(EffectLineTest, OnlyExactWordsOfTheTableDoAnything) {
    // The words are compared with their case, and an unknown word is neither an error nor a
    // report. The call returns S_OK and nothing changes.
    for (const char* cell : {"<Se file=a>", "<SE file=a>", "<env_se file=a>", "<pause time=10>", "<hide2>"}) {
        EXPECT_EQ(Run(cell), S_OK) << cell;
    }
    IKCDBNode* empty = Line("<hide>");
    // The command word is emptied directly in a finished node, which gives a node with a blank
    // command.
    empty->SetString("command", "");
    EXPECT_EQ(director->EffectLine(empty, player->page.Get(), false), S_OK);
    EXPECT_TRUE(player->reports.empty());
    EXPECT_TRUE(sounds->calls.empty());
    EXPECT_TRUE(player->continualCalls.empty());
    // No frame was run, so none of these words was taken for a waiting command.
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(Setting("window/hide"), "<none>");
}

TEST_F(EffectLineTest, CheckModeOnlyReports) {
    // The file exists, so the missing sound must come from check mode and not from a failed open.
    sounds->existing.insert("se/a.wav");
    const std::vector<const char*> cells = {
        "<se file=a.wav vol=x>", "<se file=a.wav id=s>", "<shake time=1,2,3,4>", "<stop id=s>", "<wait time=100>",
        "<macro label=m>",       "<hide>",               "<st_move char=hana pos=0,0>"};
    // Even the two cells with faulty parameters return S_OK; a missing required parameter is what
    // makes check mode fail.
    for (const char* cell : cells) EXPECT_EQ(Run(cell, true), S_OK) << cell;
    EXPECT_EQ(player->reports,
              (std::vector<std::string>{"パラメータは、数値である必要があります(se=x)",
                                        "パラメータの書式が異常です。要素が多すぎます(shake=1,2,3,4)"}));
    EXPECT_TRUE(sounds->calls.empty());
    EXPECT_TRUE(player->continualCalls.empty());
    EXPECT_TRUE(player->macroCalls.empty());
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(Setting("window/hide"), "<none>");
    EXPECT_EQ(Stands().FindMove("hana"), nullptr);
}

// Without an id, se_auto_mute is registered under its own command word; with one, under the id.
// Stop and continue pass their id on to the player.
TEST_F(EffectLineTest, ContinualEffectsAreStoppedKeptAndRegisteredById) {
    EXPECT_EQ(Run("<stop id=rain>"), S_OK);
    EXPECT_EQ(Run("<continue id=rain>"), S_OK);
    EXPECT_EQ(Run("<se_auto_mute target_id=env_se true_name=hana>"), S_OK);
    EXPECT_EQ(Run("<se_auto_mute target_id=env_se true_name=hana id=m2>"), S_OK);
    EXPECT_EQ(player->continualCalls,
              (std::vector<std::string>{"remove rain", "keep rain", "add se_auto_mute", "add m2"}));
    // The node registered is the command node itself, defaults not added.
    IKCDBNode* mute = player->addedEffects["se_auto_mute"].Get();
    EXPECT_STREQ(mute->GetString("command"), "se_auto_mute");
    // The fallback name is used for the registration but is not written back into the node.
    EXPECT_EQ(mute->GetData("param/id"), nullptr);
    EXPECT_EQ(mute->GetLong("sys/stack_level"), 1);
}

TEST_F(EffectLineTest, SetConstantStoresTheTextInTheGameState) {
    EXPECT_EQ(Run("<set_constant name=x value=5>"), S_OK);
    // The value stays text: "5" is read back as a string, with no conversion to a number.
    EXPECT_STREQ(player->local->GetString("constants/x"), "5");
}

// --- Sounds ---

TEST_F(EffectLineTest, AnSeWithoutIdPlaysOnceAtItsVolumeAndWithAnIdRegisters) {
    sounds->existing.insert("se/door.wav");
    // An empty id counts as no id here, so the command plays the sound itself and then sets the
    // volume on the handle it received.
    EXPECT_EQ(Run("<se file=door.wav vol=-500 id=''>"), S_OK);
    EXPECT_EQ(sounds->calls, (std::vector<std::string>{"play se/door.wav", "volume 7 -500"}));
    EXPECT_TRUE(player->continualCalls.empty());

    sounds->calls.clear();
    // With an id the command plays nothing, even though the file exists. It hands the node to the
    // player as a continual effect.
    EXPECT_EQ(Run("<se file=door.wav id=bell>"), S_OK);
    EXPECT_TRUE(sounds->calls.empty());
    EXPECT_EQ(player->continualCalls, std::vector<std::string>{"add bell"});
}

TEST_F(EffectLineTest, AnSeIsSilentWhileSkippingAndDroppedWhenItDoesNotOpen) {
    sounds->existing.insert("se/door.wav");
    // Run mode 3 suppresses the sound before the manager is asked, so not even an attempt is
    // logged. In mode 2 the attempt is made.
    player->runMode = 3;
    EXPECT_EQ(Run("<se file=door.wav>"), S_OK);
    EXPECT_TRUE(sounds->calls.empty());
    player->runMode = 2;
    EXPECT_EQ(Run("<se file=missing.wav>"), S_OK);
    // There is no volume entry after the failed open, and the failure brings no report and no
    // error result.
    EXPECT_EQ(sounds->calls, std::vector<std::string>{"play se/missing.wav"});
    EXPECT_TRUE(player->reports.empty());
}

// Both loops are registered as "env_se", so the second node takes the place of the first in the
// player's map. The command itself plays neither file.
TEST_F(EffectLineTest, LoopsWithoutIdShareOneName) {
    EXPECT_EQ(Run("<se_loop file=rain.ogg>"), S_OK);
    EXPECT_EQ(Run("<se_loop file=wind.ogg>"), S_OK);
    EXPECT_EQ(player->continualCalls, (std::vector<std::string>{"add env_se", "add env_se"}));
    EXPECT_STREQ(player->addedEffects["env_se"]->GetString("param/file"), "wind.ogg");
    EXPECT_TRUE(sounds->calls.empty());
}

// Unlike stop, which passes an empty id on as "remove ", se_stop ignores it. The single entry in
// the list comes from the second command.
TEST_F(EffectLineTest, SeStopWithAnEmptyIdDoesNothing) {
    EXPECT_EQ(Run("<se_stop id=''>"), S_OK);
    EXPECT_EQ(Run("<se_stop id=env_se>"), S_OK);
    EXPECT_EQ(player->continualCalls, std::vector<std::string>{"remove env_se"});
}

TEST_F(EffectLineTest, VoiceStopFadesEveryChannel) {
    EXPECT_EQ(Run("<voice_stop>"), S_OK);  // no voice loaded: nothing to stop

    ref_ptr<FakeDevice> device = ref_ptr<FakeDevice>::New();
    // Two voices are started so that a stop reaching one of them would leave the other without its
    // fade of 500.
    device->log.existing = {"voice/a.ogg", "voice/b.ogg"};
    KLibIfSingleton<IKPcmDevice>::Set(device.Get(), IID_IKPcmDevice);
    director->GetVoiceMng()->Play("a.ogg", "hana", 0, 0);
    director->GetVoiceMng()->Play("b.ogg", "sora", 0, 3);
    director->GetVoiceMng()->Start(KLibScVoiceMng::kAllChannels);
    EXPECT_EQ(Run("<voice_stop>"), S_OK);
    for (const char* path : {"voice/a.ogg", "voice/b.ogg"}) {
        ASSERT_NE(device->Opened(path), nullptr) << path;
        EXPECT_EQ(device->Opened(path)->fadeOut, 500u) << path;
    }
    // No frame has run since the command, so the voices count as stopped from the moment the fade
    // is ordered.
    EXPECT_FALSE(director->GetVoiceMng()->IsPlaying(KLibScVoiceMng::kAllChannels));
    // The device is a local object in a global slot, so the slot is emptied before the test ends.
    KLibIfSingleton<IKPcmDevice>::Set(nullptr, IID_IKPcmDevice);
}

// --- Shakes and distortions ---

TEST_F(EffectLineTest, ShakeListsAreCheckedAndTheShakeGoesOn) {
    // Four times are too many and are reported, yet the shake is still registered.
    EXPECT_EQ(Run("<shake id=s time=1,2,3,4>"), S_OK);
    // The unclosed quote gives two reports: the list splitter's general one, then the command's
    // own with the raw text of the parameter.
    EXPECT_EQ(Run("<shake id=s x='\"1,2'>"), S_OK);
    EXPECT_EQ(player->reports, (std::vector<std::string>{"パラメータの書式が異常です。要素が多すぎます(shake=1,2,3,4)",
                                                         "書式エラー", "パラメータの書式が異常です(shake=\"1,2)"}));
    EXPECT_EQ(player->continualCalls, (std::vector<std::string>{"add s", "add s"}));
}

// The id is required here, whereas se_auto_mute falls back to its own name. The defaults are also
// written into the registered node, which se_auto_mute does not do.
TEST_F(EffectLineTest, YugamiNeedsAnIdAndStoresEveryParameter) {
    EXPECT_EQ(Run("<yugami lx=5>"), E_FAIL);
    EXPECT_EQ(player->reports, std::vector<std::string>{"パラメータidが指定されていません"});
    EXPECT_TRUE(player->continualCalls.empty());

    EXPECT_EQ(Run("<yugami id=w ly=30>"), S_OK);
    IKCDBNode* stored = player->addedEffects["w"].Get();
    ASSERT_NE(stored, nullptr);
    // Only ly comes from the cell. The other five are defaults, stored as text like the given one.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"lx", "100"},          {"ly", "30"},           {"rad_rate", "100"}, {"spd_rate", "100"},
        {"fadein_time", "0"}, {"fadeout_time", "0"}};
    for (const auto& [name, value] : expected)
        EXPECT_STREQ(stored->GetString((std::string("param/") + name).c_str()), value) << name;
}

// --- Stands ---

struct SpeedCase {
    const char* screenEffect;
    std::int32_t timeMs;
};

// The time of 500 becomes a tenth (50) for "none" and a fifth (100) for "high". Any other text in
// these rows, such as "None" or an empty setting, leaves it whole, since the words are compared
// exactly. Each point gets the full scaled time, the first included; it is not divided among them.
TEST_F(EffectLineTest, StandMovesRunThroughEveryPointScaledByTheScreenEffect) {
    const std::vector<SpeedCase> cases = {{"none", 50}, {"high", 100}, {"normal", 500}, {"None", 500}, {"", 500}};
    for (const SpeedCase& c : cases) {
        player->config->SetString("view/screen_effect", c.screenEffect);
        EXPECT_EQ(Run("<st_move char=hana pos='0,0|100,0|200,0' time=500>"), S_OK);
        const std::string t = " " + std::to_string(c.timeMs) + " spline";
        EXPECT_EQ(MovePoints("hana"), (std::vector<std::string>{"0,0" + t, "100,0" + t, "200,0" + t})) << c.screenEffect;
        EXPECT_EQ(Stands().FindMove("hana")->level, kStandLevelScript);
        EXPECT_EQ(Stands().FindMove("hana")->kind, kStandMoveOnly);
    }
}

// The bad point keeps its index, so the third point stays number 2 and the count stays 3. A time
// that is no number becomes 0 without a report, unlike the numeric parameters that are checked.
TEST_F(EffectLineTest, AStandPointWithoutCommaIsSkippedButNumbered) {
    EXPECT_EQ(Run("<st_move char=hana pos='0,0|x|200,0' time=abc movetype=linear>"), S_OK);
    EXPECT_EQ(MovePoints("hana"), (std::vector<std::string>{"0,0 0 linear", "-", "200,0 0 linear"}));
    EXPECT_TRUE(player->reports.empty());
}

struct WaitLevelCase {
    const char* cell;
    std::int32_t level;
};

// The level word counts only when skipping is allowed: "text" gives 1 with skip=true but 5 with
// skip=false. Without parameters the result is 2, the same as for skip=true with level=pause.
// "True" is not the exact word and is treated as false.
TEST_F(EffectLineTest, WaitingForStandMovesSetsTheLevelFromSkipAndLevel) {
    const std::vector<WaitLevelCase> cases = {{"<wait_st_move>", 2},
                                              {"<wait_st_move skip=true level=pause>", 2},
                                              {"<wait_st_move skip=true level=text>", 1},
                                              {"<wait_st_move skip=false level=text>", 5},
                                              {"<wait_st_move skip=True>", 5}};
    for (const WaitLevelCase& c : cases) {
        EXPECT_EQ(Run(c.cell), S_OK);
        EXPECT_EQ(Stands().GetWaitLevel(), c.level) << c.cell;
    }
}

struct ModeCase {
    const char* cell;
    std::int32_t mode;
};

// A missing or empty type means scene mode, but a word that is not recognised ends up in history
// mode, as "Scene" with its capital shows.
TEST_F(EffectLineTest, StandFadeChoosesTheModeByExactWord) {
    const std::vector<ModeCase> cases = {{"<st_fade type=history>", kStandModeHistory},
                                         {"<st_fade type=Scene>", kStandModeHistory},
                                         {"<st_fade type=stmove>", kStandModeMove},
                                         {"<st_fade>", kStandModeScene},
                                         {"<st_fade type=''>", kStandModeScene}};
    for (const ModeCase& c : cases) {
        EXPECT_EQ(Run(c.cell), S_OK);
        EXPECT_EQ(Stands().GetMode(), c.mode) << c.cell;
    }
}

// --- Page settings ---

TEST_F(EffectLineTest, SceneFadeDefaultsWriteACrossFadeWithoutWaiting) {
    EXPECT_EQ(Run("<s_fade>"), S_OK);
    EXPECT_EQ(Setting("scene_fade/type"), "cross");
    EXPECT_EQ(Setting("scene_fade/time"), "700");
    EXPECT_EQ(Setting("scene_fade/nonwait"), "1");
    // Without a param the whole node is absent, not merely empty.
    EXPECT_EQ(player->page->FindNode("page_setting/scene_fade/param"), nullptr);
}

struct NonwaitCase {
    const char* nw;
    const char* wa;
    const char* nonwait;
};

// An nw of exactly "true" decides at once. Otherwise wa decides, and "true" there turns nonwait
// off. "True" for nw is not a match, so its row falls through to wa and gives 0.
TEST_F(EffectLineTest, NoWaitWinsOverWait) {
    const std::vector<NonwaitCase> cases = {
        {"true", "true", "1"}, {"false", "true", "0"}, {"false", "false", "1"}, {"True", "true", "0"}};
    for (const NonwaitCase& c : cases) {
        EXPECT_EQ(Run(std::string("<s_fade nw=") + c.nw + " wa=" + c.wa + ">"), S_OK);
        EXPECT_EQ(Setting("scene_fade/nonwait"), c.nonwait) << c.nw << "/" << c.wa;
    }
}

TEST_F(EffectLineTest, SceneFadePairsBecomeTransitionParameters) {
    EXPECT_EQ(Run("<s_fade type=wipe time=300 param='file=r01&range=-16'>"), S_OK);
    EXPECT_EQ(Setting("scene_fade/type"), "wipe");
    EXPECT_EQ(Setting("scene_fade/time"), "300");
    EXPECT_EQ(Setting("scene_fade/param/file"), "r01");
    EXPECT_EQ(Setting("scene_fade/param/range"), "-16");
    EXPECT_EQ(player->page->FindNode("page_setting/scene_fade/param")->GetDataCount(), 2u);

    // Without this removal, file and range from the first command could still be there and spoil
    // the count of one.
    player->page->RemoveNode("page_setting");
    EXPECT_EQ(Run("<s_fade param='a=1&a=2'>"), S_OK);
    EXPECT_EQ(Setting("scene_fade/param/a"), "2");
    EXPECT_EQ(player->page->FindNode("page_setting/scene_fade/param")->GetDataCount(), 1u);
}

TEST_F(EffectLineTest, UnparsableSceneFadePairsWriteNothing) {
    // The record of message boxes is not part of the fixture, so boxes from earlier code would
    // otherwise be counted.
    platform::ClearRecordedMessageBoxes();
    EXPECT_EQ(Run("<s_fade type=wipe param='a=1&b'>"), E_FAIL);
    EXPECT_EQ(player->reports, std::vector<std::string>{"パラメータ解析エラー"});
    ASSERT_EQ(platform::RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::RecordedMessageBoxes()[0].text, "s_fade: paramを解析できません (a=1&b)");
    // Not even the valid type is stored, so the pairs have to be parsed before the first setting
    // is written.
    EXPECT_EQ(player->page->FindNode("page_setting/scene_fade"), nullptr);
}

struct SettingCase {
    const char* cell;
    std::vector<std::pair<const char*, const char*>> values;
};

TEST_F(EffectLineTest, PageSettingCommandsWriteTheirValues) {
    const std::vector<SettingCase> cases = {
        {"<m_fade>",
         {{"music_fade/fadein_time", "0"}, {"music_fade/fadeout_time", "2000"}, {"music_fade/volchange_time", "0"}}},
        {"<m_fade fadein=300 fadeout=10 voltime=5x>",
         {{"music_fade/fadein_time", "300"}, {"music_fade/fadeout_time", "10"}, {"music_fade/volchange_time", "5"}}},
        {"<text_effect>", {{"text_effect/name", "fade"}, {"text_effect/time", "150"}}},
        {"<text_effect type=none time=0>", {{"text_effect/name", "none"}, {"text_effect/time", "0"}}},
        {"<text_speed time=40>", {{"text_speed/time", "40"}}},
        {"<voice_volume>", {{"voice_setting/volume", "0"}}},
        {"<voice_volume vol=-1200>", {{"voice_setting/volume", "-1200"}}},
        {"<hide>", {{"window/hide", "1"}}},
    };
    for (const SettingCase& c : cases) {
        // Each row starts without settings, so that a value left by an earlier row cannot satisfy
        // a later one.
        player->page->RemoveNode("page_setting");
        EXPECT_EQ(Run(c.cell), S_OK) << c.cell;
        for (const auto& [path, value] : c.values) EXPECT_EQ(Setting(path), value) << c.cell << " " << path;
    }
    // text_speed has no default for its time, unlike text_effect, which falls back to 150.
    EXPECT_EQ(Run("<text_speed>"), E_FAIL);
}

// --- Waits ---

struct WaitCase {
    const char* screenEffect;
    const char* time;
    std::uint32_t atLeastMs;
    std::uint32_t belowMs;
};

// A time of zero or below still runs exactly one frame, hence the range from 16 up to but not
// including 17. The scale is that of the stand moves: 1000 becomes 100 for "none" and 200 for
// "high". With 16 ms frames a wait of 300 is first reached at 304, inside its range of 300 to 331.
TEST_F(EffectLineTest, WaitsRunFramesForTheScaledTime) {
    const std::vector<WaitCase> cases = {
        {"normal", "0", 16, 17},   {"normal", "-50", 16, 17},   {"none", "1000", 100, 100 + 2 * kFrameMs},
        {"high", "1000", 200, 200 + 2 * kFrameMs}, {"normal", "300", 300, 300 + 2 * kFrameMs}};
    for (const WaitCase& c : cases) {
        player->config->SetString("view/screen_effect", c.screenEffect);
        const std::uint32_t before = clock->now;
        EXPECT_EQ(Run(std::string("<wait time=") + c.time + ">"), S_OK);
        const std::uint32_t waited = clock->now - before;
        EXPECT_GE(waited, c.atLeastMs) << c.screenEffect << " " << c.time;
        EXPECT_LT(waited, c.belowMs) << c.screenEffect << " " << c.time;
    }
}

struct SkipCase {
    const char* cell;
    std::int32_t skipLevel;
    bool endsEarly;
};

// The wait ends early once the run mode is at least its level. With skip=false mode 3 is too low
// and 5 suffices; the default needs 2, and level=text needs 1.
TEST_F(EffectLineTest, AWaitEndsEarlyOnlyWhenTheSkipLevelReachesItsLevel) {
    const std::vector<SkipCase> cases = {{"<wait time=500 skip=false>", 3, false},
                                         {"<wait time=500 skip=false>", 5, true},
                                         {"<wait time=500>", 1, false},
                                         {"<wait time=500>", 2, true},
                                         {"<wait time=500 level=text>", 1, true}};
    for (const SkipCase& c : cases) {
        player->runMode = 0;
        const std::uint32_t before = clock->now;
        onFrame = [this, &c, before] {
            // The callback sees the time before its frame, in steps of 16, so the condition first
            // holds at 112 ms. An early end therefore lies well below the limit of 200.
            if (clock->now - before >= 100) player->runMode = c.skipLevel;
        };
        EXPECT_EQ(Run(c.cell), S_OK);
        const std::uint32_t waited = clock->now - before;
        if (c.endsEarly) {
            EXPECT_LT(waited, 200u) << c.cell << " at " << c.skipLevel;
        } else {
            EXPECT_GE(waited, 500u) << c.cell << " at " << c.skipLevel;
        }
    }
    // The last callback refers to a row of the local table, so it is removed before that table
    // goes.
    onFrame = nullptr;
}

TEST_F(EffectLineTest, AQuitDuringAWaitLeavesTheEffectLine) {
    onFrame = [this] {
        if (ElapsedMs() >= 100) app->Quit(0);
    };
    // The quit has to come out of the command as an exception. Without it the wait would go on for
    // its full 5000 ms.
    EXPECT_EQ(RunCatchingQuit("<wait time=5000>"), -1);
    EXPECT_LT(ElapsedMs(), 200u);
}

// --- Macros ---

class MacroTest : public EffectLineTest {
protected:
    MacroTest() {
        player->prevPage->SetString("text/text", "previous");
        player->page->SetString("text/text", "current");
        // This entry stands for references that were there before the call. They must be readable
        // inside the macro and still be there afterwards.
        player->local->SetString("macro_ref/keep", "outer");
    }
    std::string Text(IKCDBNode* node) { return node->GetString("text/text"); }
};

// During the call the player's page shows the previous page, while the current one is reachable as
// the "next" reference. Afterwards the edit is found in prevPage, the current page is back, and
// the temporary page references are gone.
TEST_F(MacroTest, TheMacroRunsOnThePreviousPageAndItsEditPassesToIt) {
    std::vector<std::string> seen;
    player->onCallMacro = [&](const std::string&, const std::vector<std::string>&) {
        seen.push_back(Text(player->page.Get()));
        seen.push_back(player->local->GetString("macro_ref/page/prior/text/text"));
        seen.push_back(player->local->GetString("macro_ref/page/next/text/text"));
        seen.push_back(player->local->GetString("macro_ref/keep"));
        player->page->SetString("text/text", "edited");
    };
    EXPECT_EQ(Run("<macro label=greet param='こんにちは, 花子'>"), S_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{"previous", "previous", "current", "outer"}));
    ASSERT_EQ(player->macroCalls.size(), 1u);
    EXPECT_EQ(player->macroCalls[0].director, nullptr);
    EXPECT_EQ(player->macroCalls[0].label, "greet");
    // The blank after the comma is kept, so the second argument begins with it.
    EXPECT_EQ(player->macroCalls[0].args, (std::vector<std::string>{"こんにちは", " 花子"}));
    EXPECT_EQ(Text(player->prevPage.Get()), "edited");
    EXPECT_EQ(Text(player->page.Get()), "current");
    EXPECT_STREQ(player->local->GetString("macro_ref/keep"), "outer");
    EXPECT_EQ(player->local->FindNode("macro_ref/page"), nullptr);
}

TEST_F(MacroTest, AMacroThatRunsNothingLeavesBothPagesAsTheyWere) {
    EXPECT_EQ(Run("<macro label=nowhere>"), S_OK);
    // A macro without param receives one empty argument, not an empty list.
    EXPECT_EQ(player->macroCalls[0].args, std::vector<std::string>{""});
    EXPECT_EQ(Text(player->prevPage.Get()), "previous");
    EXPECT_EQ(Text(player->page.Get()), "current");
    EXPECT_EQ(player->local->FindNode("macro_ref/page"), nullptr);
}

TEST_F(MacroTest, AQuitDuringTheMacroRestoresThePageAndReferencesBeforeItLeaves) {
    std::string pageWhenQuitLeft;
    player->onCallMacro = [&](const std::string&, const std::vector<std::string>&) {
        player->page->SetString("text/text", "edited");
        // The exception leaves from inside the macro, after the edit, so the code that normally
        // follows the call is not reached in the usual way.
        throw KLibAppQuitException();
    };
    try {
        Run("<macro label=greet>");
        ADD_FAILURE() << "the quit did not pass";
    } catch (const KLibAppQuitException&) {
        // The page is read in the handler, so the restoring must have happened while the exception
        // was passing through the command. The edit still reaches prevPage.
        pageWhenQuitLeft = Text(player->page.Get());
    }
    EXPECT_EQ(pageWhenQuitLeft, "current");
    EXPECT_EQ(Text(player->prevPage.Get()), "edited");
    EXPECT_STREQ(player->local->GetString("macro_ref/keep"), "outer");
    EXPECT_EQ(player->local->FindNode("macro_ref/page"), nullptr);
}

}  // namespace effect_line_test

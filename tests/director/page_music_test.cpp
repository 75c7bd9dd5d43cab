// The page's music and the mute flags, over a music manager that records
// what it is asked to play and stop, and the director's music job.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "director/engine/sc_music_mng.h"
#include "tests/director/director_test_support.h"
#include "tests/fixtures/null_devices.h"

namespace {

// Logs "play <file> loop=<0|1> in=<ms> out=<ms> start=<frame> at=<frame>"
// and "stop <ms>"; a played piece plays until it is stopped.
class LoggingMusic final : public NullMusicMng {
public:
    // The fade-in comes before the fade-out here, the reverse of the director's PlayMusic, so the
    // log line names both times and a swap shows up in the expected strings.
    HRESULT PlayFile(const char* name, bool loop, std::uint32_t fadeInMs, std::uint32_t fadeOutMs,
                     std::int32_t start, std::int32_t loopStart) override {
        log.push_back("play " + std::string(name) + " loop=" + std::to_string(loop ? 1 : 0) +
                      " in=" + std::to_string(fadeInMs) + " out=" + std::to_string(fadeOutMs) +
                      " start=" + std::to_string(start) + " at=" + std::to_string(loopStart));
        // The flag stays set until a Stop, so it also carries over from one row of a table test to
        // the next; clearing the log does not reset it.
        playing = true;
        return S_OK;
    }
    HRESULT Stop(std::uint32_t fadeOutMs) override {
        log.push_back("stop " + std::to_string(fadeOutMs));
        playing = false;
        return S_OK;
    }
    bool IsPlaying() override { return playing; }

    std::vector<std::string> log;
    bool playing = false;
};

// Tables write these as {number, volume, start position}: {12, -300, 0} is piece 12 at volume
// -300. Number 0 means no music, and position 0 leaves the start to the piece's table entry, as
// {13, 0, 0} starting at 2000 shows.
struct MusicValues {
    std::int32_t no = 0;
    std::int32_t volume = 0;
    std::int32_t from = 0;
};

// The logging manager is a member, so it exists before the constructor body registers it, and
// registration comes before Ready(). The destructor takes it out of the interface manager again
// while the member is still alive.
class PageMusicTest : public DirectorFixture {
protected:
    PageMusicTest() {
        GetInterfaceMng()->RegisterInstance(IID_IKMusicMng, music.Get());
        Ready();
        // A looping piece with its own loop point, one whose loop point the
        // manager finds and that starts later, and one that does not loop.
        ListMusic(12, "bgm12.ogg", 1, 44100, 0, 0);
        // The 999 must not show up in a log: with the automatic flag set the piece is asked for
        // with at=-1. The 5 of piece 14 is dropped in the same way, there because the piece does
        // not loop.
        ListMusic(13, "bgm13.ogg", 1, 999, 1, 2000);
        ListMusic(14, "bgm14.ogg", 0, 5, 0, 0);
    }
    ~PageMusicTest() override { GetInterfaceMng()->RegisterInstance(IID_IKMusicMng, nullptr); }

    void ListMusic(std::int32_t no, const char* file, std::int32_t loop, std::int32_t loopPos, std::int32_t automatic,
                   std::int32_t startPos) {
        const std::string entry = "music/" + std::to_string(no) + "/";
        player->scenario->SetString(entry + "filename", file);
        player->scenario->SetLong(entry + "loop", loop);
        player->scenario->SetLong(entry + "looppos", loopPos);
        player->scenario->SetLong(entry + "loopposauto", automatic);
        player->scenario->SetLong(entry + "start_pos", startPos);
    }

    // The default times differ from one another so that a log line tells which one was used: 2000
    // is the fade-out, 1000 the fade-in and 400 the volume change.
    static ref_ptr<IKCDBNode> Page(const MusicValues& values, std::int32_t fadeOut = 2000, std::int32_t fadeIn = 1000,
                                   std::int32_t volumeChange = 400) {
        ref_ptr<IKCDBNode> page = ref_ptr<KLibCDBNode>::New();
        page->SetLong("music/no", values.no);
        page->SetLong("music/volume", values.volume);
        page->SetLong("music/from", values.from);
        page->SetLong("page_setting/music_fade/fadeout_time", fadeOut);
        page->SetLong("page_setting/music_fade/fadein_time", fadeIn);
        page->SetLong("page_setting/music_fade/volchange_time", volumeChange);
        return page;
    }

    // The music job's change as "from>to/ms".
    std::string JobFade() {
        // For example, a change from volume -1000 to -500 over 400 ms reads "-1000>-500/400", and
        // a level set at once reads "-300>-300/0".
        KLibScMusicMng* job = director->GetMusicJob();
        return std::to_string(job->GetStartLevel()) + ">" + std::to_string(job->GetTargetLevel()) + "/" +
               std::to_string(job->GetFadeTime());
    }

    // All four values are written on each call, so no setting of an earlier call can decide the
    // result.
    void Configure(std::int32_t mute, std::int32_t master, std::int32_t bgm, std::int32_t voice) {
        player->config->SetLong("sound/mute", mute);
        player->config->SetLong("sound/master", master);
        player->config->SetLong("sound/bgm", bgm);
        player->config->SetLong("sound/voice", voice);
    }

    ref_ptr<LoggingMusic> music = ref_ptr<LoggingMusic>::New();
};

struct PageCase {
    const char* what;
    // Without a value the director gets a null previous page, which is not the same as a previous
    // page with number 0: from the first, an empty page logs "stop 2000", from the second nothing.
    std::optional<MusicValues> prev;
    MusicValues page;
    const char* screenEffect;
    std::int32_t fadeOut;
    // The whole log is compared, so an empty list means that the manager must not be asked at all.
    std::vector<std::string> log;
    const char* jobFade;  // the music job untouched: "0>0/0"
};

TEST_F(PageMusicTest, EachPageChangeAsksTheMusicManagerAndTheJobForWhatChanged) {
    // A new piece sets the job's level in one step, while the same piece at another volume leaves
    // the manager alone and fades the job from the old to the new volume. The screen effect scales
    // the times: "high" halves the 400 ms change to 200, and "none" quarters the fade-in and
    // fade-out to 250 and 500.
    const PageCase cases[] = {
        {"first page with a looping piece", std::nullopt, {12, -300, 0}, "normal", 2000,
         {"play music/bgm12.ogg loop=1 in=1000 out=2000 start=0 at=44100"}, "-300>-300/0"},
        {"the same piece at the same volume", MusicValues{12, -300, 0}, {12, -300, 0}, "normal", 2000, {}, "0>0/0"},
        {"the same piece at a new volume", MusicValues{12, -1000, 0}, {12, -500, 0}, "normal", 2000, {},
         "-1000>-500/400"},
        {"a new volume, fades halved", MusicValues{12, -1000, 0}, {12, -500, 0}, "high", 2000, {}, "-1000>-500/200"},
        {"a new piece replaces the playing one", MusicValues{12, 0, 0}, {14, -200, 0}, "normal", 2000,
         {"play music/bgm14.ogg loop=0 in=1000 out=2000 start=0 at=-1"}, "-200>-200/0"},
        {"the manager's loop point, the table's start", MusicValues{0, 0, 0}, {13, 0, 0}, "normal", 2000,
         {"play music/bgm13.ogg loop=1 in=1000 out=2000 start=2000 at=-1"}, "0>0/0"},
        {"the page's start position wins", MusicValues{0, 0, 0}, {13, 0, 500}, "normal", 2000,
         {"play music/bgm13.ogg loop=1 in=1000 out=2000 start=500 at=-1"}, "0>0/0"},
        {"fades quartered", std::nullopt, {12, 0, 0}, "none", 2000,
         {"play music/bgm12.ogg loop=1 in=250 out=500 start=0 at=44100"}, "0>0/0"},
        {"first page without music", std::nullopt, {0, 0, 0}, "normal", 2000, {"stop 2000"}, "0>0/0"},
        {"music ends", MusicValues{12, 0, 0}, {0, 0, 0}, "normal", 2000, {"stop 2000"}, "0>0/0"},
        {"music ends, fades quartered", MusicValues{12, 0, 0}, {0, 0, 0}, "none", 2000, {"stop 500"}, "0>0/0"},
        {"music ends, fades halved", MusicValues{12, 0, 0}, {0, 0, 0}, "high", 2000, {"stop 1000"}, "0>0/0"},
        {"still no music", MusicValues{0, 0, 0}, {0, 0, 0}, "normal", 2000, {}, "0>0/0"},
        {"a number without a table entry", MusicValues{12, 0, 0}, {99, 0, 0}, "normal", 2000, {"stop 2000"},
         "0>0/0"},
        {"a first page numbered -1", std::nullopt, {-1, 0, 0}, "normal", 2000, {"stop 2000"}, "0>0/0"},
        {"a negative fade-out is no fade", MusicValues{12, 0, 0}, {14, 0, 0}, "normal", -40,
         {"play music/bgm14.ogg loop=0 in=1000 out=0 start=0 at=-1"}, "0>0/0"},
        {"a negative fade-out stops at once", MusicValues{12, 0, 0}, {0, 0, 0}, "normal", -40, {"stop 0"},
         "0>0/0"},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.what);
        music->log.clear();
        // Puts the job back to "0>0/0", or a row that leaves it untouched would read the fade of
        // the row before.
        director->GetMusicJob()->StartFade(0, 0, 0);
        player->config->SetString("view/screen_effect", c.screenEffect);
        ref_ptr<IKCDBNode> page = Page(c.page, c.fadeOut);
        // Only the new page gets the row's fade-out; the previous one keeps the default 2000. The
        // rows with -40 therefore show that the time is read from the page being entered.
        ref_ptr<IKCDBNode> prev = c.prev ? Page(*c.prev) : ref_ptr<IKCDBNode>();
        EXPECT_EQ(director->UpdatePageMusic(page.Get(), prev.Get()), S_OK);
        EXPECT_EQ(music->log, c.log);
        EXPECT_EQ(JobFade(), c.jobFade);
    }
}

TEST_F(PageMusicTest, PlayMusicFailsForANumberWithoutTableEntryAndPlaysNothing) {
    EXPECT_EQ(director->PlayMusic(99, 0, 0, 100, 100), E_FAIL);
    EXPECT_TRUE(music->log.empty());
    // A lookup never adds an entry to the project's table.
    EXPECT_EQ(player->scenario->FindNode("music/99"), nullptr);
    // The last two arguments are fade-out and then fade-in, so 30 and 60 must arrive as in=60
    // out=30. They are passed on unscaled, and the volume applies at once.
    EXPECT_EQ(director->PlayMusic(12, -700, 0, 30, 60), S_OK);
    EXPECT_EQ(music->log, (std::vector<std::string>{"play music/bgm12.ogg loop=1 in=60 out=30 start=0 at=44100"}));
    EXPECT_EQ(JobFade(), "-700>-700/0");
}

struct MuteCase {
    std::int32_t mute, master, bgm, voice;
    std::int32_t mutedBgm, mutedVoice;
};

TEST_F(PageMusicTest, TheMuteFlagsFollowTheSoundConfiguration) {
    // The limit lies between -9 and -10: a master value of -10 mutes both kinds, while a bgm or
    // voice value of -10 mutes its own kind only. Of the mute values tried, 1 mutes and 2 does
    // not.
    const MuteCase cases[] = {
        {0, 0, 0, 0, 0, 0},      {1, 0, 0, 0, 1, 1},      {2, 0, 0, 0, 0, 0},    {0, -10, 0, 0, 1, 1},
        {0, -9, -9, -9, 0, 0},   {0, 0, -10, 0, 1, 0},    {0, 0, 0, -10, 0, 1},  {0, 0, -10, -10, 1, 1},
    };
    for (const MuteCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mute " << c.mute << " master " << c.master << " bgm " << c.bgm
                                        << " voice " << c.voice);
        Configure(c.mute, c.master, c.bgm, c.voice);
        EXPECT_EQ(director->UpdateMuteState(), S_OK);
        EXPECT_EQ(player->system->GetLong("sound/mute/bgm"), c.mutedBgm);
        EXPECT_EQ(player->system->GetLong("sound/mute/voice"), c.mutedVoice);
    }
}

TEST_F(PageMusicTest, WithoutAPlayerTheMuteStateIsLeftAlone) {
    director->Detach();
    // The result is 1 and not S_OK, so a caller can tell that no flags were written; the page
    // music still reports S_OK and PlayMusic fails.
    EXPECT_EQ(director->UpdateMuteState(), 1);
    EXPECT_EQ(director->UpdatePageMusic(player->page.Get(), nullptr), S_OK);
    EXPECT_EQ(director->PlayMusic(12, 0, 0, 0, 0), E_FAIL);
    EXPECT_TRUE(music->log.empty());
    EXPECT_EQ(player->system->FindNode("sound"), nullptr);
}

TEST_F(PageMusicTest, MusicShownWhileMutedStartsOnUnmuting) {
    director->UpdatePageMusic(Page({12, 0, 0}).Get(), nullptr);
    // A bgm value of -10 is enough to mute the music while the voice stays on.
    Configure(0, 0, -10, 0);
    director->UpdateMuteState();
    music->log.clear();

    // The page's music is remembered; what played stops at once.
    ref_ptr<IKCDBNode> page = Page({13, -400, 700});
    // The page change asks for no play while muted. The stop has time 0 although the page's
    // fade-out is 2000.
    director->UpdatePageMusic(page.Get(), Page({12, 0, 0}).Get());
    EXPECT_EQ(music->log, (std::vector<std::string>{"stop 0"}));
    EXPECT_EQ(player->system->GetLong("sound/pending/no"), 13);
    EXPECT_EQ(player->system->GetLong("sound/pending/volume"), -400);
    EXPECT_EQ(player->system->GetLong("sound/pending/from"), 700);

    // Still muted: the pending music stays.
    director->UpdateMuteState();
    EXPECT_NE(player->system->FindNode("sound/pending"), nullptr);

    music->log.clear();
    // On unmuting the remembered piece starts without a fade, from the page's position 700 and not
    // the table's 2000, and its volume goes straight to the job. The pending node is then removed,
    // which keeps the next update from starting it again.
    Configure(0, 0, 0, 0);
    EXPECT_EQ(director->UpdateMuteState(), S_OK);
    EXPECT_EQ(music->log, (std::vector<std::string>{"play music/bgm13.ogg loop=1 in=0 out=0 start=700 at=-1"}));
    EXPECT_EQ(JobFade(), "-400>-400/0");
    EXPECT_EQ(player->system->FindNode("sound/pending"), nullptr);

    // Unmuted already: a second update plays nothing again.
    music->log.clear();
    director->UpdateMuteState();
    EXPECT_TRUE(music->log.empty());
}

TEST_F(PageMusicTest, UnmutingWhileMusicStillPlaysLetsItPlayOn) {
    Configure(1, 0, 0, 0);
    director->UpdateMuteState();
    director->UpdatePageMusic(Page({12, 0, 0}).Get(), nullptr);
    // Set by hand after the page change, because a Stop during it would have cleared the flag.
    // Unmuting must then drop the pending piece 12 without playing it.
    music->playing = true;  // e.g. the title's music, still fading
    music->log.clear();
    Configure(0, 0, 0, 0);
    director->UpdateMuteState();
    EXPECT_TRUE(music->log.empty());
    EXPECT_EQ(player->system->FindNode("sound/pending"), nullptr);
}

TEST_F(PageMusicTest, AnUnknownPendingNumberStopsTheMusicOnUnmuting) {
    // Muted through the master value this time, which mutes the music just as the bgm value does.
    Configure(0, -10, 0, 0);
    director->UpdateMuteState();
    director->UpdatePageMusic(Page({77, 0, 0}).Get(), nullptr);
    music->log.clear();
    Configure(0, 0, 0, 0);
    director->UpdateMuteState();
    // Number 77 has no table entry, so the pending music cannot start; what plays is faded out
    // over 1000 ms, and the pending node goes all the same.
    EXPECT_EQ(music->log, (std::vector<std::string>{"stop 1000"}));
    EXPECT_EQ(player->system->FindNode("sound/pending"), nullptr);
}

}  // namespace

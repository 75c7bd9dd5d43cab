// The music manager over recording sounds: one current piece, the pieces
// it replaced fading behind it, two volumes mixed, the switch, and what it
// reports of the current piece.
#include <gtest/gtest.h>

#include <vector>

#include "device/sound/music_mng.h"
#include "tests/device/fake_sounds.h"
#include "tests/device/sound_test_support.h"

namespace {

using namespace sound_test;
using Calls = std::vector<std::string>;

class MusicMngTest : public ::testing::Test {
protected:
    void SetUp() override { music->SetDevice(device.Get()); }

    FakeStream& Sound(std::size_t i) { return *device->streams.at(i); }

    ref_ptr<FakeSoundDevice> device = ref_ptr<FakeSoundDevice>::New();
    ref_ptr<KLibMusicMng> music = ref_ptr<KLibMusicMng>::New();
};

TEST_F(MusicMngTest, StartsAPieceAndFadesTheOneItReplaces) {
    ASSERT_EQ(music->PlayFile("music/a", true, 300, 0, 4410, -1), S_OK);
    ASSERT_EQ(device->streams.size(), 1u);
    EXPECT_EQ(Sound(0).state.name, "music/a");
    EXPECT_EQ(Sound(0).state.calls, (Calls{"Open", "SetVolume(0)", "SetFadeIn(300)", "Seek(4410)", "Play(1)"}));
    EXPECT_TRUE(music->IsPlaying());

    ASSERT_EQ(music->PlayFile("music/b", false, 0, 2000, 0, -1), S_OK);
    EXPECT_EQ(Sound(0).state.calls.back(), "Stop");
    EXPECT_EQ(Sound(0).state.calls[Sound(0).state.calls.size() - 2], "SetFadeOut(2000)");
    EXPECT_EQ(music->EntryCountForTesting(), 2u);
    // The fading piece goes once it has ended.
    Sound(0).state.playing = false;
    music->Update();
    EXPECT_EQ(music->EntryCountForTesting(), 1u);
    EXPECT_EQ(Sound(0).RefCountForTesting(), 1);
}

TEST_F(MusicMngTest, ThePieceAlreadyPlayingGoesOnUntouched) {
    music->PlayFile("music/Theme", true, 0, 0, 0, -1);
    const Calls before = Sound(0).state.calls;
    EXPECT_EQ(music->PlayFile("MUSIC/theme", false, 500, 500, 100, 7), S_OK);
    EXPECT_EQ(device->streams.size(), 1u);
    EXPECT_EQ(Sound(0).state.calls, before);
    EXPECT_EQ(music->EntryCountForTesting(), 1u);

    // A stream given as a source is the same piece only as the same object.
    ref_ptr<IKStream> source = StreamOver({1, 2, 3, 4});
    ASSERT_EQ(music->PlayStream(source.Get(), true, 0, 0, 0, -1), S_OK);
    ASSERT_EQ(music->PlayStream(source.Get(), true, 0, 0, 0, -1), S_OK);
    EXPECT_EQ(device->streams.size(), 2u);
    ASSERT_EQ(music->PlayStream(StreamOver({1, 2, 3, 4}).Get(), true, 0, 0, 0, -1), S_OK);
    EXPECT_EQ(device->streams.size(), 3u);
}

TEST_F(MusicMngTest, AFourthRequestDropsTheOldestFadingPiece) {
    for (const char* name : {"music/1", "music/2", "music/3", "music/4"})
        music->PlayFile(name, true, 0, 1000, 0, -1);
    EXPECT_EQ(music->EntryCountForTesting(), 3u);
    // The first piece was let go while still fading; the others live on.
    EXPECT_EQ(Sound(0).RefCountForTesting(), 1);
    EXPECT_EQ(Sound(1).RefCountForTesting(), 2);
    EXPECT_EQ(Sound(3).RefCountForTesting(), 2);
}

TEST_F(MusicMngTest, LoopsToTheGivenStartOnlyWhenLooping) {
    struct Case {
        bool loop;
        std::int32_t loopStart;
        const char* call;
    };
    const Case cases[] = {
        {true, -1, "Play(1)"}, {false, -1, "Play(0)"}, {false, 500, "Play(0)"}, {true, 44100, "PlayEx(1,44100)"}};
    int piece = 0;
    for (const Case& c : cases) {
        music->PlayFile(("music/" + std::to_string(piece)).c_str(), c.loop, 0, 0, 0, c.loopStart);
        EXPECT_EQ(device->streams.back()->state.calls.back(), c.call) << piece;
        ++piece;
    }
}

TEST_F(MusicMngTest, VolumesMixAndReachOnlyTheCurrentPiece) {
    music->SetVolume(-5000);
    music->SetTrackVolume(-5000);
    music->PlayFile("music/a", true, 0, 0, 0, -1);
    EXPECT_EQ(Sound(0).state.volume, -7500);
    music->SetTrackVolume(0);
    EXPECT_EQ(Sound(0).state.volume, -5000);

    // Stopped, the fading piece keeps its volume; the next one gets the new mix.
    music->Stop(1000);
    EXPECT_FALSE(music->IsPlaying());
    music->SetVolume(-2000);
    EXPECT_EQ(music->GetVolume(), -2000);
    EXPECT_EQ(Sound(0).state.volume, -5000);
    music->PlayFile("music/b", true, 0, 0, 0, -1);
    EXPECT_EQ(Sound(1).state.volume, -2000);

    // A value already held changes nothing.
    Sound(1).state.calls.clear();
    music->SetVolume(-2000);
    EXPECT_TRUE(Sound(1).state.calls.empty());
}

TEST_F(MusicMngTest, SwitchedOnAgainWithinTheFadeThePieceRestarts) {
    music->PlayFile("music/a", true, 0, 0, 700, -1);
    ASSERT_EQ(music->Enable(false), S_OK);
    EXPECT_FALSE(music->IsEnabled());
    EXPECT_EQ(Sound(0).state.calls.back(), "Stop");
    EXPECT_EQ(Sound(0).state.calls[Sound(0).state.calls.size() - 2], "SetFadeOut(500)");
    // Still fading: on again starts the piece anew from its start.
    ASSERT_EQ(music->Enable(true), S_OK);
    ASSERT_EQ(device->streams.size(), 2u);
    EXPECT_EQ(Sound(1).state.calls, (Calls{"Open", "SetVolume(0)", "SetFadeIn(500)", "Seek(700)", "Play(1)"}));
    EXPECT_EQ(Sound(0).RefCountForTesting(), 1);

    // Off longer than the fade: the piece is gone and nothing restarts.
    music->Enable(false);
    Sound(1).state.playing = false;
    music->Update();
    music->Enable(true);
    EXPECT_EQ(device->streams.size(), 2u);
    EXPECT_FALSE(music->IsPlaying());

    // While off, a request stops the piece before it and starts nothing.
    music->PlayFile("music/c", true, 0, 0, 0, -1);
    music->Enable(false);
    EXPECT_EQ(music->PlayFile("music/d", true, 0, 0, 0, -1), S_OK);
    EXPECT_EQ(device->streams.size(), 3u);
    EXPECT_EQ(Sound(2).state.calls.back(), "Stop");
    EXPECT_FALSE(music->IsPlaying());
}

TEST_F(MusicMngTest, PlayByIdFollowsTheTableAndAnUnknownIdStops) {
    music->Register(1, "music/one");
    ASSERT_EQ(music->Play(1, true, 0, 0, 0, -1), S_OK);
    EXPECT_EQ(Sound(0).state.name, "music/one");
    music->Register(1, nullptr);
    EXPECT_EQ(music->Play(1, true, 0, 900, 0, -1), S_OK);
    EXPECT_EQ(device->streams.size(), 1u);
    EXPECT_EQ(Sound(0).state.calls.back(), "Stop");
    EXPECT_EQ(Sound(0).state.calls[Sound(0).state.calls.size() - 2], "SetFadeOut(900)");
    EXPECT_FALSE(music->IsPlaying());
}

TEST_F(MusicMngTest, APieceThatDoesNotOpenReportsAndGoes) {
    music->PlayFile("music/a", true, 0, 0, 0, -1);
    EXPECT_EQ(music->PlayFile("missing/b", true, 0, 0, 0, -1), E_FAIL);
    EXPECT_FALSE(music->IsPlaying());
    // Only the fading piece is left.
    EXPECT_EQ(music->EntryCountForTesting(), 1u);
    EXPECT_EQ(music->GetLength(), 5555u);
    // A source that is no sound: its failure, not a success.
    EXPECT_EQ(music->PlayStream(StreamOver({}).Get(), true, 0, 0, 0, -1), E_FAIL);

    // Without a device nothing plays and nothing is reported.
    ref_ptr<KLibMusicMng> unbound = ref_ptr<KLibMusicMng>::New();
    EXPECT_EQ(unbound->PlayFile("music/a", true, 0, 0, 0, -1), S_OK);
    EXPECT_FALSE(unbound->IsPlaying());
    EXPECT_EQ(unbound->EntryCountForTesting(), 0u);
    IKPcmDevice* none = nullptr;
    EXPECT_EQ(unbound->GetDevice(&none), E_FAIL);
}

TEST_F(MusicMngTest, ReportsTheCurrentPieceOnlyForTheFlagsAskedFor) {
    KLibPcmStatus status{};
    EXPECT_EQ(music->GetStatus(nullptr), S_FALSE);
    status.flags = 0x1F;
    status.position = 9;
    EXPECT_EQ(music->GetStatus(&status), S_OK);
    EXPECT_EQ(status.position, 9);
    EXPECT_EQ(music->GetPosition(), 0);
    EXPECT_EQ(music->GetLength(), 0u);

    music->PlayFile("music/a", true, 0, 0, 0, -1);
    EXPECT_EQ(music->GetPosition(), 1234);
    KLibPcmStatus some{};
    some.flags = KLibPcmStatus::kChannels | KLibPcmStatus::kPeak;
    some.current[0] = 5;
    some.average50[1] = 6;
    ASSERT_EQ(music->GetStatus(&some), S_OK);
    EXPECT_EQ(some.channels, 2);
    EXPECT_EQ(some.peak100[7], 33);
    EXPECT_EQ(some.current[0], 5);
    EXPECT_EQ(some.average50[1], 6);
    EXPECT_EQ(some.position, 0);
}

TEST_F(MusicMngTest, BindingResetsEverything) {
    music->Register(3, "music/three");
    music->SetVolume(-100);
    music->SetTrackVolume(-200);
    music->Enable(false);
    music->PlayFile("music/a", true, 0, 0, 0, -1);
    ref_ptr<FakeSoundDevice> other = ref_ptr<FakeSoundDevice>::New();
    ASSERT_EQ(music->SetDevice(other.Get()), S_OK);
    EXPECT_EQ(music->GetVolume(), 0);
    EXPECT_EQ(music->GetTrackVolume(), 0);
    EXPECT_TRUE(music->IsEnabled());
    EXPECT_EQ(music->EntryCountForTesting(), 0u);
    IKPcmDevice* bound = nullptr;
    ASSERT_EQ(music->GetDevice(&bound), S_OK);
    EXPECT_EQ(bound, other.Get());
    bound->Release();
    // The table went too: the id now stops the music.
    music->Play(3, true, 0, 0, 0, -1);
    EXPECT_TRUE(other->streams.empty());
}

}  // namespace

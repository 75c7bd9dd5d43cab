// The sample's first piece of music as the build packs it: "bgm01" found
// through the "_music" table's row and the virtual folder "music", played by
// the music manager with the row's loop start on the engine's own device
// (the manual output, mixed here), looping back to that frame at its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/stream_mng.h"
#include "device/sound.h"
#include "device/sound/pcm_decoder_ogg.h"
#include "kernel/root_job.h"
#include "platform/desktop/process.h"
#include "platform/sound/sound_output.h"
#include "tests/engine/sample_sound_test.h"

namespace {

constexpr std::uint32_t kFramesPerStep = 2205;

class SampleMusicTest : public SampleSoundTest {};

std::vector<std::int16_t> DecodeWhole(const char* path) {
    ref_ptr<IKPcmDecoder> decoder = ref_ptr<KLibPcmDecorderOgg>::New();
    return ReadAllSamples(*decoder, path);
}

TEST_F(SampleMusicTest, Bgm01LoopsBackToTheFrameItsRowGives) {
    ref_ptr<TestPlayer> player = InitializedPlayer();
    IKCDBNode* project = player->GetScenarioNode();
    ASSERT_NE(project, nullptr);
    const std::string name = std::string("music/") + project->GetString("music/1/filename");
    const std::int32_t loopStart = project->GetLong("music/1/looppos");
    EXPECT_EQ(name, "music/bgm01");
    EXPECT_EQ(loopStart, 44100);
    EXPECT_NE(project->GetLong("music/1/loop"), 0);

    // An Ogg piece of a few seconds, 44100 Hz stereo.
    const std::vector<std::int16_t> decoded = DecodeWhole("music/bgm01.ogg");
    const std::size_t frames = decoded.size() / 2;
    ASSERT_GE(frames, 3u * 44100);
    ASSERT_LE(frames, 8u * 44100);

    ref_ptr<IKPcmDevice> device;
    ASSERT_EQ(mng->CreateInstance(CLSID_KLibPcmDevice, device.GetOutAddress()), S_OK);
    ASSERT_EQ(device->Init(nullptr), S_OK);
    ref_ptr<IKMusicMng> music;
    ASSERT_EQ(mng->CreateInstance(CLSID_KLibMusicMng, music.GetOutAddress()), S_OK);
    music->SetDevice(device.Get());
    ASSERT_EQ(music->PlayFile(name.c_str(), true, 0, 0, 0, loopStart), S_OK);
    EXPECT_EQ(music->GetLength(), frames);

    // The private tree's steps between the output's periods, as the
    // window timer runs them.
    std::vector<std::int16_t> heard;
    device->GetJobRoot()->RunFrame();
    while (heard.size() < (frames + 2 * 44100) * 2) {
        const std::vector<std::int16_t> mixed = platform::MixManualSoundOutputForTesting(kFramesPerStep);
        heard.insert(heard.end(), mixed.begin(), mixed.end());
        device->GetJobRoot()->RunFrame();
        music->Update();
    }
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_GT(static_cast<std::uint32_t>(music->GetPosition()), frames * 1000 / 44100);

    // The piece whole, then from the loop start again.
    ASSERT_TRUE(std::equal(decoded.begin(), decoded.end(), heard.begin()));
    const std::size_t again = 2 * 44100;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < again * 2; ++i) {
        const int expected = decoded[static_cast<std::size_t>(loopStart) * 2 + i];
        if (std::abs(heard[frames * 2 + i] - expected) > 1) ++differing;
    }
    EXPECT_EQ(differing, 0u);
    music->Stop(0);
    music.Reset();
    device.Reset();
}

// The song of the song scene: about a minute of mono Ogg, played once, long
// enough for the scene's first four cues (the fourth at 56246 ms, faded in
// 600 ms later); its position follows what was mixed, so the scene's cues
// keep the song's time.
TEST_F(SampleMusicTest, Song01PlaysOnceLongEnoughForTheFirstFourCues) {
    ref_ptr<TestPlayer> player = InitializedPlayer();
    const std::vector<std::int16_t> decoded = DecodeWhole("music/song01.ogg");
    EXPECT_GE(decoded.size(), (56246u + 600u) * 44100u / 1000u);
    EXPECT_LE(decoded.size(), 70u * 44100u);

    ref_ptr<IKPcmDevice> device;
    ASSERT_EQ(mng->CreateInstance(CLSID_KLibPcmDevice, device.GetOutAddress()), S_OK);
    ASSERT_EQ(device->Init(nullptr), S_OK);
    ref_ptr<IKMusicMng> music;
    ASSERT_EQ(mng->CreateInstance(CLSID_KLibMusicMng, music.GetOutAddress()), S_OK);
    music->SetDevice(device.Get());
    ASSERT_EQ(music->PlayFile("music/song01", false, 0, 0, 0, 0), S_OK);
    device->GetJobRoot()->RunFrame();
    for (std::uint32_t mixed = 0; mixed < 13u * 44100u; mixed += kFramesPerStep) {
        platform::MixManualSoundOutputForTesting(kFramesPerStep);
        device->GetJobRoot()->RunFrame();
        music->Update();
    }
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_GE(music->GetPosition(), 12900);
    EXPECT_LE(music->GetPosition(), 13200);
    music->Stop(0);
    music.Reset();
    device.Reset();
}

}  // namespace

// The sample's sound effects as the build packs them: the chime and the
// ambience found through the virtual folder "se", as the effect line names
// them, decoded as PCM WAV; the chime starts and ends silent, the ambience
// runs into its own start without a click when it loops, and the engine's
// sound-effect manager plays both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "device/sound.h"
#include "device/sound/pcm_decoder.h"
#include "tests/engine/sample_sound_test.h"

namespace {

class SampleEffectSoundsTest : public SampleSoundTest {
protected:
    void SetUp() override {
        SampleSoundTest::SetUp();
        player = InitializedPlayer();
    }
    void TearDown() override {
        player.Reset();
        SampleSoundTest::TearDown();
    }

    ref_ptr<TestPlayer> player;
};

std::vector<std::int16_t> DecodeWhole(const std::string& path) {
    ref_ptr<IKPcmDecoder> decoder = ref_ptr<KLibPcmDecorder>::New();
    return ReadAllSamples(*decoder, path.c_str());
}

// The largest step between neighbouring samples.
int LargestStep(const std::vector<std::int16_t>& samples) {
    int largest = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    return largest;
}

TEST_F(SampleEffectSoundsTest, TheChimeIsShortAndStartsAndEndsSilent) {
    const std::vector<std::int16_t> chime = DecodeWhole("se/se_chime.wav");
    ASSERT_EQ(chime.size(), 44100u / 5);
    EXPECT_LE(std::abs(chime.front()), 1);
    EXPECT_LE(std::abs(chime.back()), 1);
    EXPECT_GT(LargestStep(chime), 100);  // not silence
}

TEST_F(SampleEffectSoundsTest, TheAmbienceLoopsWithoutASeam) {
    const std::vector<std::int16_t> ambience = DecodeWhole("se/se_ambience.wav");
    ASSERT_EQ(ambience.size(), 44100u);
    const int seam = std::abs(ambience.front() - ambience.back());
    EXPECT_LE(seam, LargestStep(ambience));
    EXPECT_GT(LargestStep(ambience), 10);
}

TEST_F(SampleEffectSoundsTest, TheSoundEffectManagerPlaysBoth) {
    ref_ptr<IKPcmDevice> device;
    ASSERT_EQ(mng->CreateInstance(CLSID_KLibPcmDevice, device.GetOutAddress()), S_OK);
    ASSERT_EQ(device->Init(nullptr), S_OK);
    ref_ptr<IKSeMng> effects;
    ASSERT_EQ(mng->CreateInstance(CLSID_KLibSeMng, effects.GetOutAddress()), S_OK);
    effects->SetDevice(device.Get());
    std::uint32_t chime = IKSeMng::kNoHandle;
    std::uint32_t ambience = IKSeMng::kNoHandle;
    EXPECT_EQ(effects->PlayFile("se/se_chime.wav", false, &chime), S_OK);
    EXPECT_EQ(effects->PlayFile("se/se_ambience.wav", true, &ambience), S_OK);
    EXPECT_NE(chime, IKSeMng::kNoHandle);
    EXPECT_NE(ambience, IKSeMng::kNoHandle);
    EXPECT_TRUE(effects->IsPlaying(ambience));
    std::uint32_t missing = IKSeMng::kNoHandle;
    EXPECT_LT(effects->PlayFile("se/not_there.wav", false, &missing), 0);
    effects->StopAll();
    effects.Reset();
    device.Reset();
}

}  // namespace

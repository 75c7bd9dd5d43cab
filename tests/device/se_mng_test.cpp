// The sound-effect manager over recording sounds, and once over the real
// device: voices and their takeover, the once-per-frame rule, streamed
// files under their own handles, volumes and pans by handle, the switch,
// and what binding and resetting keep.
#include <gtest/gtest.h>

#include <vector>

#include "device/sound/se_mng.h"
#include "tests/device/fake_sounds.h"
#include "tests/device/sound_fixture.h"
#include "tests/fixtures/wav_writer.h"

namespace {

using namespace sound_test;
using Calls = std::vector<std::string>;
// The handle that comes back when nothing was started, whether a repeat in the same frame was
// turned down or a file could not be opened.
constexpr std::uint32_t kNone = IKSeMng::kNoHandle;

// Each test gets a new manager already bound to a new recording device, so handles count from 0
// and device->mems[0] is the first voice registered.
class SeMngTest : public ::testing::Test {
protected:
    void SetUp() override { effects->SetDevice(device.Get()); }

    // Starts a registered effect once, without looping. A repeat within the frame also returns
    // S_OK, so the handle alone tells it apart. The initial 12345 is a value no test expects and
    // would expose a handle left unwritten.
    std::uint32_t Play(std::int32_t id) {
        std::uint32_t handle = 12345;
        EXPECT_EQ(effects->Play(id, false, &handle), S_OK);
        return handle;
    }

    ref_ptr<FakeSoundDevice> device = ref_ptr<FakeSoundDevice>::New();
    ref_ptr<KLibSeMng> effects = ref_ptr<KLibSeMng>::New();
};

TEST_F(SeMngTest, AnIdHasAtLeastOneVoiceAllCopiesOfTheFirst) {
    const std::pair<std::int32_t, std::size_t> counts[] = {{0, 1}, {-3, 1}, {1, 1}, {4, 4}};
    for (const auto& [asked, made] : counts) {
        // Drops the voices of the previous case from the device's list, so its size counts only
        // what this Register makes.
        device->mems.clear();
        effects->Register(7, "se/chime", asked);
        EXPECT_EQ(device->mems.size(), made) << asked;
        for (const ref_ptr<FakeMem>& voice : device->mems) EXPECT_EQ(voice->state.name, "se/chime");
    }
    // Registering again lets the earlier voices go.
    EXPECT_EQ(device->mems[0]->RefCountForTesting(), 2);
    // The list still holds the last case's four voices, each referenced twice: by the list and by
    // the manager. Replacing the registration leaves just the list's reference.
    effects->Register(7, "se/other", 1);
    EXPECT_EQ(device->mems[0]->RefCountForTesting(), 1);
}

TEST_F(SeMngTest, TheVoiceStartedFirstIsTakenOverOncePerFrameAtMost) {
    effects->Register(1, "se/chime", 2);
    FakeMem& first = *device->mems[0];
    FakeMem& second = *device->mems[1];
    const std::uint32_t a = Play(1);
    // The same effect starts at most once per frame.
    EXPECT_EQ(Play(1), kNone);
    // Opens a new frame; without it the next Play(1) would give kNone again.
    effects->Update();
    const std::uint32_t b = Play(1);
    effects->Update();
    // Neither voice is idle now, so the one started first is stopped and restarted. Handle 0 ends
    // with it, leaving handles 1 and 2.
    const std::uint32_t c = Play(1);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(c, 2u);
    EXPECT_EQ(first.state.calls, (Calls{"Play(0)", "Stop", "Play(0)"}));
    EXPECT_EQ(second.state.calls, (Calls{"Play(0)"}));
    EXPECT_FALSE(effects->IsPlaying(a));
    EXPECT_TRUE(effects->IsPlaying(b));
    EXPECT_TRUE(effects->IsPlaying(c));
    EXPECT_TRUE(effects->IsPlayingId(1));
    EXPECT_EQ(effects->HandleCountForTesting(), 2u);

    // A voice that ended is free again after the next Update.
    second.state.playing = false;
    EXPECT_FALSE(effects->IsPlaying(b));
    effects->Update();
    EXPECT_EQ(effects->HandleCountForTesting(), 1u);
    // Handle 1 is already forgotten, so stopping it must not reach the voice it once had, which a
    // later handle may be using.
    effects->Stop(b);
    EXPECT_EQ(second.state.calls, (Calls{"Play(0)"}));
    EXPECT_EQ(Play(1), 3u);
    EXPECT_EQ(second.state.calls, (Calls{"Play(0)", "Play(0)"}));

    EXPECT_EQ(effects->StopId(1), S_OK);
    EXPECT_FALSE(effects->IsPlayingId(1));
    EXPECT_EQ(effects->HandleCountForTesting(), 0u);
}

TEST_F(SeMngTest, LoopingAndFilesStreamUnderHandlesOfTheirOwn) {
    effects->Register(1, "se/rain", 1);
    std::uint32_t looping = 0;
    // A looping play leaves the registered memory voice alone and opens a stream under the
    // registered name; the 1 in Play(1) is the loop flag.
    ASSERT_EQ(effects->Play(1, true, &looping), S_OK);
    ASSERT_EQ(device->streams.size(), 1u);
    FakeStream& rain = *device->streams[0];
    EXPECT_EQ(rain.state.name, "se/rain");
    EXPECT_EQ(rain.state.calls.back(), "Play(1)");
    EXPECT_TRUE(device->mems[0]->state.calls.empty());
    // Looping sounds stay until stopped, playing or not.
    rain.state.playing = false;
    effects->Update();
    EXPECT_EQ(effects->HandleCountForTesting(), 1u);
    effects->Stop(looping);
    EXPECT_EQ(effects->HandleCountForTesting(), 0u);
    EXPECT_EQ(rain.RefCountForTesting(), 1);

    std::uint32_t once = 0;
    ASSERT_EQ(effects->PlayFile("se/door", false, &once), S_OK);
    EXPECT_EQ(once, 1u);
    device->streams.back()->state.playing = false;
    effects->Update();
    EXPECT_FALSE(effects->IsPlaying(once));
    EXPECT_EQ(effects->HandleCountForTesting(), 0u);

    // Starts as 0, a valid handle, so the check below proves that a failing call writes kNone.
    std::uint32_t failed = 0;
    EXPECT_EQ(effects->PlayFile("missing/door", false, &failed), E_FAIL);
    EXPECT_EQ(failed, kNone);
    EXPECT_EQ(effects->Play(99, false, &failed), E_FAIL);
    EXPECT_EQ(effects->StopId(99), E_FAIL);
    EXPECT_FALSE(effects->IsPlayingId(99));
}

TEST_F(SeMngTest, VolumesMixPerHandleAndPansReachTheSound) {
    effects->SetDefaultVolume(-5000);
    std::uint32_t handle = 0;
    effects->PlayFile("se/a", false, &handle);
    FakeStream& sound = *device->streams[0];
    EXPECT_EQ(sound.state.volume, -5000);
    // Volumes combine as fractions of full level: -5000 is a half, and a half of a half is a
    // quarter, which is -7500. With the handle's own volume back at 0, the overall half alone
    // gives -5000.
    effects->SetVolume(-5000);
    EXPECT_EQ(sound.state.volume, -7500);
    // Reads back the mixed volume, not the -5000 the handle was given.
    EXPECT_EQ(effects->GetHandleVolume(handle), -7500);
    effects->SetHandleVolume(handle, 0);
    EXPECT_EQ(sound.state.volume, -5000);
    EXPECT_EQ(effects->GetHandleVolume(999), 0);

    effects->SetHandlePan(handle, 3000);
    EXPECT_EQ(sound.state.pan, 3000);
    EXPECT_EQ(effects->GetHandlePan(handle), 3000);
    EXPECT_EQ(effects->GetHandlePan(999), 0);
}

TEST_F(SeMngTest, SwitchedOffSoundsTakeHandlesButNeverSound) {
    effects->Register(1, "se/a", 1);
    ASSERT_EQ(effects->Enable(false), S_OK);
    EXPECT_FALSE(effects->IsEnabled());
    std::uint32_t handle = kNone;
    ASSERT_EQ(effects->PlayFile("se/b", false, &handle), S_OK);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(Play(1), 1u);
    // The stream is opened but never played, so the next Update finds nothing sounding and drops
    // both handles.
    EXPECT_EQ(device->streams[0]->state.calls, Calls{"Open"});
    EXPECT_TRUE(device->mems[0]->state.calls.empty());
    effects->Update();
    EXPECT_EQ(effects->HandleCountForTesting(), 0u);
}

TEST_F(SeMngTest, StopAllEndsEveryHandleAndResetOnlyForgetsThem) {
    effects->Register(1, "se/a", 2);
    effects->PlayFile("se/b", false, nullptr);
    Play(1);
    effects->Update();
    Play(1);
    ASSERT_EQ(effects->HandleCountForTesting(), 3u);
    ASSERT_EQ(effects->StopAll(), S_OK);
    EXPECT_EQ(effects->HandleCountForTesting(), 0u);
    EXPECT_EQ(device->streams[0]->state.calls.back(), "Stop");
    EXPECT_EQ(device->mems[1]->state.calls.back(), "Stop");

    // The effect already started in this frame, so a new one is needed before it can play again.
    effects->Update();
    Play(1);
    effects->SetVolume(-300);
    ASSERT_EQ(effects->Reset(), S_OK);
    EXPECT_EQ(effects->HandleCountForTesting(), 0u);
    EXPECT_EQ(effects->GetVolume(), 0);
    IKPcmDevice* none = nullptr;
    EXPECT_EQ(effects->GetDevice(&none), E_FAIL);
    // Not stopped; the registered sound stays and plays on, from handle 0.
    EXPECT_TRUE(device->mems[0]->state.playing);
    effects->Update();
    // The first voice is still sounding, so the idle second one is used. No device is bound any
    // more, but the voices made at Register are enough.
    EXPECT_EQ(Play(1), 0u);
    EXPECT_TRUE(device->mems[1]->state.playing);
}

TEST_F(SeMngTest, AnIdRegisteredWithoutADevicePlaysSilently) {
    ref_ptr<KLibSeMng> unbound = ref_ptr<KLibSeMng>::New();
    unbound->Register(1, "se/a", 2);
    std::uint32_t handle = kNone;
    ASSERT_EQ(unbound->Play(1, false, &handle), S_OK);
    EXPECT_EQ(handle, 0u);
    EXPECT_FALSE(unbound->IsPlaying(handle));
    unbound->Update();
    EXPECT_EQ(unbound->HandleCountForTesting(), 0u);
    // Unlike a registered id, a file needs its stream made at the moment of the call, so a missing
    // device is an error here.
    EXPECT_EQ(unbound->PlayFile("se/a", false, &handle), E_FAIL);

    // A device that refuses to make voices leaves the id registered but silent, just as having no
    // device does.
    device->failCreation = true;
    effects->Register(2, "se/a", 3);
    EXPECT_EQ(Play(2), 0u);
    EXPECT_FALSE(effects->IsPlayingId(2));
}

// On the real device: effect voices are duplicates, and muting reaches them.
class SeMngOnDeviceTest : public SoundFixture {};

TEST_F(SeMngOnDeviceTest, MutingSilencesEveryVoiceSounding) {
    WriteFile("se/hum.wav", wav_fixture::PcmFile(wav_fixture::Sine(44100, 2, 100.0, 8000.0), 2));
    ref_ptr<KLibSeMng> effects = ref_ptr<KLibSeMng>::New();
    effects->SetDevice(device.Get());
    effects->Register(1, "se/hum", 2);
    ASSERT_EQ(device->buffers.size(), 2u);
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    effects->Play(1, false, &first);
    effects->Update();
    effects->Play(1, false, &second);
    // Both voices must be sounding and audible before the mute, or the silence after it would
    // prove nothing.
    ASSERT_TRUE(effects->IsPlaying(first) && effects->IsPlaying(second));
    const std::vector<std::int16_t> loud = Mix(1000);
    EXPECT_NE(loud, std::vector<std::int16_t>(loud.size(), 0));

    device->SetMasterVolume(-10000);
    const std::vector<std::int16_t> muted = Mix(1000);
    EXPECT_EQ(muted, std::vector<std::int16_t>(muted.size(), 0));
    // The silence comes from the volume alone: neither voice was stopped.
    EXPECT_TRUE(effects->IsPlaying(first) && effects->IsPlaying(second));
}

}  // namespace

// The application with the engine's own sound device and managers: created
// from the built-in classes, bound to the main window, published; the
// device's window timer runs the private job tree inside the frame wait, so
// sounds play in real time under SDL's dummy audio driver; without an audio
// output every sound is a silent one.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>

#include "data/stream_mng.h"
#include "device/direct_sound.h"
#include "device/sound/music_mng.h"
#include "device/sound/pcm_device.h"
#include "device/sound/se_mng.h"
#include "kernel/app.h"
#include "kernel/if_singleton.h"
#include "kernel/job.h"
#include "kernel/root_job.h"
#include "platform/system/clock.h"
#include "platform/sound/sound_output.h"
#include "tests/engine/scripted_app.h"
#include "tests/fixtures/ogg_writer.h"
#include "tests/fixtures/temp_home.h"
#include "tests/fixtures/wav_writer.h"
#include "tests/kernel/app_test_support.h"

namespace {

using namespace app_test;

using TestApp = ScriptedApp;

class CountingJob final : public KLibJob {
public:
    void Exec() override { ++runs; }
    int runs = 0;
};

class SoundDeviceAppTest : public AppFixture {
protected:
    void TearDown() override {
        AppFixture::TearDown();
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Sdl);
    }

    ref_ptr<TestApp> MakeApp() {
        AppDescription description;
        description.title = "Title";
        description.className = "Class";
        ref_ptr<TestApp> app = ref_ptr<TestApp>::New();
        app->SetAppInfo(&description, nullptr);
        return app;
    }
};

TEST_F(SoundDeviceAppTest, TheRealDeviceIsMadePublishedAndFedByItsWindowTimer) {
    Start({}, {Fake::PcmDevice});
    ref_ptr<TestApp> app = MakeApp();
    bool published = false;
    HRESULT bufferResult = E_FAIL;
    DWORD cursor = 0;
    int treeRuns = 0;
    app->main = [&](TestApp& self) {
        ref_ptr<IKPcmDevice> device = Published<IKPcmDevice>(IID_IKPcmDevice);
        published = device.IsValid();
        if (!published || !device->GetJobRoot()) return;
        ref_ptr<CountingJob> job = ref_ptr<CountingJob>::New();
        device->GetJobRoot()->AddChild(job.Get(), 0);

        // SDL's default output (its dummy driver here) plays a buffer in
        // real time.
        platform::WAVEFORMATEX format{platform::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        platform::DSBUFFERDESC description{20, platform::DSBCAPS_CTRLVOLUME, 44100 * 4, 0, &format};
        IDirectSoundBuffer* buffer = nullptr;
        bufferResult = device->CreateSoundBuffer(&description, &buffer);
        if (FAILED(bufferResult)) return;
        buffer->Play(platform::DSBPLAY_LOOPING);
        // Frames until the timer has fed the tree a few times and the cursor
        // moved (each frame waits about 10 ms; give up after some 5 s).
        for (int frame = 0; frame < 500 && (job->runs < 3 || cursor == 0); ++frame) {
            self.DoFrame();
            buffer->GetCurrentPosition(&cursor, nullptr);
        }
        treeRuns = job->runs;
        buffer->Release();
        job->Detach();
    };
    ASSERT_EQ(app->Run(), S_OK);
    EXPECT_TRUE(published);
    EXPECT_EQ(bufferResult, S_OK);
    EXPECT_GE(treeRuns, 3);
    EXPECT_GT(cursor, 0u);
    EXPECT_EQ(std::count(world.registry.begin(), world.registry.end(), "create:PcmDevice"), 1);
    EXPECT_EQ(std::count(world.registry.begin(), world.registry.end(), "withdraw:pcm"), 1);
}

TEST_F(SoundDeviceAppTest, WithoutAnAudioOutputEverySoundIsSilent) {
    platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Unavailable);
    Start({}, {Fake::PcmDevice});
    ref_ptr<TestApp> app = MakeApp();
    bool silent = false;
    bool treeless = false;
    app->main = [&](TestApp& self) {
        ref_ptr<IKPcmDevice> device = Published<IKPcmDevice>(IID_IKPcmDevice);
        if (!device.IsValid()) return;
        treeless = device->GetJobRoot() == nullptr;
        IKPcmMem* sound = nullptr;
        if (SUCCEEDED(device->CreatePcmMem(&sound)) && sound) {
            silent = sound->GetVolume() == -10000 && !sound->IsPlaying() && sound->Play(false) == S_OK;
            sound->Release();
        }
        self.DoFrame();
    };
    ASSERT_EQ(app->Run(), S_OK);
    EXPECT_TRUE(silent);
    EXPECT_TRUE(treeless);
    // The music and effect managers are bound when they exist.
    EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "music.SetDevice(1)"), 1);
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(SoundDeviceAppTest, EffectsAndMusicPlayInRealTimeThroughTheManagers) {
    using namespace wav_fixture;
    TempHome files;
    const std::filesystem::path root = files.Root();
    // A 300 ms effect; half a second of music that loops from its middle; a
    // second piece in Ogg Vorbis.
    WriteFile(root / "se/short.wav", PcmFile(Sine(13230, 2, 100.0, 4000.0), 2));
    WriteFile(root / "music/cue.wav", Riff({Fmt(PcmFormat(2, 16)), Data(Pcm16Bytes(Sine(22050, 2, 200.0, 4000.0))),
                                            Cue({{1, 11025}}), Labels({{1, "loop"}})}));
    WriteFile(root / "music/tune.ogg", ogg_fixture::EncodeVorbis(Sine(44100, 2, 150.0, 4000.0), 2, 44100));

    Start({}, {Fake::PcmDevice, Fake::MusicMng, Fake::SeMng});
    // Fades and playing times follow the real clock here.
    platform::SetTickSourceForTesting(nullptr);
    ref_ptr<TestApp> app = MakeApp();
    bool effectGone = false;
    bool musicLooped = false;
    std::int32_t looped = 0;
    bool firstFadedOut = false;
    bool secondPlaying = false;
    app->main = [&](TestApp& self) {
        IKStreamMng* streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
        ref_ptr<IKSeMng> effects = Published<IKSeMng>(IID_IKSeMng);
        ref_ptr<IKMusicMng> music = Published<IKMusicMng>(IID_IKMusicMng);
        if (!streams || !effects.IsValid() || !music.IsValid()) return;
        streams->Mount("se", (root / "se").c_str());
        streams->Mount("music", (root / "music").c_str());
        auto* effectTable = static_cast<KLibSeMng*>(effects.Get());
        auto* pieces = static_cast<KLibMusicMng*>(music.Get());

        std::uint32_t handle = IKSeMng::kNoHandle;
        if (FAILED(effects->PlayFile("se/short", false, &handle)) ||
            FAILED(music->PlayFile("music/cue", true, 0, 0, 0, -1)))
            return;
        // Frames of about 10 ms; the bounds are generous (some 10 s each).
        for (int frame = 0; frame < 1000 && !(effectGone && musicLooped); ++frame) {
            self.DoFrame();
            effectGone = effectTable->HandleCountForTesting() == 0;
            looped = music->GetPosition();
            musicLooped = music->IsPlaying() && looped > 500 + 200;
        }
        if (FAILED(music->PlayFile("music/tune", true, 300, 300, 0, -1))) return;
        for (int frame = 0; frame < 1000 && !firstFadedOut; ++frame) {
            self.DoFrame();
            firstFadedOut = pieces->EntryCountForTesting() == 1;
        }
        secondPlaying = music->IsPlaying() && music->GetPosition() > 0;
        music->Stop(0);
    };
    ASSERT_EQ(app->Run(), S_OK);
    EXPECT_TRUE(effectGone);
    EXPECT_TRUE(musicLooped) << looped;
    EXPECT_TRUE(firstFadedOut);
    EXPECT_TRUE(secondPlaying);
    EXPECT_EQ(std::count(world.registry.begin(), world.registry.end(), "create:MusicMng"), 1);
    EXPECT_EQ(std::count(world.registry.begin(), world.registry.end(), "publish:se"), 1);
}

}  // namespace

// The application with the engine's own sound device: created from the
// built-in classes, bound to the main window, published; its window timer
// runs the private job tree inside the frame wait; without an audio output
// every sound is a silent one.
#include <gtest/gtest.h>

#include <algorithm>

#include "device/direct_sound.h"
#include "device/sound/pcm_device.h"
#include "kernel/app.h"
#include "kernel/job.h"
#include "kernel/root_job.h"
#include "platform/clock.h"
#include "platform/sound_output.h"
#include "tests/kernel/app_test_support.h"

namespace {

using namespace app_test;

class TestApp final : public KLibApp {
public:
    void Main() override {
        if (main) main(*this);
    }
    std::function<void(TestApp&)> main;
};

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

}  // namespace

// The sound device: without an output it hands out silent sounds; with one
// it makes buffers that mix, keeps a master volume over the sounds listed on
// it, runs its private job tree on the window's timer messages and takes
// everything down again at Shutdown.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "device/sound/null_pcm.h"
#include "device/sound/pcm_device.h"
#include "kernel/job.h"
#include "kernel/root_job.h"
#include "platform/system/frame_timing.h"
#include "platform/window/message_queue.h"
#include "platform/sound/sound_output.h"
#include "tests/device/sound_test_support.h"
#include "tests/fixtures/wav_writer.h"

namespace {

using namespace sound_test;

// A sound that lists itself on the device, as the device's own sounds do,
// records what the device asks of it and puts its volume, combined with the
// master volume, on a buffer of its own.
class ListedSound final : public KLibNullPcmMem {
public:
    explicit ListedSound(KLibPcmDevice* device) {
        m_device.ResetCom(device);
        m_device->AddSound(this);
        platform::WAVEFORMATEX format{platform::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        platform::DSBUFFERDESC description{20, platform::DSBCAPS_CTRLVOLUME, 4096, 0, &format};
        IDirectSoundBuffer* buffer = nullptr;
        if (SUCCEEDED(m_device->CreateSoundBuffer(&description, &buffer))) m_buffer = Adopt(buffer);
    }
    ~ListedSound() override { m_device->RemoveSound(this); }

    HRESULT SetVolume(std::int32_t volume) override {
        volumesSet.push_back(volume);
        m_volume = volume;
        if (m_buffer.IsValid()) m_buffer->SetVolume(KLibCombineVolume(volume, m_device->GetMasterVolume()));
        return S_OK;
    }
    std::int32_t GetVolume() override { return m_volume; }
    HRESULT Stop() override {
        ++stops;
        return S_OK;
    }
    LONG BufferVolume() {
        LONG volume = 1;
        m_buffer->GetVolume(&volume);
        return volume;
    }
    IDirectSoundBuffer* Buffer() { return m_buffer.Get(); }

    std::vector<std::int32_t> volumesSet;
    int stops = 0;

private:
    ref_ptr<KLibPcmDevice> m_device;
    ref_ptr<IDirectSoundBuffer> m_buffer;
    std::int32_t m_volume = 0;
};

// Counts the frames of the private tree it ran in.
class CountingJob final : public KLibJob {
public:
    void Exec() override { ++runs; }
    int runs = 0;
};

class PcmDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetMessageQueueForTesting();
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Manual);
        window = ref_ptr<HookWindow>::New();
        device = ref_ptr<KLibPcmDevice>::New();
    }
    void TearDown() override {
        device.Reset();
        window.Reset();
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Sdl);
        platform::ResetMessageQueueForTesting();
    }

    // A WM_TIMER of the window as the pump hands it over.
    void DeliverTimer(std::uintptr_t id) {
        platform::DispatchMessage({window->GetHandle(), platform::WM_TIMER, id, 0, 0, 0});
    }

    ref_ptr<HookWindow> window;
    ref_ptr<KLibPcmDevice> device;
};

// When the device's timer is next due, in ms from now (-1: none).
std::int64_t TimerDueInMs() {
    const std::optional<std::int64_t> due = platform::NextTimerDueNs(0);
    return due ? (*due - platform::MonotonicNanoseconds()) / 1000000 : -1;
}

TEST_F(PcmDeviceTest, WithoutAnOutputEverySoundIsSilent) {
    platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Unavailable);
    EXPECT_EQ(device->Init(window.Get()), E_FAIL);
    EXPECT_EQ(device->GetJobRoot(), nullptr);
    EXPECT_EQ(window->HookCount(), 0u);
    EXPECT_FALSE(platform::KillTimer(window->GetHandle(), 0));

    IKPcmMem* created = nullptr;
    ASSERT_EQ(device->CreatePcmMem(&created), S_OK);
    ref_ptr<IKPcmMem> mem = Adopt(created);
    ASSERT_TRUE(mem.IsValid());
    EXPECT_EQ(mem->GetVolume(), -10000);
    EXPECT_FALSE(mem->IsPlaying());
    EXPECT_EQ(mem->Play(true), S_OK);
    EXPECT_EQ(mem->Open("anything", nullptr), S_OK);
    IKPcmMem* duplicated = nullptr;
    ASSERT_EQ(mem->Duplicate(&duplicated), S_OK);
    ref_ptr<IKPcmMem> copy = Adopt(duplicated);
    ASSERT_TRUE(copy.IsValid());
    EXPECT_NE(copy.Get(), mem.Get());
    EXPECT_EQ(copy->GetVolume(), -10000);

    IKPcmStream* createdStream = nullptr;
    ASSERT_EQ(device->CreatePcmStream(&createdStream), S_OK);
    ref_ptr<IKPcmStream> stream = Adopt(createdStream);
    ASSERT_TRUE(stream.IsValid());
    EXPECT_EQ(stream->GetVolume(), 0);
    EXPECT_EQ(stream->GetLength(), 0u);
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_EQ(stream->PlayEx(true, -1), S_OK);

    platform::DSBUFFERDESC description{20, 0, 4096, 0, nullptr};
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&description, &buffer), E_FAIL);
    EXPECT_EQ(device->SetPrimaryFormat(16, 44100, 2), S_OK);
}

TEST_F(PcmDeviceTest, ReadyItMakesBuffersThatMixAndWaitsForTheSounds) {
    ASSERT_EQ(device->Init(window.Get()), S_OK);
    EXPECT_TRUE(device->HasOutput());
    EXPECT_NE(device->GetJobRoot(), nullptr);
    EXPECT_EQ(window->HookCount(), 1u);

    // Real sounds, not silent ones: unopened, they refuse to play.
    IKPcmMem* createdMem = nullptr;
    ASSERT_EQ(device->CreatePcmMem(&createdMem), S_OK);
    ref_ptr<IKPcmMem> mem = Adopt(createdMem);
    EXPECT_EQ(mem->GetVolume(), 0);
    EXPECT_EQ(mem->Play(false), E_FAIL);
    IKPcmStream* createdStream = nullptr;
    ASSERT_EQ(device->CreatePcmStream(&createdStream), S_OK);
    EXPECT_EQ(Adopt(createdStream)->PlayEx(false, -1), E_FAIL);

    platform::WAVEFORMATEX format{platform::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    platform::DSBUFFERDESC description{20, platform::DSBCAPS_STATIC | platform::DSBCAPS_CTRLVOLUME, 400, 0, &format};
    IDirectSoundBuffer* created = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&description, &created), S_OK);
    ref_ptr<IDirectSoundBuffer> buffer = Adopt(created);
    // Software mixing, never static.
    EXPECT_EQ(description.dwFlags, platform::DSBCAPS_LOCSOFTWARE | platform::DSBCAPS_CTRLVOLUME);

    const std::vector<std::int16_t> ramp = wav_fixture::Ramp(100, 2);
    void* first = nullptr;
    DWORD firstBytes = 0;
    ASSERT_EQ(buffer->Lock(0, 400, &first, &firstBytes, nullptr, nullptr, 0), S_OK);
    std::memcpy(first, ramp.data(), firstBytes);
    ASSERT_EQ(buffer->Unlock(first, firstBytes, nullptr, 0), S_OK);
    ASSERT_EQ(buffer->Play(platform::DSBPLAY_LOOPING), S_OK);
    EXPECT_EQ(platform::MixManualSoundOutputForTesting(100), ramp);
}

TEST_F(PcmDeviceTest, TheMasterVolumeReachesEveryListedSoundOnce) {
    ASSERT_EQ(device->Init(window.Get()), S_OK);
    ref_ptr<ListedSound> sound = ref_ptr<ListedSound>::New(device.Get());
    sound->SetVolume(-5000);
    sound->volumesSet.clear();

    EXPECT_EQ(device->SetMasterVolume(-5000), S_OK);
    EXPECT_EQ(device->GetMasterVolume(), -5000);
    EXPECT_EQ(sound->volumesSet, std::vector<std::int32_t>{-5000});
    EXPECT_EQ(sound->BufferVolume(), -7500);
    // The same value again changes nothing.
    device->SetMasterVolume(-5000);
    EXPECT_EQ(sound->volumesSet.size(), 1u);

    device->SetMasterVolume(-10000);
    EXPECT_EQ(sound->BufferVolume(), -10000);
    device->SetMasterVolume(0);
    EXPECT_EQ(sound->BufferVolume(), -5000);

    // A sound that is gone is no longer reached.
    sound.Reset();
    EXPECT_EQ(device->SetMasterVolume(-100), S_OK);
}

TEST_F(PcmDeviceTest, EveryTimerMessageOfTheWindowRunsThePrivateTreeAndGoesOn) {
    ASSERT_EQ(device->Init(window.Get()), S_OK);
    ref_ptr<CountingJob> job = ref_ptr<CountingJob>::New();
    device->GetJobRoot()->AddChild(job.Get(), 0);
    DeliverTimer(0);
    const int afterFirst = job->runs;
    // Another service's timer without a procedure counts as well.
    DeliverTimer(7);
    EXPECT_EQ(job->runs, afterFirst + 1);
    EXPECT_GE(afterFirst, 0);
    // The device never handles them: both reached the end of the hooks.
    ASSERT_EQ(window->passed.size(), 2u);
    EXPECT_EQ(window->passed[1], std::make_pair(platform::WM_TIMER, std::uintptr_t{7}));
    // Other messages run nothing.
    platform::SendMessage(window->GetHandle(), platform::WM_MOVE, 0, 0);
    EXPECT_EQ(job->runs, afterFirst + 1);
}

// A frame near the next service serves the streams itself; every frame puts
// the timer off past the next one (never sooner than the timer's own
// interval), so the timer wakes the program only when no frames come. Without
// the device's timer frames do nothing. Real time: the service is counted on
// the timers' clock.
TEST_F(PcmDeviceTest, AFrameNearTheNextServiceServesTheStreamsAndEveryFramePutsTheTimerOff) {
    ASSERT_EQ(device->Init(window.Get()), S_OK);
    ref_ptr<CountingJob> job = ref_ptr<CountingJob>::New();
    device->GetJobRoot()->AddChild(job.Get(), 0);
    DeliverTimer(0);
    const int served = job->runs;
    constexpr std::uint32_t kLate = KLibPcmDevice::kRideLateMs;
    constexpr std::uint32_t kInterval = KLibPcmDevice::kTimerIntervalMs;
    const auto frameThenExpect = [&](std::uint32_t nextFrameWithinMs, int services, std::int64_t putOffMs) {
        device->ServeWithFrame(nextFrameWithinMs);
        EXPECT_EQ(job->runs, served + services) << nextFrameWithinMs;
        EXPECT_LE(TimerDueInMs(), putOffMs) << nextFrameWithinMs;
        EXPECT_GE(TimerDueInMs(), putOffMs - 5) << nextFrameWithinMs;
    };
    // Right after the timer's service, then once the interval has passed,
    // then right after that frame's own service; frames that may come
    // further apart than the interval put it off further.
    frameThenExpect(105, 0, 105 + kLate);
    platform::Sleep(kInterval);
    frameThenExpect(20, 1, kInterval + kLate);
    frameThenExpect(kInterval + 5, 1, kInterval + 5 + kLate);

    device->Shutdown();
    device->ServeWithFrame(105);
    EXPECT_EQ(TimerDueInMs(), -1);
}

TEST_F(PcmDeviceTest, ItsOwnTimerComesEveryFiftyMilliseconds) {
    ASSERT_EQ(device->Init(window.Get()), S_OK);
    platform::Message message;
    bool timer = false;
    // Real time: the window timer is due once 50 ms have passed.
    for (int i = 0; i < 300 && !timer; ++i) {
        platform::Sleep(5);
        timer = platform::PeekMessage(message, window->GetHandle(), true) && message.message == platform::WM_TIMER;
    }
    ASSERT_TRUE(timer);
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_EQ(message.lParam, 0);
}

TEST_F(PcmDeviceTest, ShutdownTakesEverythingDownAndCanRunAgain) {
    ASSERT_EQ(device->Init(window.Get()), S_OK);
    ref_ptr<ListedSound> sound = ref_ptr<ListedSound>::New(device.Get());
    ASSERT_FALSE(platform::MixManualSoundOutputForTesting(1).empty());

    EXPECT_EQ(device->Shutdown(), S_OK);
    EXPECT_EQ(sound->stops, 1);
    EXPECT_EQ(device->GetJobRoot(), nullptr);
    EXPECT_FALSE(platform::KillTimer(window->GetHandle(), 0));
    EXPECT_EQ(window->HookCount(), 0u);
    EXPECT_FALSE(device->HasOutput());
    EXPECT_TRUE(platform::MixManualSoundOutputForTesting(1).empty());
    // A buffer a sound still holds stays safe to use.
    DWORD status = 1;
    EXPECT_EQ(sound->Buffer()->GetStatus(&status), S_OK);

    // New sounds are silent ones now; Shutdown again (and from the
    // destructor) is harmless.
    IKPcmMem* created = nullptr;
    ASSERT_EQ(device->CreatePcmMem(&created), S_OK);
    EXPECT_EQ(Adopt(created)->GetVolume(), -10000);
    EXPECT_EQ(device->Shutdown(), S_OK);
    EXPECT_EQ(sound->stops, 2);
    sound.Reset();
    device.Reset();
}

TEST_F(PcmDeviceTest, WithoutANativeWindowThereIsNoHookNorTimerButATree) {
    ASSERT_EQ(device->Init(nullptr), S_OK);
    EXPECT_NE(device->GetJobRoot(), nullptr);
    EXPECT_TRUE(device->HasOutput());
    EXPECT_EQ(device->Shutdown(), S_OK);
}

}  // namespace

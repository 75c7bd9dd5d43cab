// The sounds' test bench: a real sound device on the manual output (mixed
// only when a test asks), its private tree stepped by WM_TIMER messages from
// a test window, an injected millisecond clock, and a temporary folder
// mounted in the virtual file system for generated sound files.
//
// The device is a probing one: every buffer it makes is wrapped so a test
// can read what the sounds set on it and make its Lock or Unlock fail, as a
// refusing mixer would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/stream_mng.h"
#include "device/sound/pcm_device.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "platform/system/clock.h"
#include "platform/system/frame_timing.h"
#include "platform/message_boxes/message_box.h"
#include "platform/window/message_queue.h"
#include "platform/sound/sound_output.h"
#include "tests/device/sound_test_support.h"
#include "tests/fixtures/temp_home.h"

namespace sound_test {

class ProbingDevice;

// A buffer of the output as the sounds see it, with what they did to it.
class ProbeBuffer final : public KLibCounted<IDirectSoundBuffer> {
public:
    ProbeBuffer(ProbingDevice* device, IDirectSoundBuffer* inner, DWORD flags);
    ~ProbeBuffer() override;

    HRESULT GetCaps(platform::DSBCAPS* caps) override { return m_inner->GetCaps(caps); }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override { return m_inner->GetCurrentPosition(play, write); }
    HRESULT GetFormat(platform::WAVEFORMATEX* format, DWORD allocated, DWORD* written) override {
        return m_inner->GetFormat(format, allocated, written);
    }
    HRESULT GetVolume(LONG* volume) override { return m_inner->GetVolume(volume); }
    HRESULT GetPan(LONG* pan) override { return m_inner->GetPan(pan); }
    HRESULT GetFrequency(DWORD* frequency) override { return m_inner->GetFrequency(frequency); }
    HRESULT GetStatus(DWORD* status) override { return m_inner->GetStatus(status); }
    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes,
                 DWORD flags) override;
    HRESULT Play(DWORD flags) override { return m_inner->Play(flags); }
    HRESULT SetCurrentPosition(DWORD offset) override { return m_inner->SetCurrentPosition(offset); }
    HRESULT SetFormat(const platform::WAVEFORMATEX* format) override { return m_inner->SetFormat(format); }
    HRESULT SetVolume(LONG volume) override {
        volumes.push_back(volume);
        return m_inner->SetVolume(volume);
    }
    HRESULT SetPan(LONG pan) override { return m_inner->SetPan(pan); }
    HRESULT SetFrequency(DWORD frequency) override { return m_inner->SetFrequency(frequency); }
    HRESULT Stop() override { return m_inner->Stop(); }
    HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) override;

    // The volume the sound last asked for (1 when none was asked).
    LONG LastVolume() const { return volumes.empty() ? 1 : volumes.back(); }
    LONG Pan() {
        LONG pan = 1;
        m_inner->GetPan(&pan);
        return pan;
    }
    bool IsPlaying() {
        DWORD status = 0;
        m_inner->GetStatus(&status);
        return (status & platform::DSBSTATUS_PLAYING) != 0;
    }
    DWORD PlayCursor() {
        DWORD cursor = 0;
        m_inner->GetCurrentPosition(&cursor, nullptr);
        return cursor;
    }

    const DWORD flags;
    std::vector<LONG> volumes;

private:
    ProbingDevice* m_device;
    ref_ptr<IDirectSoundBuffer> m_inner;
};

class ProbingDevice final : public KLibPcmDevice {
public:
    HRESULT CreateSoundBuffer(platform::DSBUFFERDESC* description, IDirectSoundBuffer** out) override {
        if (failCreate && description && !(description->dwFlags & platform::DSBCAPS_PRIMARYBUFFER))
            return platform::DSERR_INVALIDCALL;
        const HRESULT result = KLibPcmDevice::CreateSoundBuffer(description, out);
        if (FAILED(result) || !out || !*out || (description->dwFlags & platform::DSBCAPS_PRIMARYBUFFER))
            return result;
        IDirectSoundBuffer* inner = *out;
        *out = new ProbeBuffer(this, inner, description->dwFlags);
        (*out)->AddRef();
        inner->Release();
        return result;
    }

    // The buffers alive, oldest first.
    std::vector<ProbeBuffer*> buffers;
    // Secondary buffers are refused, as for a format the output cannot take.
    bool failCreate = false;
    bool failLock = false;
    bool failUnlock = false;
};

inline ProbeBuffer::ProbeBuffer(ProbingDevice* device, IDirectSoundBuffer* inner, DWORD flags)
    : flags(flags), m_device(device) {
    m_inner.ResetCom(inner);
    m_device->buffers.push_back(this);
}

inline ProbeBuffer::~ProbeBuffer() { std::erase(m_device->buffers, this); }

inline HRESULT ProbeBuffer::Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                                 DWORD* secondBytes, DWORD flags) {
    if (m_device->failLock) return platform::DSERR_INVALIDCALL;
    return m_inner->Lock(offset, bytes, first, firstBytes, second, secondBytes, flags);
}

inline HRESULT ProbeBuffer::Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) {
    const HRESULT result = m_inner->Unlock(first, firstBytes, second, secondBytes);
    return m_device->failUnlock ? platform::DSERR_INVALIDCALL : result;
}

class SoundFixture : public ::testing::Test {
protected:
    // Output frames in one 50 ms timer period.
    static constexpr std::uint32_t kFramesPerStep = 2205;

    void SetUp() override {
        platform::ResetMessageQueueForTesting();
        platform::ClearRecordedMessageBoxes();
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Manual);
        platform::SetTickSourceForTesting([this] { return now; });
        platform::SetSleepHookForTesting([](std::uint32_t) {});
        window = ref_ptr<HookWindow>::New();
        device = ref_ptr<ProbingDevice>::New();
        ASSERT_EQ(device->Init(window.Get()), S_OK);
        for (const char* folder : {"se", "music", "se.v1"}) {
            std::filesystem::create_directories(home.Root() + "/" + folder);
            Streams()->Mount(folder, (home.Root() + "/" + folder).c_str());
        }
    }

    void TearDown() override {
        device.Reset();
        window.Reset();
        platform::SetTickSourceForTesting(nullptr);
        platform::SetSleepHookForTesting(nullptr);
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Sdl);
        platform::ResetMessageQueueForTesting();
    }

    static IKStreamMng* Streams() {
        return KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
    }

    // Writes a file under the mounted folder ("se/x.wav" lands in "se").
    void WriteFile(const std::string& path, const Bytes& bytes) {
        std::ofstream out(home.Root() + "/" + path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    ref_ptr<IKPcmMem> NewMem() {
        IKPcmMem* created = nullptr;
        EXPECT_EQ(device->CreatePcmMem(&created), S_OK);
        return Adopt(created);
    }

    ref_ptr<IKPcmStream> NewStream() {
        IKPcmStream* created = nullptr;
        EXPECT_EQ(device->CreatePcmStream(&created), S_OK);
        return Adopt(created);
    }

    // One timer period: the clock moves on by ms and the window's timer
    // message runs the private tree.
    void Step(std::uint32_t ms = 50) {
        now += ms;
        platform::DispatchMessage({window->GetHandle(), platform::WM_TIMER, 0, 0, 0, 0});
    }

    // Mixes frames output frames (interleaved stereo).
    static std::vector<std::int16_t> Mix(std::uint32_t frames) {
        return platform::MixManualSoundOutputForTesting(frames);
    }

    // Mixes frames output frames into heard.
    void Listen(std::uint32_t frames) {
        const std::vector<std::int16_t> mixed = Mix(frames);
        heard.insert(heard.end(), mixed.begin(), mixed.end());
    }

    // One timer period of output into heard, then the step.
    void PlayStep() {
        Listen(kFramesPerStep);
        Step();
    }

    ProbeBuffer* NewestBuffer() const { return device->buffers.empty() ? nullptr : device->buffers.back(); }

    TempHome home;
    std::uint32_t now = 100000;
    ref_ptr<HookWindow> window;
    ref_ptr<ProbingDevice> device;
    std::vector<std::int16_t> heard;
};

// Frames [from, from + count) of interleaved stereo samples.
inline std::vector<std::int16_t> Frames(const std::vector<std::int16_t>& samples, std::size_t from,
                                        std::size_t count, std::size_t channels = 2) {
    const std::size_t begin = std::min(samples.size(), from * channels);
    const std::size_t end = std::min(samples.size(), (from + count) * channels);
    return {samples.begin() + static_cast<std::ptrdiff_t>(begin), samples.begin() + static_cast<std::ptrdiff_t>(end)};
}

}  // namespace sound_test

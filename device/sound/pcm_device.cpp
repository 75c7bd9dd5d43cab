#include "device/sound/pcm_device.h"

#include <algorithm>
#include <new>
#include <vector>

#include "device/sound/direct_sound_object.h"
#include "device/sound/null_pcm.h"
#include "device/sound/pcm_mem.h"
#include "device/sound/pcm_stream.h"
#include "kernel/callback.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "platform/system/frame_timing.h"
#include "platform/window/message_queue.h"
#include "platform/sound/sound_types.h"

namespace {

// The id the device's window timer is set with.
constexpr std::uintptr_t kTimerId = 0;

// Size of the buffer-description layout the engine fills.
constexpr DWORD kDescriptionSize = 20;

template <class Sound, class Interface, class... Args>
HRESULT HandOutSound(Interface** out, Args... args) {
    auto* sound = new (std::nothrow) Sound(args...);
    if (!sound) return E_FAIL;
    sound->AddRef();
    *out = sound;
    return S_OK;
}

}  // namespace

KLibPcmDevice::KLibPcmDevice() = default;

KLibPcmDevice::~KLibPcmDevice() { Shutdown(); }

HRESULT KLibPcmDevice::Init(IKWindow* window) {
    m_window.ResetCom(window);
    ReleaseOutput();
    if (!OpenOutput()) {
        Shutdown();
        return E_FAIL;
    }
    platform::DSBUFFERDESC primary{kDescriptionSize, platform::DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    IDirectSoundBuffer* created = nullptr;
    if (SUCCEEDED(CreateSoundBuffer(&primary, &created)) && created) {
        m_primary.ResetCom(created);
        created->Release();
        SetPrimaryFormat(16, 44100, 2);
    } else {
        // Silent, but the hook, the timer and the private tree still come.
        Shutdown();
    }
    m_hook = MakeCallback(this, &KLibPcmDevice::OnWindowMessage);
    if (m_window.IsValid()) m_window->AddHook(m_hook.Get());
    StartTimer();
    if (IKInterfaceMng* mng = GetInterfaceMng()) {
        if (FAILED(mng->CreateInstance(CLSID_KLibRootJob, m_jobRoot.GetOutAddress()))) m_jobRoot.Reset();
    }
    return S_OK;
}

bool KLibPcmDevice::OpenOutput() {
    m_sound.ResetCom(new (std::nothrow) KLibDirectSound);
    if (!m_sound.IsValid() || FAILED(m_sound->Initialize(nullptr))) return false;
    void* handle = m_window.IsValid() ? m_window->GetHandle() : nullptr;
    return SUCCEEDED(m_sound->SetCooperativeLevel(handle, platform::DSSCL_PRIORITY));
}

void KLibPcmDevice::StartTimer() {
    // Without a native window nothing would deliver the timer's messages.
    void* handle = m_window.IsValid() ? m_window->GetHandle() : nullptr;
    if (!handle) return;
    m_timerId = platform::SetTimer(handle, kTimerId, kTimerIntervalMs, nullptr);
    if (m_timerId) m_timerWindow = handle;
    m_lastServiceNs = platform::MonotonicNanoseconds();
}

HRESULT KLibPcmDevice::Shutdown() {
    std::vector<IKPcmBase*> sounds;
    for (const auto& [sound, same] : m_sounds) sounds.push_back(sound);
    for (IKPcmBase* sound : sounds) sound->Stop();
    m_jobRoot.Reset();
    if (m_timerId) {
        // A window timer is known by the id it was set with; SetTimer's
        // result only says that it was set.
        platform::KillTimer(m_timerWindow, kTimerId);
        m_timerId = 0;
        m_timerWindow = nullptr;
    }
    if (m_window.IsValid() && m_hook.IsValid()) m_window->RemoveHook(m_hook.Get());
    ReleaseOutput();
    return S_OK;
}

void KLibPcmDevice::ReleaseOutput() {
    m_primary.Reset();
    m_sound.Reset();
}

HRESULT KLibPcmDevice::SetPrimaryFormat(std::int32_t bits, std::uint32_t rate, std::uint16_t channels) {
    if (!m_sound.IsValid() || !m_primary.IsValid()) return S_OK;
    platform::WAVEFORMATEX format{};
    format.wFormatTag = platform::WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = static_cast<WORD>(bits);
    format.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    format.nAvgBytesPerSec = format.nBlockAlign * rate;
    // A refused format changes nothing.
    m_primary->SetFormat(&format);
    return S_OK;
}

HRESULT KLibPcmDevice::SetMasterVolume(std::int32_t volume) {
    if (volume == m_masterVolume) return S_OK;
    m_masterVolume = volume;
    std::vector<IKPcmBase*> sounds;
    for (const auto& [sound, same] : m_sounds) sounds.push_back(sound);
    // Each sound re-applies its own volume under the new master.
    for (IKPcmBase* sound : sounds) sound->SetVolume(sound->GetVolume());
    return S_OK;
}

HRESULT KLibPcmDevice::CreatePcmMem(IKPcmMem** out) {
    if (!out) return E_FAIL;
    if (!m_sound.IsValid()) return HandOutSound<KLibNullPcmMem>(out);
    return HandOutSound<KLibPcmMem>(out, this);
}

HRESULT KLibPcmDevice::CreatePcmStream(IKPcmStream** out) {
    if (!out) return E_FAIL;
    if (!m_sound.IsValid()) return HandOutSound<KLibNullPcmStream>(out);
    return HandOutSound<KLibPcmStream>(out, this);
}

HRESULT KLibPcmDevice::CreateSoundBuffer(platform::DSBUFFERDESC* description, IDirectSoundBuffer** out) {
    if (!m_sound.IsValid()) return E_FAIL;
    if (description) {
        // Every buffer is mixed in software; none is static.
        description->dwFlags &= ~platform::DSBCAPS_STATIC;
        description->dwFlags |= platform::DSBCAPS_LOCSOFTWARE;
    }
    return m_sound->CreateSoundBuffer(description, out, nullptr);
}

KLibRootJob* KLibPcmDevice::GetJobRoot() { return m_jobRoot.Get(); }

void KLibPcmDevice::AddSound(IKPcmBase* sound) { m_sounds[sound] = sound; }

void KLibPcmDevice::RemoveSound(IKPcmBase* sound) { m_sounds.erase(sound); }

std::intptr_t KLibPcmDevice::OnWindowMessage(void*, UINT message, std::uintptr_t, std::intptr_t,
                                             KLibWindowCallbackInfo&) {
    if (message == platform::WM_TIMER) ServeStreams();
    return 0;
}

void KLibPcmDevice::ServeWithFrame(std::uint32_t nextFrameWithinMs) {
    if (!m_timerId || !m_jobRoot.IsValid()) return;
    const std::int64_t sinceMs = (platform::MonotonicNanoseconds() - m_lastServiceNs) / 1000000;
    if (sinceMs + kRideEarlyMs >= kTimerIntervalMs) ServeStreams();
    // While frames come the timer waits for them; the tree's jobs may have
    // shut the device down meanwhile, and then there is no timer to move.
    if (m_timerId)
        platform::RestartTimerIn(m_timerWindow, kTimerId, std::max(nextFrameWithinMs, kTimerIntervalMs) + kRideLateMs);
}

void KLibPcmDevice::ServeStreams() {
    if (!m_jobRoot.IsValid()) return;
    m_lastServiceNs = platform::MonotonicNanoseconds();
    // The tree's jobs may shut the device down meanwhile.
    ref_ptr<KLibRootJob> root = m_jobRoot;
    root->RunFrame();
}

// The sound device: owns the sound output and its primary buffer, hands out
// sounds (silent ones without an output), lists the sounds it made for its
// master volume, and runs a private job tree, fed by the main window's
// WM_TIMER messages (its own 50 ms timer, and any other timer without a
// procedure), in which the streamed sounds are fed.
//
// The sounds it makes (in-memory ones, their duplicates and streamed ones)
// list themselves while they live and make their buffers through
// CreateSoundBuffer, which tests may override to put a fake mixer between.
#pragma once

#include <cstdint>
#include <map>

#include "device/direct_sound.h"
#include "device/sound.h"
#include "device/window.h"
#include "kernel/ref_ptr.h"

class KLibPcmDevice : public KLibCounted<IKPcmDevice> {
public:
    static constexpr std::uint32_t kTimerIntervalMs = 50;

    KLibPcmDevice();
    ~KLibPcmDevice() override;

    HRESULT Init(IKWindow* window) override;
    HRESULT Shutdown() override;
    HRESULT SetPrimaryFormat(std::int32_t bits, std::uint32_t rate, std::uint16_t channels) override;
    HRESULT SetMasterVolume(std::int32_t volume) override;
    std::int32_t GetMasterVolume() override { return m_masterVolume; }
    HRESULT CreatePcmMem(IKPcmMem** out) override;
    HRESULT CreatePcmStream(IKPcmStream** out) override;
    HRESULT CreateSoundBuffer(platform::DSBUFFERDESC* description, IDirectSoundBuffer** out) override;
    KLibRootJob* GetJobRoot() override;

    // The sounds list themselves while they live (no reference held).
    void AddSound(IKPcmBase* sound);
    void RemoveSound(IKPcmBase* sound);

    // The window hook: a WM_TIMER runs the private tree once; never handles.
    std::intptr_t OnWindowMessage(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam,
                                  KLibWindowCallbackInfo& info);

    bool HasOutput() const { return m_sound.IsValid(); }

private:
    // Opens the output and its primary buffer; false when there is none.
    bool OpenOutput();
    void StartTimer();
    void ReleaseOutput();

    ref_ptr<IKWindow> m_window;
    ref_ptr<IDirectSound> m_sound;
    ref_ptr<IDirectSoundBuffer> m_primary;
    ref_ptr<IKWindowHook> m_hook;
    std::uintptr_t m_timerId = 0;
    void* m_timerWindow = nullptr;
    std::int32_t m_masterVolume = 0;
    std::map<IKPcmBase*, IKPcmBase*> m_sounds;
    ref_ptr<KLibRootJob> m_jobRoot;
};

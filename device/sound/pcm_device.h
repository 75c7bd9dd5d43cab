// The sound device: owns the sound output and its primary buffer, hands out
// sounds (silent ones without an output), lists the sounds it made for its
// master volume, and runs a private job tree, fed by the main window's
// WM_TIMER messages (its own 50 ms timer, and any other timer without a
// procedure), or by the frames that come near its timer's due time, in
// which the streamed sounds are fed.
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
    // A frame this close to the timer's next service (or later) serves the
    // streams itself: frames seldom come exactly one interval after the one
    // that last served them, and one a little early would leave the service
    // to the timer.
    static constexpr std::uint32_t kRideEarlyMs = 10;
    // Every frame puts the timer off to this much more than the longest the
    // next frame may take (never sooner than the timer's own interval): that
    // frame comes first, and the timer wakes the program only when the frames
    // stop or come further apart.
    static constexpr std::uint32_t kRideLateMs = 10;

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
    void ServeWithFrame(std::uint32_t nextFrameWithinMs) override;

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
    // Runs the private tree once and notes when.
    void ServeStreams();
    void ReleaseOutput();

    ref_ptr<IKWindow> m_window;
    ref_ptr<IDirectSound> m_sound;
    ref_ptr<IDirectSoundBuffer> m_primary;
    ref_ptr<IKWindowHook> m_hook;
    std::uintptr_t m_timerId = 0;
    void* m_timerWindow = nullptr;
    // On the timers' own clock, which tests never replace.
    std::int64_t m_lastServiceNs = 0;
    std::int32_t m_masterVolume = 0;
    std::map<IKPcmBase*, IKPcmBase*> m_sounds;
    ref_ptr<KLibRootJob> m_jobRoot;
};

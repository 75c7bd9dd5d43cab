// The sound output as the sounds see it: the device object and its buffers,
// counted engine objects over the platform's mixer (platform/sound/sound_output.h,
// which documents every call and result).
#pragma once

#include "kernel/unknown.h"
#include "platform/sound/sound_types.h"

struct IDirectSoundBuffer : IUnknown {
    virtual HRESULT GetCaps(platform::DSBCAPS* caps) = 0;
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT GetFormat(platform::WAVEFORMATEX* format, DWORD allocated, DWORD* written) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT GetPan(LONG* pan) = 0;
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                         DWORD* secondBytes, DWORD flags) = 0;
    virtual HRESULT Play(DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD offset) = 0;
    virtual HRESULT SetFormat(const platform::WAVEFORMATEX* format) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) = 0;
};

struct IDirectSound : IUnknown {
    // Opens the default output (device null); E_FAIL when there is none.
    virtual HRESULT Initialize(const GUID* device) = 0;
    virtual HRESULT SetCooperativeLevel(void* window, DWORD level) = 0;
    virtual HRESULT CreateSoundBuffer(const platform::DSBUFFERDESC* description, IDirectSoundBuffer** out,
                                      IUnknown* outer) = 0;
};

// The sound device and the two sound managers bound to it.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"
#include "platform/wintypes.h"

struct IKWindow;

struct IKPcmDevice : IUnknown {
    // Starts sound output for the window and the device's window timer;
    // without an audio device, sounds play silently.
    virtual HRESULT Init(IKWindow* window) = 0;
    // The master attenuation in hundredths of a decibel (0 full volume,
    // -10000 silent), combined with every sound's own volume. 0.
    virtual HRESULT SetMasterVolume(std::int32_t volume) = 0;
};

struct IKMusicMng : IUnknown {
    virtual HRESULT SetDevice(IKPcmDevice* device) = 0;
    // Once per frame.
    virtual void Update() = 0;
    // The music's attenuation in hundredths of a decibel; a value equal to
    // the one held changes nothing. 0.
    virtual HRESULT SetVolume(std::int32_t attenuation) = 0;
};

struct IKSeMng : IUnknown {
    virtual HRESULT SetDevice(IKPcmDevice* device) = 0;
    // Once per frame, before the music manager's.
    virtual void Update() = 0;
    // The effects' attenuation in hundredths of a decibel, applied to every
    // sound playing; a value equal to the one held changes nothing. 0.
    virtual HRESULT SetVolume(std::int32_t attenuation) = 0;
};

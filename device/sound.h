// The sound device and the two sound managers bound to it.
#pragma once

#include "kernel/unknown.h"
#include "platform/wintypes.h"

struct IKWindow;

struct IKPcmDevice : IUnknown {
    // Starts sound output for the window and the device's window timer;
    // without an audio device, sounds play silently.
    virtual HRESULT Init(IKWindow* window) = 0;
};

struct IKMusicMng : IUnknown {
    virtual HRESULT SetDevice(IKPcmDevice* device) = 0;
    // Once per frame.
    virtual void Update() = 0;
};

struct IKSeMng : IUnknown {
    virtual HRESULT SetDevice(IKPcmDevice* device) = 0;
    // Once per frame, before the music manager's.
    virtual void Update() = 0;
};

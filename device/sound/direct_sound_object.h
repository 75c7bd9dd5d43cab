// The device object and buffers of the sound output as counted engine
// objects, each forwarding to the platform's mixer.
#pragma once

#include <memory>

#include "device/direct_sound.h"

namespace platform {
// Forward declarations are enough here because std::shared_ptr accepts an incomplete type; code
// that calls into these classes needs the platform's sound header.
class SoundDevice;
class SoundBuffer;
}  // namespace platform

// Adds reference counting to one mixer buffer and keeps no copy of its settings, so a getter asks
// the mixer again on each call.
class KLibDirectSoundBuffer final : public KLibCounted<IDirectSoundBuffer> {
public:
    // The buffer must not be null, since the methods dereference it without a test.
    explicit KLibDirectSoundBuffer(std::shared_ptr<platform::SoundBuffer> buffer);
    ~KLibDirectSoundBuffer() override;

    HRESULT GetCaps(platform::DSBCAPS* caps) override;
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT GetFormat(platform::WAVEFORMATEX* format, DWORD allocated, DWORD* written) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT GetPan(LONG* pan) override;
    HRESULT GetFrequency(DWORD* frequency) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes,
                 DWORD flags) override;
    HRESULT Play(DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD offset) override;
    HRESULT SetFormat(const platform::WAVEFORMATEX* format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) override;

private:
    std::shared_ptr<platform::SoundBuffer> m_buffer;
};

// Made closed; Initialize opens the platform's output.
class KLibDirectSound final : public KLibCounted<IDirectSound> {
public:
    KLibDirectSound();
    ~KLibDirectSound() override;

    // A non-null device is refused with E_FAIL before anything is opened, and a device opened
    // earlier is kept.
    HRESULT Initialize(const GUID* device) override;
    HRESULT SetCooperativeLevel(void* window, DWORD level) override;
    // On success *out holds a new object with one reference added for the caller.
    HRESULT CreateSoundBuffer(const platform::DSBUFFERDESC* description, IDirectSoundBuffer** out,
                              IUnknown* outer) override;

private:
    // Null until Initialize succeeds; the other two methods test it first.
    std::shared_ptr<platform::SoundDevice> m_device;
};

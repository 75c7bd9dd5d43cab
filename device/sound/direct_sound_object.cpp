/*
 * Puts the platform's sound output behind counted DirectSound-style interfaces. A KLibDirectSound
 * holds the opened device after Initialize; until that succeeds, SetCooperativeLevel and
 * CreateSoundBuffer return E_FAIL. CreateSoundBuffer asks the device for a mixer buffer and wraps
 * it in a KLibDirectSoundBuffer, whose methods pass arguments and results through unchanged. Each
 * wrapper shares ownership of its own mixer buffer, not of the device object that made it.
 */
#include "device/sound/direct_sound_object.h"

#include <utility>

#include "platform/sound/sound_output.h"

KLibDirectSoundBuffer::KLibDirectSoundBuffer(std::shared_ptr<platform::SoundBuffer> buffer)
    : m_buffer(std::move(buffer)) {}

KLibDirectSoundBuffer::~KLibDirectSoundBuffer() = default;

HRESULT KLibDirectSoundBuffer::GetCaps(platform::DSBCAPS* caps) { return m_buffer->GetCaps(caps); }

HRESULT KLibDirectSoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    return m_buffer->GetCurrentPosition(play, write);
}

HRESULT KLibDirectSoundBuffer::GetFormat(platform::WAVEFORMATEX* format, DWORD allocated, DWORD* written) {
    return m_buffer->GetFormat(format, allocated, written);
}

HRESULT KLibDirectSoundBuffer::GetVolume(LONG* volume) { return m_buffer->GetVolume(volume); }

HRESULT KLibDirectSoundBuffer::GetPan(LONG* pan) { return m_buffer->GetPan(pan); }

HRESULT KLibDirectSoundBuffer::GetFrequency(DWORD* frequency) { return m_buffer->GetFrequency(frequency); }

HRESULT KLibDirectSoundBuffer::GetStatus(DWORD* status) { return m_buffer->GetStatus(status); }

HRESULT KLibDirectSoundBuffer::Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                                    DWORD* secondBytes, DWORD flags) {
    return m_buffer->Lock(offset, bytes, first, firstBytes, second, secondBytes, flags);
}

HRESULT KLibDirectSoundBuffer::Play(DWORD flags) { return m_buffer->Play(flags); }

HRESULT KLibDirectSoundBuffer::SetCurrentPosition(DWORD offset) { return m_buffer->SetCurrentPosition(offset); }

HRESULT KLibDirectSoundBuffer::SetFormat(const platform::WAVEFORMATEX* format) { return m_buffer->SetFormat(format); }

HRESULT KLibDirectSoundBuffer::SetVolume(LONG volume) { return m_buffer->SetVolume(volume); }

HRESULT KLibDirectSoundBuffer::SetPan(LONG pan) { return m_buffer->SetPan(pan); }

HRESULT KLibDirectSoundBuffer::SetFrequency(DWORD frequency) { return m_buffer->SetFrequency(frequency); }

HRESULT KLibDirectSoundBuffer::Stop() { return m_buffer->Stop(); }

HRESULT KLibDirectSoundBuffer::Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) {
    return m_buffer->Unlock(first, firstBytes, second, secondBytes);
}

KLibDirectSound::KLibDirectSound() = default;

KLibDirectSound::~KLibDirectSound() = default;

HRESULT KLibDirectSound::Initialize(const GUID* device) {
    // Only the default output exists.
    if (device) return E_FAIL;
    // Calling again replaces the device held here; if the open fails, m_device is left null and
    // later calls fail too.
    m_device = platform::SoundDevice::Open();
    return m_device ? S_OK : E_FAIL;
}

HRESULT KLibDirectSound::SetCooperativeLevel(void* window, DWORD level) {
    if (!m_device) return E_FAIL;
    return m_device->SetCooperativeLevel(window, level);
}

HRESULT KLibDirectSound::CreateSoundBuffer(const platform::DSBUFFERDESC* description, IDirectSoundBuffer** out,
                                           IUnknown* outer) {
    if (!m_device) return E_FAIL;
    // COM aggregation is not offered, so an outer object is refused in the same way as a null out
    // pointer.
    if (!out || outer) return platform::DSERR_INVALIDPARAM;
    std::shared_ptr<platform::SoundBuffer> buffer;
    const HRESULT result = m_device->CreateSoundBuffer(description, &buffer);
    // On failure *out is not written, so callers must go by the result and not by the pointer.
    if (FAILED(result)) return result;
    *out = new KLibDirectSoundBuffer(std::move(buffer));
    (*out)->AddRef();
    // The mixer's own code goes back, so a success code other than S_OK would reach the caller.
    return result;
}

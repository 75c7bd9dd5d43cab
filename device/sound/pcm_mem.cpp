/*
 * Holds a whole decoded sound in one output buffer and plays it from there. OpenStream decodes
 * everything into memory first, then has the device make the buffer, and FillBuffer copies the
 * bytes in; Duplicate goes from buffer to buffer without a decoder. An empty m_buffer means
 * nothing is open, and the methods that need the buffer test for that. Volume and pan are kept
 * here as well, so they can be set before a buffer exists and are applied by Play.
 */
#include "device/sound/pcm_mem.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "data/mem_stream.h"
#include "device/sound/pcm_device.h"
#include "device/sound/sound_source.h"
#include "kernel/error_reporter.h"

namespace {

// Decodes until the decoder ends; false when the sound passes the cap.
bool DecodeWhole(IKPcmDecoder& decoder, KLibMemStream& decoded) {
    std::vector<std::uint8_t> piece(KLibPcmMem::kDecodePiece);
    for (;;) {
        // The limit guards against a decoder that reports more than it was asked for. A negative
        // result ends the loop like 0 does, so what was decoded before an error is kept as the
        // sound.
        const std::int32_t read = std::min(decoder.Read(piece.data(), KLibPcmMem::kDecodePiece),
                                           KLibPcmMem::kDecodePiece);
        if (read <= 0) return true;
        // Summed in 64 bits so the total cannot wrap before it is compared with the cap; nothing
        // is written past the cap.
        const std::uint64_t total = static_cast<std::uint64_t>(decoded.GetSize()) + static_cast<std::uint32_t>(read);
        if (total > KLibPcmMem::kMaxDecodedBytes) return false;
        decoded.Write(piece.data(), static_cast<std::uint32_t>(read));
    }
}

}  // namespace

// Without a device the sound is on no list, and opening fails where the buffer would be made.
KLibPcmMem::KLibPcmMem(KLibPcmDevice* device) {
    m_device.ResetCom(device);
    if (m_device.IsValid()) m_device->AddSound(this);
}

KLibPcmMem::~KLibPcmMem() {
    m_size = 0;
    m_volume = 0;
    m_buffer.Reset();
    // The device's list holds no reference, so the entry has to go before the object does.
    if (m_device.IsValid()) m_device->RemoveSound(this);
}

// The description keeps the format pointer, so the caller's format must live until the buffer has
// been made.
platform::DSBUFFERDESC KLibPcmMem::Description(std::uint32_t bytes, platform::WAVEFORMATEX* format) {
    // The sound goes on when the window loses the focus.
    return platform::DSBUFFERDESC{20,
                                  platform::DSBCAPS_STATIC | platform::DSBCAPS_CTRLVOLUME |
                                      platform::DSBCAPS_CTRLPAN | platform::DSBCAPS_GLOBALFOCUS,
                                  bytes, 0, format};
}

HRESULT KLibPcmMem::Play(bool loop) {
    if (!m_buffer.IsValid()) return E_FAIL;
    // The master volume may have changed since the volume was last set.
    SetVolume(m_volume);
    m_buffer->SetPan(m_pan);
    // A sound that is still playing starts over; hearing it twice at once takes a Duplicate.
    m_buffer->SetCurrentPosition(0);
    return m_buffer->Play(loop ? platform::DSBPLAY_LOOPING : 0);
}

HRESULT KLibPcmMem::Stop() {
    if (m_buffer.IsValid()) {
        m_buffer->Stop();
        m_buffer->SetCurrentPosition(0);
    }
    return S_OK;
}

HRESULT KLibPcmMem::SetVolume(std::int32_t volume) {
    // Kept without the master volume, so Play can combine it again with the current master without
    // counting an earlier one twice.
    m_volume = volume;
    if (m_buffer.IsValid()) {
        const std::int32_t master = m_device.IsValid() ? m_device->GetMasterVolume() : 0;
        // A value the output refuses changes nothing.
        m_buffer->SetVolume(KLibCombineVolume(volume, master));
    }
    return S_OK;
}

HRESULT KLibPcmMem::SetFrequency(std::uint32_t frequency) {
    if (!m_buffer.IsValid()) return S_OK;
    return m_buffer->SetFrequency(frequency);
}

HRESULT KLibPcmMem::SetPan(std::int32_t pan) {
    m_pan = pan;
    if (m_buffer.IsValid()) m_buffer->SetPan(pan);
    return S_OK;
}

bool KLibPcmMem::IsPlaying() {
    if (!m_buffer.IsValid()) return false;
    DWORD status = 0;
    return SUCCEEDED(m_buffer->GetStatus(&status)) && (status & platform::DSBSTATUS_PLAYING) != 0;
}

std::uint32_t KLibPcmMem::GetFrequency() {
    if (!m_buffer.IsValid()) return 0;
    DWORD frequency = 0;
    return SUCCEEDED(m_buffer->GetFrequency(&frequency)) ? frequency : 0;
}

HRESULT KLibPcmMem::GetStatus(KLibPcmStatus*) { return S_OK; }

HRESULT KLibPcmMem::OpenStream(IKStream* source, IKPcmDecoder* decoder) {
    if (!source) return E_FAIL;
    ref_ptr<IKPcmDecoder> used;
    if (decoder)
        used.ResetCom(decoder);
    else
        used = MakeDecoderFor(*source);
    if (!used.IsValid() || FAILED(used->OpenStream(source))) return E_FAIL;

    // Everything that can fail in decoding comes before the old buffer is let go, so an unreadable
    // or too long source leaves the present sound playable.
    ref_ptr<KLibMemStream> decoded = ref_ptr<KLibMemStream>::New();
    if (!DecodeWhole(*used, *decoded)) return E_FAIL;
    const platform::WAVEFORMATEX* decodedFormat = used->GetFormat();
    if (!decodedFormat) return E_FAIL;
    platform::WAVEFORMATEX format = *decodedFormat;
    platform::DSBUFFERDESC description = Description(decoded->GetSize(), &format);
    m_size = description.dwBufferBytes;

    // Let go before the new buffer is made, so the two never take up sound memory together.
    m_buffer.Reset();
    IDirectSoundBuffer* created = nullptr;
    if (!m_device.IsValid() || FAILED(m_device->CreateSoundBuffer(&description, &created)) || !created)
        return E_FAIL;
    m_buffer.ResetCom(created);
    // m_buffer holds a reference of its own by now; the one that came with the creation is given
    // back.
    created->Release();
    // Volume and pan are applied by Play.
    return FillBuffer(*decoded) ? S_OK : E_FAIL;
}

bool KLibPcmMem::FillBuffer(IKStream& decoded) {
    void* region = nullptr;
    DWORD regionBytes = 0;
    if (FAILED(m_buffer->Lock(0, m_size, &region, &regionBytes, nullptr, nullptr, 0)) || !region) {
        Close();
        return false;
    }
    // Writing left the position at the end of the decoded bytes.
    decoded.Seek(0);
    const std::uint32_t copied = std::min(decoded.Read(region, regionBytes), regionBytes);
    // A new buffer's contents are not defined, so whatever the decoded bytes do not cover is
    // cleared.
    std::memset(static_cast<std::uint8_t*>(region) + copied, 0, regionBytes - copied);
    if (FAILED(m_buffer->Unlock(region, regionBytes, nullptr, 0))) {
        Close();
        g_errorReporter.Show("%s", "Unlock");
        return false;
    }
    return true;
}

HRESULT KLibPcmMem::Open(const char* name, IKPcmDecoder* decoder) {
    ref_ptr<IKStream> stream = OpenSoundFile(name);
    if (!stream.IsValid()) return E_FAIL;
    // The samples live in the buffer from here on; the file is let go.
    return OpenStream(stream.Get(), decoder);
}

HRESULT KLibPcmMem::Close() {
    m_size = 0;
    m_volume = 0;
    m_buffer.Reset();
    return S_OK;
}

HRESULT KLibPcmMem::Duplicate(IKPcmMem** out) {
    if (!out || !m_buffer.IsValid()) return E_FAIL;
    auto* made = new (std::nothrow) KLibPcmMem(m_device.Get());
    if (!made) return E_FAIL;
    ref_ptr<KLibPcmMem> copy;
    // From here the reference frees the copy on a failed return; on success the AddRef below is
    // the caller's own, as this one ends with the function.
    copy.ResetCom(made);
    if (FAILED(copy->CopyBufferFrom(*m_buffer))) return E_FAIL;
    *out = copy.Get();
    copy->AddRef();
    return S_OK;
}

HRESULT KLibPcmMem::CopyBufferFrom(IDirectSoundBuffer& source) {
    platform::DSBCAPS caps{};
    caps.dwSize = sizeof(caps);
    if (FAILED(source.GetCaps(&caps))) return E_FAIL;
    platform::WAVEFORMATEX format{};
    DWORD formatBytes = 0;
    // Asked for the size first: the format may be longer than a WAVEFORMATEX, and the second call
    // must not write past the local one.
    if (FAILED(source.GetFormat(nullptr, 0, &formatBytes))) return E_FAIL;
    if (FAILED(source.GetFormat(&format, std::min<DWORD>(formatBytes, sizeof(format)), nullptr))) return E_FAIL;
    platform::DSBUFFERDESC description = Description(caps.dwBufferBytes, &format);
    IDirectSoundBuffer* created = nullptr;
    if (!m_device.IsValid() || FAILED(m_device->CreateSoundBuffer(&description, &created)) || !created)
        return E_FAIL;
    m_buffer.ResetCom(created);
    created->Release();
    m_size = caps.dwBufferBytes;

    void* target = nullptr;
    DWORD targetBytes = 0;
    if (FAILED(m_buffer->Lock(0, m_size, &target, &targetBytes, nullptr, nullptr, 0)) || !target) {
        // A copy that cannot be filled stays silent; it still counts as made.
        Close();
        return S_OK;
    }
    void* samples = nullptr;
    DWORD sampleBytes = 0;
    if (FAILED(source.Lock(0, m_size, &samples, &sampleBytes, nullptr, nullptr, 0)) || !samples) {
        // The new buffer is already locked at this point and must be unlocked before Close lets it
        // go.
        m_buffer->Unlock(target, targetBytes, nullptr, 0);
        Close();
        return S_OK;
    }
    std::memcpy(target, samples, std::min(targetBytes, sampleBytes));
    source.Unlock(samples, sampleBytes, nullptr, 0);
    m_buffer->Unlock(target, targetBytes, nullptr, 0);
    return S_OK;
}

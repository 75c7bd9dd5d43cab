// The in-memory sound: decoded whole when it is opened and held in one
// buffer of the sound output, started without delay and as often as wanted.
// The sound-effect manager makes extra voices of one effect by Duplicate,
// which copies the decoded bytes into a buffer of the copy's own.
//
// Made only by the sound device, on whose list it stays while it lives (its
// duplicates too), so master-volume changes and the device's shutdown reach
// it. Frequency control is off: SetFrequency answers the output's
// DSERR_CONTROLUNAVAIL, GetFrequency 0.
#pragma once

#include <cstdint>

#include "device/direct_sound.h"
#include "device/sound.h"
#include "kernel/ref_ptr.h"

class KLibPcmDevice;

class KLibPcmMem final : public KLibCounted<IKPcmMem> {
public:
    // Decoded bytes an open takes at most (about six minutes of 44100 Hz
    // 16-bit stereo); a sound beyond it fails to open.
    static constexpr std::uint32_t kMaxDecodedBytes = 64u << 20;
    // Bytes asked of the decoder per read.
    static constexpr std::int32_t kDecodePiece = 10000;

    // Lists itself on the device.
    explicit KLibPcmMem(KLibPcmDevice* device);
    ~KLibPcmMem() override;

    // E_FAIL without a buffer; else plays from the start with the own volume
    // (under the current master) and pan.
    HRESULT Play(bool loop) override;
    // Stops and rewinds. 0.
    HRESULT Stop() override;
    HRESULT SetVolume(std::int32_t volume) override;
    HRESULT SetFrequency(std::uint32_t frequency) override;
    HRESULT SetPan(std::int32_t pan) override;
    std::int32_t GetVolume() override { return m_volume; }
    bool IsPlaying() override;
    std::uint32_t GetFrequency() override;
    std::int32_t GetPan() override { return m_pan; }
    // Fills nothing. 0.
    HRESULT GetStatus(KLibPcmStatus* status) override;
    // Decodes the whole source into a new buffer; on failure E_FAIL, and the
    // buffer held before stays unless it was already let go for the new one.
    HRESULT OpenStream(IKStream* source, IKPcmDecoder* decoder) override;
    HRESULT Open(const char* name, IKPcmDecoder* decoder) override;
    // Volume 0, size 0, no buffer; the pan stays. 0.
    HRESULT Close() override;
    std::uint32_t GetSize() override { return m_size; }
    // A new sound on the same device with a copy of the samples, volume and
    // pan 0. E_FAIL without a buffer or when the copy's buffer cannot be
    // made; a copy that cannot be filled stays silent and still counts.
    HRESULT Duplicate(IKPcmMem** out) override;

private:
    // The buffer description every in-memory sound is made with.
    static platform::DSBUFFERDESC Description(std::uint32_t bytes, platform::WAVEFORMATEX* format);
    // Copies the source buffer's samples into a new buffer of this sound.
    HRESULT CopyBufferFrom(IDirectSoundBuffer& source);
    // Copies the decoded bytes into the buffer; false (buffer closed) when
    // it cannot be locked or unlocked.
    bool FillBuffer(IKStream& decoded);

    ref_ptr<KLibPcmDevice> m_device;
    ref_ptr<IDirectSoundBuffer> m_buffer;
    std::uint32_t m_size = 0;
    std::int32_t m_volume = 0;
    std::int32_t m_pan = 0;
};

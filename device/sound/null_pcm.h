// The silent sounds the device hands out without an audio output: every
// operation succeeds and does nothing, so no caller tests for a missing
// device. The in-memory one reports volume -10000 and duplicates into
// another silent sound; the streamed one reports volume 0 and length 0.
// Neither is listed on the device.
#pragma once

#include "device/sound.h"

class KLibNullPcmMem : public KLibCounted<IKPcmMem> {
public:
    HRESULT Play(bool) override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    HRESULT SetVolume(std::int32_t) override { return S_OK; }
    HRESULT SetFrequency(std::uint32_t) override { return S_OK; }
    HRESULT SetPan(std::int32_t) override { return S_OK; }
    std::int32_t GetVolume() override { return -10000; }
    bool IsPlaying() override { return false; }
    std::uint32_t GetFrequency() override { return 0; }
    std::int32_t GetPan() override { return 0; }
    HRESULT GetStatus(KLibPcmStatus*) override { return S_OK; }
    HRESULT OpenStream(IKStream*, IKPcmDecoder*) override { return S_OK; }
    HRESULT Open(const char*, IKPcmDecoder*) override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    std::uint32_t GetSize() override { return 0; }
    HRESULT Duplicate(IKPcmMem** out) override;
};

class KLibNullPcmStream : public KLibCounted<IKPcmStream> {
public:
    HRESULT Play(bool) override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    HRESULT SetVolume(std::int32_t) override { return S_OK; }
    HRESULT SetFrequency(std::uint32_t) override { return S_OK; }
    HRESULT SetPan(std::int32_t) override { return S_OK; }
    std::int32_t GetVolume() override { return 0; }
    bool IsPlaying() override { return false; }
    std::uint32_t GetFrequency() override { return 0; }
    std::int32_t GetPan() override { return 0; }
    HRESULT GetStatus(KLibPcmStatus*) override { return S_OK; }
    HRESULT OpenStream(IKStream*, IKPcmDecoder*) override { return S_OK; }
    HRESULT Open(const char*, IKPcmDecoder*) override { return S_OK; }
    HRESULT Seek(std::uint32_t) override { return S_OK; }
    HRESULT PlayEx(bool, std::int32_t) override { return S_OK; }
    HRESULT StopEx() override { return S_OK; }
    HRESULT SetFadeTimes(std::uint32_t, std::uint32_t) override { return S_OK; }
    HRESULT SetFadeIn(std::uint32_t) override { return S_OK; }
    HRESULT SetFadeOut(std::uint32_t) override { return S_OK; }
    std::uint32_t GetLength() override { return 0; }
};

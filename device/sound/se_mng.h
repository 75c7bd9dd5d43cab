// The sound-effect manager: any number of sounds at once, each under a
// handle issued in increasing order. Files are streamed one by one
// (PlayFile); registered sounds are decoded once into memory with a fixed
// number of voices (duplicates of the first), so one effect can overlap
// itself; with every voice busy the one started first is taken over. An id
// registered before a device was bound, or whose sound could not be made,
// plays silently: its voices take handles and never sound.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "device/sound.h"
#include "kernel/ref_ptr.h"

class KLibSeMng final : public KLibCounted<IKSeMng> {
public:
    KLibSeMng() = default;
    ~KLibSeMng() override = default;

    HRESULT SetDevice(IKPcmDevice* device) override;
    HRESULT Reset() override;
    HRESULT GetDevice(IKPcmDevice** out) override;
    HRESULT Register(std::int32_t id, const char* name, std::int32_t voices) override;
    void Update() override;
    // E_FAIL without a device.
    HRESULT PlayFile(const char* name, bool loop, std::uint32_t* handle) override;
    HRESULT Play(std::int32_t id, bool loop, std::uint32_t* handle) override;
    HRESULT Stop(std::uint32_t handle) override;
    bool IsPlaying(std::uint32_t handle) override;
    HRESULT StopId(std::int32_t id) override;
    bool IsPlayingId(std::int32_t id) override;
    HRESULT StopAll() override;
    HRESULT Enable(bool enable) override;
    HRESULT SetVolume(std::int32_t attenuation) override;
    HRESULT SetDefaultVolume(std::int32_t attenuation) override;
    bool IsEnabled() override { return m_enabled; }
    std::int32_t GetVolume() override { return m_volume; }
    std::int32_t GetDefaultVolume() override { return m_defaultVolume; }
    HRESULT SetHandleVolume(std::uint32_t handle, std::int32_t attenuation) override;
    std::int32_t GetHandleVolume(std::uint32_t handle) override;
    HRESULT SetHandlePan(std::uint32_t handle, std::int32_t pan) override;
    std::int32_t GetHandlePan(std::uint32_t handle) override;

    std::size_t HandleCountForTesting() const { return m_handles.size(); }

private:
    // One sound under a handle: a registered voice or a streamed file.
    struct PlayingInfo : KLibObject {
        ref_ptr<IKPcmBase> sound;  // null for a silent voice
        bool loop = false;
        bool inUse = false;
        std::uint32_t startFrame = 0;
        std::uint32_t handle = kNoHandle;
        std::int32_t volume = 0;
    };
    struct SoundEntry {
        std::string name;
        std::vector<ref_ptr<PlayingInfo>> voices;
        bool startedThisFrame = false;
    };

    void MakeVoices(SoundEntry& entry, std::int32_t count);
    void Start(const ref_ptr<PlayingInfo>& info, std::uint32_t* handle);
    void StopSound(PlayingInfo& info);
    PlayingInfo* Find(std::uint32_t handle) const;

    ref_ptr<IKPcmDevice> m_device;
    std::map<std::int32_t, SoundEntry> m_sounds;
    std::map<std::uint32_t, ref_ptr<PlayingInfo>> m_handles;
    std::int32_t m_volume = 0;
    std::int32_t m_defaultVolume = 0;
    bool m_enabled = true;
    std::uint32_t m_frame = 1;
    std::uint32_t m_nextHandle = 0;
};

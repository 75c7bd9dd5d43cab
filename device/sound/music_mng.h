// The music manager: one current piece at a time, each a streamed sound,
// the next piece fading in while the earlier ones fade out. There is no
// queue: the playing list holds the current piece at its front and at most
// two older ones still fading behind it. The sound's volume is always the
// mix of the music volume and the track volume.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "data/stream.h"
#include "device/sound.h"
#include "kernel/ref_ptr.h"

class KLibMusicMng final : public KLibCounted<IKMusicMng> {
public:
    // Fades of Enable.
    static constexpr std::uint32_t kEnableFadeMs = 500;
    // Entries a new request may find; the oldest beyond go.
    static constexpr std::size_t kMostEntries = 3;

    KLibMusicMng() = default;
    ~KLibMusicMng() override = default;

    HRESULT SetDevice(IKPcmDevice* device) override;
    HRESULT Reset() override;
    HRESULT GetDevice(IKPcmDevice** out) override;
    HRESULT Register(std::int32_t id, const char* name) override;
    HRESULT Play(std::int32_t id, bool loop, std::uint32_t fadeInMs, std::uint32_t fadeOutMs, std::int32_t start,
                 std::int32_t loopStart) override;
    // The start's result, also when the stream cannot be opened.
    HRESULT PlayStream(IKStream* source, bool loop, std::uint32_t fadeInMs, std::uint32_t fadeOutMs,
                       std::int32_t start, std::int32_t loopStart) override;
    HRESULT PlayFile(const char* name, bool loop, std::uint32_t fadeInMs, std::uint32_t fadeOutMs,
                     std::int32_t start, std::int32_t loopStart) override;
    HRESULT Stop(std::uint32_t fadeOutMs) override;
    bool IsPlaying() override;
    HRESULT Enable(bool enable) override;
    HRESULT SetVolume(std::int32_t attenuation) override;
    HRESULT SetTrackVolume(std::int32_t attenuation) override;
    bool IsEnabled() override { return m_enabled; }
    std::int32_t GetVolume() override { return m_volume; }
    std::int32_t GetTrackVolume() override { return m_trackVolume; }
    void Update() override;
    std::int32_t GetPosition() override;
    HRESULT GetStatus(KLibPcmStatus* status) override;
    std::uint32_t GetLength() override;

    std::size_t EntryCountForTesting() const { return m_playing.size(); }

private:
    struct Entry {
        bool active = true;
        bool loop = false;
        std::int32_t start = 0;
        std::int32_t loopStart = -1;
        ref_ptr<IKStream> source;
        std::string name;
        ref_ptr<IKPcmStream> sound;
    };

    // Plays the new entry, unless it is the piece already current.
    HRESULT Request(Entry entry, std::uint32_t fadeInMs, std::uint32_t fadeOutMs);
    bool IsCurrent(const Entry& entry) const;
    HRESULT StartFront(std::uint32_t fadeInMs);
    void FadeOutFront(std::uint32_t fadeOutMs);
    // The current piece's sound when it has one.
    IKPcmStream* FrontSound() const;
    void ApplyVolumes();

    ref_ptr<IKPcmDevice> m_device;
    std::map<std::int32_t, std::string> m_files;
    std::list<Entry> m_playing;
    std::int32_t m_volume = 0;
    std::int32_t m_trackVolume = 0;
    bool m_enabled = true;
};

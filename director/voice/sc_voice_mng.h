// Character voices: the lines of a page, voices replayed from the history,
// the title's system voice and the configuration's test voices. Each voice is
// a streamed sound from "voice/", tagged with the caller's channel and the
// name of the character who speaks it; its volume combines the caller's
// volume, the general voice volume and that character's own setting.
//
// Channel -1 given to Start, Stop, IsPlaying and GetMaxLength stands for
// every voice; a voice loaded on -1 is reached only through that wildcard.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

struct IKScPlayer;
struct IKPcmDevice;
struct IKPcmStream;

class KLibScVoiceMng : public KLibObject {
public:
    static constexpr std::int32_t kAllChannels = -1;

    // The player is borrowed and outlives the manager. Without a device the
    // process's sound device is used; tests hand their own.
    explicit KLibScVoiceMng(IKScPlayer* player, IKPcmDevice* device = nullptr);
    // Stops every voice at once.
    ~KLibScVoiceMng() override;
    KLibScVoiceMng(const KLibScVoiceMng&) = delete;
    KLibScVoiceMng& operator=(const KLibScVoiceMng&) = delete;

    // Loads the voices of one line without starting them, after stopping the
    // channel's earlier voices. Files and speakers are lists joined by "＠";
    // the n-th speaker speaks the n-th file. A file that cannot be opened is
    // left out silently.
    void Play(const char* files, const char* speakers, std::int32_t volume, std::int32_t channel);
    // Starts the channel's loaded voices, or stops them while
    // "sound/mute/voice" is 1 (they stay loaded).
    void Start(std::int32_t channel);
    // Fades the channel's voices out over fadeMs and lets them go: they
    // leave the list at once, and a fading one is kept aside until its fade
    // has ended (a stream let go stops at once).
    void Stop(std::int32_t channel, std::uint32_t fadeMs);
    bool IsPlaying(std::int32_t channel);
    // The caller's volume of the voices loaded on exactly this channel.
    void SetChannelVolume(std::int32_t channel, std::int32_t volume);
    // The longest stream length among the channel's voices; 0 without any.
    std::uint32_t GetMaxLength(std::int32_t channel);
    // The streams refill themselves in the device's own job, so there is
    // nothing to update: 1 when the channel has no voice, else 0.
    std::int32_t UpdateChannel(std::int32_t channel, std::int32_t argument);

    // The attenuation of a voice of the caller's volume spoken by speaker.
    std::int32_t ComputeVolume(std::int32_t volume, const std::string& speaker);

    // Level n of the 0 .. 10 voice scale as an attenuation.
    static std::int32_t LevelAttenuation(std::int32_t level);
    // The name tried first while name modification is on: the extension cut
    // off (when the last "." lies in the file name) and "#" added; a path
    // without "." stays as it is.
    static std::string ModifiedVoiceName(const std::string& path);

    // For tests: how many voices are loaded (ended ones included).
    std::size_t GetVoiceCount() const { return m_voices.size(); }
    // For tests: how many stopped voices are still fading out.
    std::size_t GetFadingCount() const { return m_fading.size(); }

private:
    struct Voice {
        ref_ptr<IKPcmStream> stream;
        std::string speaker;
        std::int32_t volume;
        std::int32_t channel;
    };

    static bool Matches(const Voice& voice, std::int32_t channel) {
        return channel == kAllChannels || voice.channel == channel;
    }
    IKPcmDevice* Device() const;
    bool IsNameModEnabled() const;
    // A stream opened on the voice's path (the modified name first when
    // asked); empty when neither opens.
    ref_ptr<IKPcmStream> OpenVoice(const std::string& path);
    // Lets go of the stopped voices whose fade has ended.
    void ReleaseEndedFades();

    std::list<Voice> m_voices;
    std::vector<ref_ptr<IKPcmStream>> m_fading;
    IKScPlayer* m_player;
    IKPcmDevice* m_device;
};

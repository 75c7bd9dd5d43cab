/*
 * Lets the sound page's sliders be heard: Reapply follows a store and refreshes channel levels,
 * Sound follows a drag and plays a chime or a sample. Samples use channel 999 for the voice slider
 * and 1 to 4 for the characters, where the channel is the slider id minus 1510. Without a voice
 * player only the chime remains.
 */
#include "config/cc_voice.h"

#include "device/sound.h"
#include "director/voice/sc_voice_mng.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "platform/system/clock.h"

namespace {

constexpr std::int32_t kEffectSlider = 1502;
constexpr std::int32_t kVoiceSlider = 1503;
constexpr std::int32_t kVoiceChannel = 999;
constexpr const char* kChime = "se/chime_home";

struct Sample {
    const char* file;
    const char* speaker;
};

// The voice slider's three samples.
constexpr Sample kVoiceSamples[] = {{"sys_s1", "レヴァ"}, {"sys_k1", "ソラネ"}, {"sys_t1", "ヒズリ"}};
// The character sliders 1511 to 1514, each on its channel 1 to 4.
constexpr Sample kCharacterSamples[] = {
    {"sys_s1", "レヴァ"}, {"sys_k1", "ソラネ"}, {"sys_t1", "ヒズリ"}, {"sys_y1", "その他"}};

bool IsCharacterSlider(std::int32_t id) { return id >= 1511 && id <= 1514; }

}  // namespace

// The row changes every 57 ms, so the moment of release picks the sample: tick 120 gives 120 / 57
// = 2, row 2.
std::int32_t SampleVoiceRow(std::uint32_t tickMilliseconds) { return static_cast<std::int32_t>((tickMilliseconds / 57) % 3); }

void AVGCCVoiceTrackBarBody::Reapply(std::int32_t id) {
    if (!m_voice) return;
    if (id == kVoiceSlider) {
        // The character levels work within the voice level, so their channels need refreshing too.
        for (std::int32_t channel : {kVoiceChannel, 1, 2, 3, 4}) m_voice->SetChannelVolume(channel, 0);
    } else if (IsCharacterSlider(id)) {
        m_voice->SetChannelVolume(id - 1510, 0);
    }
}

void AVGCCVoiceTrackBarBody::Sound(std::int32_t id) {
    if (id == kEffectSlider) {
        if (IKSeMng* effects = KLibIfSingleton<IKSeMng>::Get(IID_IKSeMng)) effects->PlayFile(kChime, false, nullptr);
        return;
    }
    if (!m_voice) return;
    if (id == kVoiceSlider) {
        // Any sample still playing, a character's included, keeps a new one from starting.
        if (m_voice->IsPlaying(KLibScVoiceMng::kAllChannels)) return;
        const Sample& sample = kVoiceSamples[SampleVoiceRow(platform::TickMilliseconds())];
        m_voice->Play(sample.file, sample.speaker, 0, kVoiceChannel);
        m_voice->Start(kVoiceChannel);
        return;
    }
    if (!IsCharacterSlider(id)) return;
    const std::int32_t channel = id - 1510;
    if (m_voice->IsPlaying(channel)) return;
    // The range check above keeps the index within 0 to 3.
    const Sample& sample = kCharacterSamples[channel - 1];
    m_voice->Play(sample.file, sample.speaker, 0, channel);
    m_voice->Start(channel);
    m_voice->Stop(kVoiceChannel, 0);
}

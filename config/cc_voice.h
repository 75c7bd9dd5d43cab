// The sound page's sliders that make themselves heard: the sound-effect
// slider plays a chime when released; the voice slider and the four
// per-character sliders re-apply their level to the samples playing and play
// a sample voice on the dialog's own voice player when released.
#pragma once

#include <cstdint>

#include "config/cc_kinds.h"
#include "config/config_dlg.h"
#include "director/voice/sc_voice_mng.h"
#include "kernel/ref_ptr.h"

class AVGCCVoiceTrackBarBody {
public:
    AVGCCVoiceTrackBarBody() : m_voice(SharedConfigVoiceMng()) {}
    // After the slider's own store: the level again on the channels it sets.
    void Reapply(std::int32_t id);
    // The end of a drag: the chime or a sample.
    void Sound(std::int32_t id);

private:
    ref_ptr<KLibScVoiceMng> m_voice;
};

template <std::int32_t Id>
class AVGCCVoiceTrackBar final : public AVGCCTrackBar<Id> {
public:
    bool Store(void* page) override {
        AVGCCTrackBar<Id>::Store(page);
        m_body.Reapply(Id);
        return false;
    }
    bool OnChanged(void*) override {
        m_body.Sound(Id);
        return false;
    }

private:
    AVGCCVoiceTrackBarBody m_body;
};

// The sample voice's row the voice slider plays at a tick: 0 to 2.
std::int32_t SampleVoiceRow(std::uint32_t tickMilliseconds);

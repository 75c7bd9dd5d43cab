// The "se_auto_mute" effect: fades another continual sound (found through
// "usr/ctrl_id" of its node, read every frame) down to -7000 over 1000 ms
// while a given character is among the page's speakers, and back to the
// sound's own level when the character no longer speaks.
//
// The restore level is the target's own volume (its "param/vol"), not full
// volume, and a restore writes only while its fade runs: the target's own
// fades are left alone while the character is silent.
#pragma once

#include <cstdint>
#include <string>

#include "director/effects/sc_effect.h"
#include "kernel/time_counter.h"

class SEAutoFader : public KLibScEffect {
public:
    static constexpr std::int32_t kRestore = 0;
    static constexpr std::int32_t kMute = 1;
    static constexpr std::int32_t kNoChange = 2;

    SEAutoFader() = default;

    void Configure(IKCDBNode* node, IKCDBNode* page) override;
    void Exec() override;
    void KillThread() override;

    std::int32_t GetDirection() const { return m_timer.GetState(); }
    std::int32_t GetStartVolume() const { return m_startVol; }

private:
    // The target's handle from its node; -1 when there is none.
    std::int32_t ReadTargetHandle(IKCDBNode* page) const;
    std::int32_t RestoreVolume(std::int32_t t) const;
    std::int32_t MuteVolume(std::int32_t t) const;

    // State: the fade direction (kRestore, kMute).
    KLibTimeCounter m_timer;
    std::string m_trueName;
    std::string m_targetId;
    std::int32_t m_handle = -1;
    std::int32_t m_startVol = 0;
    std::int32_t m_fromVol = 0;
    std::int32_t m_pending = kNoChange;
    // The restore fade has ended (or none was needed): nothing is written
    // until the direction changes.
    bool m_restored = true;
};

// Splits a speaker text at every full-width "@" and tells whether a piece
// equals the name exactly.
bool IsAmongSpeakers(const std::string& speakers, const std::string& name);

// The "se" and "se_loop" effects: a sound effect played once or looped
// through the sound-effect manager, faded in from -7000 to its volume when
// it starts and out to -7000 when the director ends it. Its handle is
// published under "usr/ctrl_id" of its continual-effect node, where an
// automatic mute finds it.
//
// The job is kept alive: it goes on fading out after the director has
// dropped it, and its removal from the job tree stops the sound.
#pragma once

#include <cstdint>
#include <string>

#include "director/effects/sc_effect.h"
#include "kernel/time_counter.h"

class Effect_Se : public KLibScEffect {
public:
    // States of the timer.
    static constexpr std::int32_t kIdle = 0;
    static constexpr std::int32_t kStart = 2;
    static constexpr std::int32_t kFadingIn = 3;
    static constexpr std::int32_t kPlaying = 4;
    static constexpr std::int32_t kFadeOutRequested = 5;
    static constexpr std::int32_t kFadingOut = 6;

    Effect_Se();

    void Configure(IKCDBNode* node, IKCDBNode* page) override;
    void OnActivate() override;
    void Exec() override;
    void KillThread() override;

    // The fade-out time the next end uses (the effect line's "se_stop" sets
    // it before it stops the effect).
    void SetFadeOutTime(std::int32_t ms) { m_fadeOutMs = ms; }
    std::int32_t GetState() const { return m_timer.GetState(); }
    std::int32_t GetHandle() const { return m_handle; }
    const std::string& GetPath() const { return m_path; }
    bool IsLooped() const { return m_loop; }

private:
    void Start();
    void FadeIn(std::int32_t t);
    void FadeOut(std::int32_t t);
    // Sets the sound's volume (nothing without a sound).
    void SetVolume(std::int32_t volume);
    void PublishHandle(std::int32_t handle);

    std::string m_path;
    std::string m_id;
    std::int32_t m_vol = 0;
    std::int32_t m_currentVol = 0;
    std::int32_t m_fadeInMs = 0;
    std::int32_t m_fadeOutMs = 1000;
    bool m_loop = false;
    std::int32_t m_handle = -1;
    KLibTimeCounter m_timer;
    bool m_ending = false;
};

// The fade values, in whole hundredths of a decibel.
std::int32_t SeFadeInVolume(std::int32_t vol, std::int32_t t, std::int32_t fadeMs);
std::int32_t SeFadeOutVolume(std::int32_t current, std::int32_t t, std::int32_t fadeMs);

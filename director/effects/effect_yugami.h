// The "yugami" continual effect: owns a wave distortion of the whole screen
// (an effector under the root job, above the scene), fades its strength in
// over "fadein_time" and, when the director ends it, out over
// "fadeout_time". Once faded out it leaves the job tree with its distortion,
// so that nothing keeps redrawing the screen for an effect no one sees.
//
// It stays in the job tree after the director has dropped it, so that the
// fade-out can run.
#pragma once

#include <cstdint>

#include "director/effects/sc_effect.h"
#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"

class KLibSpriteEffector;

class Effect_Yugami : public KLibScEffect {
public:
    // The timer's state.
    enum State : std::int32_t { kNotConfigured = 0, kFadingIn = 1, kFull = 2, kFadingOut = 3, kFadedOut = 4 };
    // The distortion's place under the root job, above the scene.
    static constexpr std::int32_t kDistortionKey = 10001;

    Effect_Yugami();
    ~Effect_Yugami() override;

    // With a node: takes "lx", "ly", "rad_rate", "spd_rate", "fadein_time"
    // and "fadeout_time" under its "param" (a running distortion keeps the
    // values it was built with; the fade times count from then on); the
    // first time, builds the distortion and starts the fade-in. A null node
    // starts the fade-out from full strength, unless it runs already; once
    // faded out, the effect leaves the tree.
    void Configure(IKCDBNode* node, IKCDBNode* page) override;
    // The fades, frame by frame.
    void Exec() override;
    void KillThread() override {}

    std::int32_t GetState() const { return m_timer.GetState(); }
    KLibSpriteEffector* GetDistortion() const;
    std::int32_t GetStepX() const { return m_stepX; }
    std::int32_t GetStepY() const { return m_stepY; }
    std::int32_t GetRate() const { return m_rate; }
    std::int32_t GetSecondRate() const { return m_secondRate; }
    std::int32_t GetFadeInTime() const { return m_fadeInTime; }
    std::int32_t GetFadeOutTime() const { return m_fadeOutTime; }

private:
    void ReadParams(IKCDBNode* node);
    void StartDistortion();
    // The effect and its distortion leave the job tree.
    void Leave();
    void SetStrength(std::uint8_t opacity);

    KLibTimeCounter m_timer;
    std::int32_t m_stepX = 200;
    std::int32_t m_stepY = 200;
    std::int32_t m_rate = 100;
    std::int32_t m_secondRate = 100;
    std::int32_t m_fadeInTime = 0;
    std::int32_t m_fadeOutTime = 0;
    ref_ptr<KLibSpriteEffector> m_distortion;
};

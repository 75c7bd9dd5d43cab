// The "shake" effect: moves the presented part of the screen ("sc") or
// display layers ("st" for the ten stand slots, or one named layer) along a
// sine or edge wave per axis, the amplitude decaying over a fade time, and
// puts everything back when the job tree removes it.
//
// Continual (with an id) it is made and ended by the director; the effect
// line also makes one itself for an immediate shake and waits until it has
// left the job tree (a shake without an id lasts 1000 ms when its "time"
// gives no duration).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "director/effects/sc_effect.h"
#include "kernel/time_counter.h"

class KLibSprite;

class Effect_ShakeLayer : public KLibScEffect {
public:
    struct BasePosition {
        float x = 0.0F;
        float y = 0.0F;
        float z = 0.0F;
    };

    Effect_ShakeLayer() = default;

    void Configure(IKCDBNode* node, IKCDBNode* page) override;
    void Exec() override;
    void KillThread() override;

    // --- What the configuration read (for the effect line and tests) ---
    std::int32_t GetDuration() const { return m_time[0]; }
    std::int32_t GetFadeTime() const { return m_time[1]; }
    std::int32_t GetEaseKind() const { return m_time[2]; }
    const std::string& GetTarget() const { return m_target; }
    // Amplitude, period and phase of an axis (0 x, 1 y).
    std::int32_t GetAmplitude(int axis) const { return m_amplitude[axis]; }
    std::int32_t GetPeriod(int axis) const { return m_period[axis]; }
    std::int32_t GetPhase(int axis) const { return m_phase[axis]; }
    std::int32_t GetEdge() const { return m_edge; }

    // The offset of one axis at t ms with decay a (0 when the axis does
    // not move).
    float AxisOffset(int axis, std::int32_t t, float decay) const;

private:
    // The layer names the target stands for: none for "sc" or an empty
    // target, the ten stand slots for "st", else the target itself.
    std::vector<std::string> LayerNames() const;
    KLibSprite* FindLayer(const std::string& name) const;
    void ReadTime(IKCDBNode* param);
    void ReadWaves(IKCDBNode* param);
    void RecordBasePositions();
    bool IsRequestRunning() const;
    void ShakeScreen(std::int32_t dx, std::int32_t dy);
    void ShakeLayer(const std::string& name, KLibSprite* layer, float dx, float dy);
    void RestoreScreen();
    void RestoreLayers();

    // Duration (0: until ended), fade time (0: no decay), ease kind.
    std::array<std::int32_t, 3> m_time{};
    std::string m_target;
    // x and y of each; the third integer stays 0.
    std::array<std::int32_t, 3> m_amplitude{};
    std::array<std::int32_t, 3> m_period{};
    std::array<std::int32_t, 3> m_phase{};
    std::int32_t m_edge = 0;
    // State 0 configured, not yet running; 1 running since the first frame.
    KLibTimeCounter m_timer;
    std::map<std::string, BasePosition> m_basePositions;
};

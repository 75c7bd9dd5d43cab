// The raster transition: every pixel row is shifted sideways by a sine wave
// whose phase alternates between neighbouring rows and travels with time.
// The old picture starts still and ripples more and more; the new scene
// fades in over it, rippling strongly at first and settling; a white flash
// peaks at half time.
#pragma once

#include <cstdint>

#include "device/display.h"
#include "image/bg.h"
#include "kernel/ref_ptr.h"

class SfRasterFade final : public KLibCounted<IKFaderPlugin> {
public:
    static constexpr std::uint8_t kFlashPeak = 80;

    // period: ms for the wave to travel one cycle; wavelength: rows per
    // cycle; the largest shifts of the old and the new rows in pixels. A
    // period or wavelength of 0 gives no wave.
    SfRasterFade(std::int32_t period, std::int32_t wavelength, std::int32_t oldAmplitude,
                 std::int32_t newAmplitude);
    ~SfRasterFade() override;

    std::uint32_t GetKind() override { return 0x3001; }
    void Begin(std::uint32_t total, IKBg* oldPicture) override;
    void Restart(std::uint32_t, IKBg*, IKBg*) override {}
    void Step(std::uint32_t total, std::uint32_t elapsed, IKBg* surface) override;
    void End() override;
    void Draw(IKBg* target, const KLibRect* rect, IKBg* surface) override;

    // For tests: the progress 0 to 255 and the wave's phase.
    float GetLevel() const { return m_level; }
    float GetPhase() const { return m_phase; }
    float GetPeriod() const { return m_period; }
    float GetWavelength() const { return m_wavelength; }
    std::int32_t GetOldAmplitude() const { return m_oldAmplitude; }
    std::int32_t GetNewAmplitude() const { return m_newAmplitude; }
    // The row's wave (-1 to 1) for row k counted from the bottom.
    float WaveOf(std::int32_t k) const;
    // The flash's strength at the current level.
    std::uint8_t Flash() const;

private:
    ref_ptr<IKBg> m_oldPicture;
    float m_period;
    float m_wavelength;
    std::int32_t m_oldAmplitude;
    std::int32_t m_newAmplitude;
    std::uint8_t m_flashPeak = kFlashPeak;
    float m_level = 0.0f;
    float m_phase = 0.0f;
};

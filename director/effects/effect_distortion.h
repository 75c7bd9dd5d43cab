// The wave distortion: a full-screen effector whose plug-in redraws the
// picture below through a coarse grid. Every inner grid point circles its
// place on a circle whose radius breathes, each with its own random speed and
// phase; border points slide along their border and corners stay, so the
// picture wobbles like heat haze without tearing at the screen's edges.
//
// The effector's opacity is the distortion's strength: below 255 the plain
// picture is drawn over the distorted one with the remaining opacity.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "sprite/sprite_effector.h"

class KLibEffectDistortion : public KLibSpriteEffector {
public:
    class DistortionPulugin;

    // Steps in pixels between grid columns and rows; rate scales the points'
    // phases and speeds, pulseScale how fast their radii breathe.
    KLibEffectDistortion(std::int32_t stepX, std::int32_t stepY, float rate, float pulseScale);
    ~KLibEffectDistortion() override;

    DistortionPulugin* GetDistortion() const { return m_distortion.Get(); }

private:
    ref_ptr<DistortionPulugin> m_distortion;
};

class KLibEffectDistortion::DistortionPulugin final : public KLibCounted<IKEffectorPlugin> {
public:
    // Drawn, and the whole layer redrawn every frame.
    static constexpr std::uint32_t kFlags = kEffectorRedrawAll | kEffectorDrawn;

    struct GridPoint {
        std::uint8_t fixedX = 0;  // first or last column: moves only up and down
        std::uint8_t fixedY = 0;  // first or last row: moves only sideways
        std::int32_t x = 0;       // place on the regular grid
        std::int32_t y = 0;
        float radius = 0.0f;
        float pulse = 0.0f;  // radians per ms of the radius' breathing
        float phase = 0.0f;  // radians
        float speed = 0.0f;  // radians per ms along the circle
        std::int32_t displacedX = 0;  // this frame's place
        std::int32_t displacedY = 0;
    };

    // Steps below 1 become 1.
    DistortionPulugin(std::int32_t stepX, std::int32_t stepY, float rate, float pulseScale);
    ~DistortionPulugin() override;

    std::uint32_t GetFlags() override { return kFlags; }
    // Enables the effector and starts the wave's clock at 0.
    void Begin(KLibSpriteEffector* effector) override;
    // Disables the effector and forgets it.
    void End() override;
    // Builds the grid from the first picture's size (three draws of
    // platform::Random15 per point: phase, speed, pulse), then moves it to
    // the clock's time. Always true: the wave never ends by itself.
    bool Update(IKBg* picture) override;
    void PreDraw(IKBg*, IKBg*) override {}
    // Each cell of the regular grid filled from the displaced cell of the
    // source, then the plain source over it at 255 - the effector's opacity.
    void Draw(IKBg* destination, const KLibRect* area, IKBg* source) override;

    // Places every point for a time in ms (what Update does after the build).
    void MoveGrid(std::uint32_t timeMs);

    std::int32_t GetStepX() const { return m_stepX; }
    std::int32_t GetStepY() const { return m_stepY; }
    std::int32_t GetColumns() const { return m_columns; }
    std::int32_t GetRows() const { return m_rows; }
    const std::vector<GridPoint>& GetGrid() const { return m_grid; }

private:
    void BuildGrid(std::int32_t width, std::int32_t height);
    GridPoint MakePoint(std::int32_t column, std::int32_t row, std::int32_t width, std::int32_t height) const;
    void DrawCell(IKBg* destination, const KLibRect* area, IKBg* source, std::size_t topLeft) const;

    std::int32_t m_stepX;
    std::int32_t m_stepY;
    std::int32_t m_columns = 0;
    std::int32_t m_rows = 0;
    float m_rate;
    float m_pulseScale;
    std::vector<GridPoint> m_grid;
    KLibSpriteEffector* m_effector = nullptr;  // not counted; set from Begin to End
    KLibTimeCounter m_timer;
};

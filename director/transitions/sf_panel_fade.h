// The panel transition: the old screen cut into a grid of at most 8 x 6
// square panels over the new scene. Each panel, at a moment set by one of
// eight order patterns, turns by up to 30 degrees, grows to 1.2 times its
// size and fades out over its own life.
#pragma once

#include <cstdint>
#include <vector>

#include "device/display.h"
#include "image/bg.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"

class SfPanelFade final : public KLibCounted<IKFaderPlugin> {
public:
    static constexpr std::int32_t kColumns = 8;
    static constexpr std::int32_t kRows = 6;
    static constexpr std::int32_t kPatterns = 8;

    struct Panel {
        std::int32_t centreX = 0;  // screen coordinates
        std::int32_t centreY = 0;
        std::int32_t start = 0;  // ms after the beginning
        std::uint8_t alpha = 255;
        KLibPoint source[4];  // in the canvas: top-left, top-right, bottom-left, bottom-right
        KLibPoint drawn[4];   // computed each step, same order
    };

    // pattern: the order table 0 to 7; any other number uses table 0.
    explicit SfPanelFade(std::int32_t pattern);
    ~SfPanelFade() override;

    std::uint32_t GetKind() override { return 0x3001; }
    // Builds the canvas and the panels from the old picture (not kept).
    void Begin(std::uint32_t total, IKBg* oldPicture) override;
    void Restart(std::uint32_t, IKBg*, IKBg*) override {}
    void Step(std::uint32_t total, std::uint32_t elapsed, IKBg* surface) override;
    // The canvas and the panels stay until the plug-in goes.
    void End() override {}
    void Draw(IKBg* target, const KLibRect* rect, IKBg* surface) override;

    // The order number of a grid cell in a pattern's table (table 0 for an
    // unknown pattern).
    static std::int32_t OrderOf(std::int32_t pattern, std::int32_t row, std::int32_t column);

    // For tests. The panels are ordered by start, latest first.
    const std::vector<Panel>& GetPanels() const { return m_panels; }
    std::int32_t GetPanelSize() const { return m_panelSize; }
    std::int32_t GetPanelTime() const { return m_panelTime; }
    std::int32_t GetSpread() const { return m_spread; }
    IKBg* GetCanvas() const { return m_canvas.Get(); }

private:
    void BuildCanvas(IKBg* oldPicture, const KLibSize& extent, std::int32_t columns, std::int32_t rows);
    void BuildPanels(const KLibSize& extent, std::int32_t columns, std::int32_t rows);
    void StepPanel(Panel& panel, std::uint32_t elapsed) const;

    std::int32_t m_panelSize = 0;
    std::int32_t m_panelTime = 0;
    std::int32_t m_spread = 0;
    ref_ptr<IKBg> m_canvas;
    std::vector<Panel> m_panels;
    std::int32_t m_pattern;
};

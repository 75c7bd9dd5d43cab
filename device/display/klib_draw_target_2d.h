// The 2D draw target: a surface the frame's sprites draw into, its clear
// colour and its dirty set (cells of 16 x 32 pixels).
#pragma once

#include <cstdint>

#include "device/draw_target.h"
#include "kernel/ref_ptr.h"

class KLibMultiRects;

class KLibDrawTarget2D final : public KLibCounted<IKDrawTarget> {
public:
    static constexpr std::int32_t kType = 1;
    static constexpr KLibSize kCellSize{16, 32};

    KLibDrawTarget2D();
    ~KLibDrawTarget2D() override;

    std::int32_t GetType() override;
    // A cleared surface without alpha (with a draw context, for
    // presentation) and the dirty set's grid over it; the dirty set itself
    // stays. At an unchanged size the surface object and its block are kept.
    HRESULT SetSize(const KLibSize* size) override;
    const KLibSize* GetSize() override;
    HRESULT SetClearColor(std::uint32_t argb) override;
    std::uint32_t GetClearColor() const { return m_clearColour; }
    // Fills with the clear colour at its alpha; nothing (0) when that alpha
    // is 0.
    HRESULT Clear(const KLibRect* rect) override;
    IKMultiRects* GetDirtyRects() override;
    IKBg* GetSurface() override;

private:
    KLibSize m_size;
    std::uint32_t m_clearColour = 0xFF000000u;
    ref_ptr<KLibMultiRects> m_dirty;
    ref_ptr<IKBg> m_surface;
};

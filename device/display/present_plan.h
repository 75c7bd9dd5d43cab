// What one presentation draws, worked out apart from any surface: the part
// of the frame copied (1:1 or stretched) to where, and the areas filled white
// (a view that shows nothing of the frame) or black (around the picture).
// The display carries a plan out on the presenter's staging picture or on the
// window's client span; every rectangle is clipped to both surfaces there.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/rect.h"

struct PresentPlan {
    // The copy: source rectangle of the frame surface onto destination; a
    // copy whose rectangles differ in size is a stretch. Empty when
    // source or destination is empty.
    KLibRect source;
    KLibRect destination;
    // Filled after the copy.
    std::vector<KLibRect> white;
    std::vector<KLibRect> black;

    bool HasCopy() const;
    bool IsStretch() const;
    // The bounding rectangle of everything the plan draws; empty for nothing.
    KLibRect Bounds() const;
};

// What a view and a surface share: the frame size and the mode.
struct PresentFrame {
    KLibRect view;                // V, frame coordinates
    std::int32_t frameWidth = 0;  // the frame surface
    std::int32_t frameHeight = 0;
    std::int32_t modeWidth = 0;  // W x H, the presentation surface
    std::int32_t modeHeight = 0;
};

// Presentation into the presenter's surface of the mode's size: the dirty
// rectangle R (presentation coordinates) copied 1:1 with black bands where
// the view leaves the frame (each band clipped to R); a view of another size
// than the mode stretched onto the surface; a view that misses the frame
// fills the surface white.
PresentPlan PlanPresenterFrame(const PresentFrame& frame, const KLibRect& dirty);

// Presentation into the window's client area C: the dirty rectangle R of the
// frame scaled by (sx, sy) and placed at D, with k frame rows hidden behind a
// full-screen menu bar; everything of C outside the picture black, the whole
// client white when the view misses the frame.
struct WindowPlacementOfFrame {
    KLibRect client;       // C
    KLibRect destination;  // D
    double scaleX = 1.0;
    double scaleY = 1.0;
    std::int32_t hiddenRows = 0;  // k
};
PresentPlan PlanWindowFrame(const PresentFrame& frame, const WindowPlacementOfFrame& placement,
                            const KLibRect& dirty);

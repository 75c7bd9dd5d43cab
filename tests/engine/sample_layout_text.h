// Rectangles of the sample's layout as text, so that a failed comparison
// shows both sides whole.
#pragma once

#include <string>

#include "tests/sprite/layered_picture_support.h"
#include "tools/sample_assets/sample_ui_layout.h"

inline std::string RectText(const sample_assets::LayoutRect& r) {
    return RectText(KLibRect{r.left, r.top, r.right, r.bottom});
}

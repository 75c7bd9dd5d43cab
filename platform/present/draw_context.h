// A draw context: what other code draws into a picture's pixels through (the
// text renderer, the presenter's upload). On every backend it is a plain
// record over the picture's pixel block; the picture makes it when it is
// created to carry one and releases it when its storage goes.
#pragma once

#include <cstdint>

namespace platform {

struct DrawContext {
    std::uint32_t* pixels = nullptr;  // the top row's first pixel
    std::int32_t pitch = 0;           // bytes from one row to the next
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A draw context over the block, or null when none can be made.
DrawContext* CreateDrawContext(std::uint32_t* pixels, std::int32_t pitch, std::int32_t width,
                               std::int32_t height);
// Releases a context made by CreateDrawContext; null is ignored.
void DeleteDrawContext(DrawContext* context);

// Tests make the next `count` creations fail (0: none fails).
void FailDrawContextCreationsForTesting(int count);

}  // namespace platform

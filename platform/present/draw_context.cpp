#include "platform/present/draw_context.h"

#include <atomic>
#include <new>

namespace platform {

namespace {

std::atomic<int> g_failuresLeft{0};

// Takes one of the failures tests asked for; false when none is left.
bool TakeTestFailure() {
    int left = g_failuresLeft.load();
    while (left > 0) {
        if (g_failuresLeft.compare_exchange_weak(left, left - 1)) return true;
    }
    return false;
}

}  // namespace

DrawContext* CreateDrawContext(std::uint32_t* pixels, std::int32_t pitch, std::int32_t width,
                               std::int32_t height) {
    if (TakeTestFailure()) return nullptr;
    return new (std::nothrow) DrawContext{pixels, pitch, width, height};
}

void DeleteDrawContext(DrawContext* context) { delete context; }

void FailDrawContextCreationsForTesting(int count) { g_failuresLeft.store(count > 0 ? count : 0); }

}  // namespace platform

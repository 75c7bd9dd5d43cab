#include "image/blt_sequence.h"

#include <cstring>
#include <vector>

#include "image/blt_geometry.h"
#include "image/blt_rows.h"
#include "image/klib_bg.h"

namespace {

bool SameRect(const KLibRect& a, const KLibRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// One step of the row-by-row form: the row its source gives to destination
// row j, and what it does with it.
struct RowStep {
    SurfaceBase source;
    BlendOpaKernel kernel;  // null: a copy
    int level;
};

// The row-by-row form of the steps, when it draws what Blt would: the same
// kernels Blt takes for a destination without alpha and an unscaled source
// without alpha (a copy at 255, the opacity row below it, the additive row),
// over one rectangle for all of them. False otherwise (nothing drawn).
bool DrawRowByRow(IKBg& target, const KLibRect* clip, std::initializer_list<WholePictureBlt> steps) {
    if (!dynamic_cast<KLibBg*>(&target) || target.HasAlpha()) return false;
    const SurfaceBase dst = SurfaceOf(target);
    const BltRowSet& rows = ChosenBltRows();
    std::vector<RowStep> plan;
    BltGeometry shared;
    for (const WholePictureBlt& step : steps) {
        if (!step.source || step.level == 0) continue;
        if (step.source == &target || !dynamic_cast<KLibBg*>(step.source) || step.source->HasAlpha()) return false;
        if (step.mode != kBltNormal && step.mode != kBltAdditive) return false;
        const SurfaceBase src = SurfaceOf(*step.source);
        BltGeometry g;
        if (!dst.SetupGeometry(g, src, 0, 0, nullptr, nullptr, clip) || !g.unscaled) return false;
        if (plan.empty()) {
            shared = g;
        } else if (!SameRect(g.destination, shared.destination) || !SameRect(g.source, shared.source)) {
            return false;
        }
        BlendOpaKernel kernel = nullptr;
        if (step.mode == kBltAdditive)
            kernel = rows.xrgbAdd;
        else if (step.level != 255)
            kernel = rows.xrgbOpa;
        plan.push_back(RowStep{src, kernel, step.level});
    }
    if (plan.empty()) return true;
    const std::int32_t width = shared.destination.right - shared.destination.left;
    const std::int32_t height = shared.destination.bottom - shared.destination.top;
    for (std::int32_t j = 0; j < height; ++j) {
        std::uint32_t* d = dst.Row(shared.destination.top + j) + shared.destination.left;
        for (const RowStep& step : plan) {
            const std::uint32_t* s = step.source.Row(shared.source.top + j) + shared.source.left;
            if (step.kernel)
                step.kernel(d, s, width, step.level);
            else
                std::memcpy(d, s, static_cast<std::size_t>(width) * 4);
        }
    }
    return true;
}

}  // namespace

void BltWholePictures(IKBg& target, const KLibRect* clip, std::initializer_list<WholePictureBlt> steps) {
    if (DrawRowByRow(target, clip, steps)) return;
    for (const WholePictureBlt& step : steps) {
        if (!step.source || step.level == 0) continue;
        target.Blt(step.source, 0, 0, step.level, nullptr, nullptr, clip, step.mode);
    }
}

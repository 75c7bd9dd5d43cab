#include "image/lanczos_resize.h"

#include <algorithm>
#include <memory>

#include "image/bg.h"
#include "image/lanczos_blt.h"
#include "kernel/cpu.h"
#include "platform/system/parallel.h"

namespace {

constexpr std::int32_t kLanczosChunksPerWorker = 4;

bool Usable(IKBg* picture) {
    if (!picture || !picture->GetPixels()) return false;
    const KLibSize extent = *picture->GetExtent();
    return extent.width >= 1 && extent.height >= 1;
}

}  // namespace

HRESULT LanczosResizeWith(IKBg* source, IKBg* target, const LanczosSettings& settings) {
    if (!Usable(source) || !Usable(target)) return E_FAIL;
    const KLibSize from = *source->GetExtent();
    const KLibSize to = *target->GetExtent();
    if (from.width == to.width) {
        target->CopyFrom(source);
        return S_OK;
    }
    const bool enlarge = from.width < to.width;
    // Several chunks a worker, taken as the threads come: a worker the
    // scheduler has paused then holds the resize back by one small chunk.
    const std::int32_t wanted = settings.workers > 1 ? settings.workers * kLanczosChunksPerWorker : 1;
    const std::int32_t chunks = std::max(1, std::min(wanted, enlarge ? from.height : to.height));
    platform::ParallelFor(static_cast<std::size_t>(chunks), [&](std::size_t index) {
        // Each chunk has its filter and its weights to itself.
        std::unique_ptr<KLibLanczosBlt> filter;
        if (enlarge) {
            filter = std::make_unique<KLibLanczos3Blt_el>(settings);
        } else {
            filter = std::make_unique<KLibLanczos3Blt_rd>(settings);
        }
        filter->Blt(source, target, chunks, static_cast<std::int32_t>(index));
    });
    return S_OK;
}

HRESULT LanczosResize(IKBg* source, IKBg* target) {
    // The processor description is made here, on the calling thread, before
    // any chunk runs.
    const KLibCPU& cpu = GetCPU();
    LanczosSettings settings;
    settings.workers = static_cast<std::int32_t>(std::max<std::uint32_t>(cpu.GetThreadNum(), 1));
    settings.sse = cpu.IsSseEnabled();
    return LanczosResizeWith(source, target, settings);
}

// "AMAP" alpha-map files from arbitrary bytes: the header check keeps the
// stream's position, a refused file leaves the map as it was, and a file
// that loads saves and loads again to the same map.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/mem_stream.h"
#include "image/alpha_map.h"
#include "kernel/ref_ptr.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool SameMap(IKAlphaMap& a, IKAlphaMap& b) {
    const KLibSize ea = *a.GetExtent(), eb = *b.GetExtent();
    if (ea.width != eb.width || ea.height != eb.height || a.GetPitch() != b.GetPitch()) return false;
    const std::size_t bytes = static_cast<std::size_t>(a.GetPitch()) * static_cast<std::size_t>(ea.height);
    return std::memcmp(a.GetPixels(), b.GetPixels(), bytes) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInputStream source(data, size);
    auto map = ref_ptr<KLibAlphaMap>::New();
    if (map->Create(3, 2) != S_OK) __builtin_trap();
    map->GetPixels()[4] = 0x5A;

    map->CanLoad(source.Get());
    if (source.Get()->Tell() != 0) __builtin_trap();
    if (map->Load(source.Get()) != S_OK) {
        if (map->GetExtent()->width != 3 || map->GetExtent()->height != 2 || map->GetPixels()[4] != 0x5A)
            __builtin_trap();
        return 0;
    }
    auto saved = ref_ptr<KLibMemStream>::New();
    if (map->Save(saved.Get()) != S_OK) __builtin_trap();
    saved->Seek(0);
    auto reloaded = ref_ptr<KLibAlphaMap>::New();
    if (reloaded->Load(saved.Get()) != S_OK || !SameMap(*map, *reloaded)) __builtin_trap();
    return 0;
}

/*
 * Builds and reuses tables that turn a source alpha into source and destination weights at one
 * opacity. The returned reference is to the calling thread's cache, so a later call of the same
 * function with another opacity overwrites it.
 */
#include "image/blt_weights.h"

#include "image/blt_pixels.h"

namespace {

// Both key words stay at or below 0xFFFFFF for opacities up to 255, so this start value matches
// none and the first call fills the tables.
thread_local WeightCache t_normalWeights{{0xFFFFFFFFu, 0xFFFFFFFFu}, {}, {}};
thread_local WeightCache t_additiveWeights{{0, 0}, {}, {}};

}  // namespace

const WeightCache& NormalWeights(std::uint32_t opacity) {
    WeightCache& cache = t_normalWeights;
    const std::uint32_t key[2] = {(255 - opacity) * 0x010101u, opacity * 0x010101u};
    if (cache.key[0] != key[0] || cache.key[1] != key[1]) {
        for (std::uint32_t a = 0; a < 256; ++a) {
            cache.source[a] = static_cast<std::uint16_t>(blt::OpacityWeight(a, opacity));
            // At opacity 128, alpha 128 gives source 64 and dest 191.
            cache.dest[a] = static_cast<std::uint16_t>(255 - cache.source[a]);
        }
        cache.key[0] = key[0];
        cache.key[1] = key[1];
    }
    return cache;
}

const WeightCache& AdditiveWeights(std::uint32_t opacity) {
    WeightCache& cache = t_additiveWeights;
    const std::uint32_t key[2] = {blt::kColourBytes, opacity * 0x010101u};
    if (cache.key[0] != key[0] || cache.key[1] != key[1]) {
        for (std::uint32_t a = 0; a < 256; ++a) {
            cache.source[a] = static_cast<std::uint16_t>(blt::OpacityWeight(a, opacity));
            cache.dest[a] = 255;
        }
        cache.key[0] = key[0];
        cache.key[1] = key[1];
    }
    return cache;
}

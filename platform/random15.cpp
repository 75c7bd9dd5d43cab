/*
 * Steps one process-wide 32-bit linear congruential state atomically and returns bits 16 to 30 of
 * the new state.
 */
#include "platform/random15.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<std::uint32_t> g_state{1};

constexpr std::uint32_t Next(std::uint32_t state) { return state * 214013u + 2531011u; }

}  // namespace

int Random15() {
    std::uint32_t state = g_state.load(std::memory_order_relaxed);
    std::uint32_t next = Next(state);
    while (!g_state.compare_exchange_weak(state, next, std::memory_order_relaxed)) next = Next(state);
    // From state 1 the next is 2745024, so the result is 41.
    return static_cast<int>((next >> 16) & 0x7FFF);
}

void SeedRandom15(std::uint32_t seed) { g_state.store(seed, std::memory_order_relaxed); }

}  // namespace platform

/*
 * Keeps one linear congruential state in an atomic word that all threads draw from. Random15 moves
 * it one step and returns bits 16 to 30 of the new state; ReserveRandom15 jumps it over many steps
 * and hands the old state to a private run. SeedRandom15 simply overwrites the state.
 */
#include "platform/system/random15.h"

#include <atomic>

namespace platform {

namespace {

constexpr std::uint32_t kMultiplier = 214013u;
constexpr std::uint32_t kIncrement = 2531011u;

std::atomic<std::uint32_t> g_state{1};

constexpr std::uint32_t Next(std::uint32_t state) { return state * kMultiplier + kIncrement; }

// The state `count` steps after `state`, in O(log count): the affine steps
// x -> a x + c compose by squaring (mod 2^32, which unsigned arithmetic is).
constexpr std::uint32_t JumpAhead(std::uint32_t state, std::uint32_t count) {
    std::uint32_t multiplier = 1;
    std::uint32_t increment = 0;
    std::uint32_t stepMultiplier = kMultiplier;
    std::uint32_t stepIncrement = kIncrement;
    while (count != 0) {
        if (count & 1u) {
            multiplier *= stepMultiplier;
            increment = increment * stepMultiplier + stepIncrement;
        }
        // Applying x -> a x + c twice adds c(a + 1); this needs the multiplier before it is
        // squared, so the order of these two lines matters.
        stepIncrement = stepIncrement * (stepMultiplier + 1u);
        stepMultiplier *= stepMultiplier;
        count >>= 1;
    }
    return state * multiplier + increment;
}

static_assert(JumpAhead(1u, 0) == 1u);
static_assert(JumpAhead(1u, 1) == Next(1u));
static_assert(JumpAhead(1u, 3) == Next(Next(Next(1u))));

}  // namespace

int Random15() {
    std::uint32_t state = g_state.load(std::memory_order_relaxed);
    std::uint32_t next = Next(state);
    while (!g_state.compare_exchange_weak(state, next, std::memory_order_relaxed)) next = Next(state);
    return static_cast<int>((next >> 16) & 0x7FFF);
}

void SeedRandom15(std::uint32_t seed) { g_state.store(seed, std::memory_order_relaxed); }

Random15Run ReserveRandom15(std::uint32_t count) {
    std::uint32_t state = g_state.load(std::memory_order_relaxed);
    // A failed exchange reloads `state`, so the jump is computed afresh from what the other thread
    // left.
    while (!g_state.compare_exchange_weak(state, JumpAhead(state, count), std::memory_order_relaxed)) {
    }
    // The run gets the state before the jump, because its Next steps first and then returns.
    return Random15Run(state);
}

}  // namespace platform

// The 15-bit pseudo-random generator the engine uses wherever its behaviour
// depends on that range (the C runtime's rand() on the engine's first
// platform): values 0 to 32767, the same sequence for the same seed.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr int kRandom15Max = 32767;

// One generator of the process, shared by every thread (each call is atomic).
// Seed 1 at start.
int Random15();
void SeedRandom15(std::uint32_t seed);

// A run of draws taken from the shared generator at once: Next gives the
// values `count` calls of Random15 would have given, in their order, without
// touching the shared state again. Drawing more than `count` values from a
// run repeats draws another caller may also get.
class Random15Run {
public:
    explicit Random15Run(std::uint32_t state) : m_state(state) {}

    int Next() {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

    // The next N draws at once, the same values as N calls of Next: each is
    // computed straight from the present state, so they do not wait on one
    // another.
    template <int N>
    void Take(int (&values)[N]) {
        constexpr Steps<N> steps{};
        for (int k = 0; k < N; ++k)
            values[k] = static_cast<int>(((steps.multiplier[k] * m_state + steps.increment[k]) >> 16) & 0x7FFF);
        m_state = steps.multiplier[N - 1] * m_state + steps.increment[N - 1];
    }

private:
    // The state after k + 1 steps as multiplier x state + increment.
    template <int N>
    struct Steps {
        std::uint32_t multiplier[N]{};
        std::uint32_t increment[N]{};
        constexpr Steps() {
            std::uint32_t m = 1;
            std::uint32_t c = 0;
            for (int k = 0; k < N; ++k) {
                m *= 214013u;
                c = c * 214013u + 2531011u;
                multiplier[k] = m;
                increment[k] = c;
            }
        }
    };

    std::uint32_t m_state;
};

// Moves the shared generator past `count` draws with one atomic update and
// returns the run of those draws.
Random15Run ReserveRandom15(std::uint32_t count);

}  // namespace platform

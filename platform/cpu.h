// Facts about the processors this process runs on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

// The most processors the engine counts; more only contend for the same work.
inline constexpr std::uint32_t kMaxLogicalProcessors = 256;

// The number of processors this process may run on (its affinity set),
// capped at kMaxLogicalProcessors; 1 when the set cannot be read.
std::uint32_t LogicalProcessorCount();

// True when the processor runs both SSE and SSE2 code (x86-64 only).
bool SupportsSse();

// Tests replace the raw affinity reading (nullopt: the set cannot be read)
// and the feature test; an empty function restores the real one. The cap
// and the fallback to 1 still apply to an injected reading.
void SetProcessorCountSourceForTesting(std::function<std::optional<std::uint32_t>()> source);
void SetSseSourceForTesting(std::function<bool()> source);

}  // namespace platform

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

// The four registers one CPUID leaf answers (sub-leaf 0).
struct CpuidRegisters {
    std::uint32_t eax = 0;
    std::uint32_t ebx = 0;
    std::uint32_t ecx = 0;
    std::uint32_t edx = 0;
};

// What CPUID answers for the leaf, as the processor gives it (a leaf beyond the
// highest one it offers included); nothing on a processor without CPUID, which
// is every processor but x86-64 here.
std::optional<CpuidRegisters> QueryCpuid(std::uint32_t leaf);

// True when AVX2 code may run: the processor has it and the operating system
// saves the wide registers.
bool SupportsAvx2();

// True when AVX-512 code using its F, BW, DQ and VL parts may run: the
// processor has them and the operating system saves their registers. Asked
// of the processor once.
bool SupportsAvx512();
// True where that AVX-512 code may also use VNNI's dot products.
bool SupportsAvx512Vnni();

// Tests replace the raw affinity reading (nullopt: the set cannot be read)
// and the feature tests; an empty function restores the real one. The cap
// and the fallback to 1 still apply to an injected reading.
void SetProcessorCountSourceForTesting(std::function<std::optional<std::uint32_t>()> source);
void SetSseSourceForTesting(std::function<bool()> source);
void SetAvx2SourceForTesting(std::function<bool()> source);

}  // namespace platform

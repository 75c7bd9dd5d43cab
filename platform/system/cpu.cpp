/*
 * Tells how many processors this process may use and which vector instructions it may run. The
 * count, SSE and AVX2 questions go first to a replaceable function and, where that is empty, to
 * the real detection. The AVX-512 answers have no replacement and are kept after the first call.
 */
#include "platform/system/cpu.h"

#include <sched.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <cerrno>
#include <cstddef>

#include <mutex>
#include <utility>

namespace platform {
namespace {

// Guards the three sources below and is held while one runs, so a source must not call a function
// here that takes it again.
std::mutex g_sourceMutex;
std::function<std::optional<std::uint32_t>()> g_countSource;
std::function<bool()> g_sseSource;
std::function<bool()> g_avx2Source;

// The affinity set, read with a set large enough for the machine: a fixed
// cpu_set_t fails with EINVAL on machines with more than 1024 processors.
std::optional<std::uint32_t> ReadAffinityCount() {
    // Tries 1024, 2048 and so on up to 65536 processors; only EINVAL, the sign of a set too small,
    // leads to the next size.
    for (int processors = 1024; processors <= 65536; processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(processors);
        if (!set) return std::nullopt;
        const std::size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, set);
        const int result = sched_getaffinity(0, size, set);
        // Saved at once, because the calls that follow may change errno.
        const int error = errno;
        const int count = result == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (result == 0) {
            if (count <= 0) return std::nullopt;
            return static_cast<std::uint32_t>(count);
        }
        if (error != EINVAL) return std::nullopt;
    }
    return std::nullopt;
}

bool DetectSse() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse") && __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

// The compiler's query asks the operating system too (XGETBV), so a yes
// means AVX2 code may run.
bool DetectAvx2() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// As for AVX2, the compiler's query asks the operating system too.
bool DetectAvx512() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

// Asks for VNNI alone; SupportsAvx512Vnni joins it with the other AVX-512 parts.
bool DetectAvx512Vnni() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512vnni");
#else
    return false;
#endif
}

}  // namespace

std::uint32_t LogicalProcessorCount() {
    std::optional<std::uint32_t> count;
    {
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        count = g_countSource ? g_countSource() : ReadAffinityCount();
    }
    // An unreadable or zero count becomes 1, so callers can divide work by it; 300 would become
    // 256.
    if (!count || *count == 0) return 1;
    return *count > kMaxLogicalProcessors ? kMaxLogicalProcessors : *count;
}

bool SupportsSse() {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    return g_sseSource ? g_sseSource() : DetectSse();
}

std::optional<CpuidRegisters> QueryCpuid(std::uint32_t leaf) {
#if defined(__x86_64__)
    CpuidRegisters registers;
    // The count form sets the sub-leaf to 0 explicitly, since some leaves read it, and does not
    // compare the leaf with the highest one offered.
    __cpuid_count(leaf, 0, registers.eax, registers.ebx, registers.ecx, registers.edx);
    return registers;
#else
    (void)leaf;
    return std::nullopt;
#endif
}

bool SupportsAvx2() {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    return g_avx2Source ? g_avx2Source() : DetectAvx2();
}

bool SupportsAvx512() {
    // A function-local static is initialised once, even when several threads arrive together;
    // later calls only read it.
    static const bool avx512 = DetectAvx512();
    return avx512;
}

bool SupportsAvx512Vnni() {
    static const bool vnni = SupportsAvx512() && DetectAvx512Vnni();
    return vnni;
}

void SetProcessorCountSourceForTesting(std::function<std::optional<std::uint32_t>()> source) {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_countSource = std::move(source);
}

void SetSseSourceForTesting(std::function<bool()> source) {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_sseSource = std::move(source);
}

void SetAvx2SourceForTesting(std::function<bool()> source) {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_avx2Source = std::move(source);
}

}  // namespace platform

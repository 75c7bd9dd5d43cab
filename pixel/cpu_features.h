// The processor feature word: which instruction sets the processor offers,
// found once per process before the kernel table is filled.
//
// Bits: 0x0F family (4 without CPUID and for family 4, else CPUID's 4-bit
// family field), 0xF0 vendor code, 0x10000 an x87 unit, 0x20000 MMX,
// 0x40000 3DNow!, 0x80000 SSE, 0x100000 CMOV, 0x200000 extended 3DNow!,
// 0x400000 MMX extensions (also set with SSE), 0x800000 SSE2, 0x1000000
// time-stamp counter. The kernel selection reads MMX, MMX extensions, SSE and
// CMOV; the rest is computed and drives nothing.
#pragma once

#include <cstdint>

#include "platform/system/cpu.h"

inline constexpr std::uint32_t kCpuFpu = 0x10000;
inline constexpr std::uint32_t kCpuMmx = 0x20000;
inline constexpr std::uint32_t kCpu3DNow = 0x40000;
inline constexpr std::uint32_t kCpuSse = 0x80000;
inline constexpr std::uint32_t kCpuCmov = 0x100000;
inline constexpr std::uint32_t kCpu3DNowExt = 0x200000;
inline constexpr std::uint32_t kCpuMmxExt = 0x400000;
inline constexpr std::uint32_t kCpuSse2 = 0x800000;
inline constexpr std::uint32_t kCpuTsc = 0x1000000;

// The word the library's set-up chose; read by the kernel selection only.
extern std::uint32_t CpuFeatureFlags;

// What detection learns from the processor: the outcomes of its probes and
// the CPUID registers it reads. Every x86-64 processor has an x87 unit and
// CPUID, so the probes are not issued there; tests set any outcome.
struct ProcessorFacts {
    bool isX86 = true;                     // false: a build for another processor
    bool x87Works = true;                  // the x87 unit probe
    bool hasCpuid = true;                  // the flags-register ID test
    std::uint8_t flagsAfterDivision = 0;   // low flags byte after 5 / 2 (no CPUID)
    platform::CpuidRegisters leaf0;        // vendor string in EBX, EDX, ECX
    platform::CpuidRegisters leaf1;        // family (EAX), features (EDX)
    platform::CpuidRegisters extendedMax;  // leaf 0x80000000: highest extended leaf
    platform::CpuidRegisters extended1;    // leaf 0x80000001, read when it exists
    bool osRunsSse = true;                 // the operating system saves SSE state
};

// The feature word detection gives for these facts (the SSE correction not
// applied): 0 without an x87 unit, 0x10000 for another processor.
std::uint32_t CpuFeatureWordFrom(const ProcessorFacts& facts);

// The word with SSE and SSE2 cleared when the operating system cannot run SSE
// code; the MMX-extension bit stays.
std::uint32_t WithOperatingSystemSse(std::uint32_t word, bool osRunsSse);

// The facts of the processor this process runs on.
ProcessorFacts ReadProcessorFacts();

// The feature word of this processor.
std::uint32_t DetectCpuFeatures();

// Detection with the SSE correction: the word the set-up uses. On x86-64 the
// processor faults neither in detection nor on an SSE instruction, so no
// fault guard is needed and the fallback word 0x30000 cannot arise.
std::uint32_t DetectCpuFeaturesGuarded();

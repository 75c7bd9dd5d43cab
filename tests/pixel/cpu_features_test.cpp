// The feature word as a pure function of what the processor answers, and the
// word of the machine the tests run on.
#include "pixel/cpu_features.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Leaf 0 spells the vendor in EBX, EDX, ECX.
platform::CpuidRegisters VendorLeaf(const char (&vendor)[13]) {
    // The parameter type admits just 12 characters plus the terminator, so a vendor literal of
    // another length does not compile; hence the trailing space in the UMC one. "GenuineIntel"
    // splits into "Genu" for EBX, "ineI" for EDX and "ntel" for ECX.
    platform::CpuidRegisters leaf;
    leaf.eax = 0x16;
    std::memcpy(&leaf.ebx, vendor, 4);
    std::memcpy(&leaf.edx, vendor + 4, 4);
    std::memcpy(&leaf.ecx, vendor + 8, 4);
    return leaf;
}

// Turns bit positions into a mask: {4, 15} gives 0x8010. Positions must lie in 0 to 31, and the
// unsigned 1u lets bit 31 be set without signed overflow.
constexpr std::uint32_t Bits(std::initializer_list<int> bits) {
    std::uint32_t value = 0;
    for (int bit : bits) value |= 1u << bit;
    return value;
}

// An Intel processor of family 6: TSC, CMOV, MMX, SSE, SSE2 in leaf 1; the
// extended leaf reports bits the word does not take.
ProcessorFacts IntelFacts() {
    ProcessorFacts facts;
    facts.leaf0 = VendorLeaf("GenuineIntel");
    facts.leaf1.eax = 0x000906EA;  // family field 6
    facts.leaf1.edx = Bits({4, 15, 23, 25, 26});
    facts.extendedMax.eax = 0x80000008;
    facts.extended1.edx = Bits({11, 20, 29});
    return facts;
}

struct WordCase {
    const char* what;
    ProcessorFacts facts;
    std::uint32_t word;
};

// Cases start from the Intel facts and change what they are about; push_back stores a copy, so
// facts can be reused. Where no reset stands between two cases, the second keeps the first one's
// changes.
std::vector<WordCase> WordCases() {
    std::vector<WordCase> cases;
    ProcessorFacts facts;

    facts = IntelFacts();
    facts.x87Works = false;
    cases.push_back({"the x87 probe fails", facts, 0});

    facts = IntelFacts();
    facts.hasCpuid = false;
    // Bit 1 of the x86 flags register always reads as 1, so 0x02 means that no flag is set.
    facts.flagsAfterDivision = 0x02;
    cases.push_back({"no CPUID, the division leaves the flags clear (Cyrix)", facts, 0x10044});
    facts.flagsAfterDivision = 0x16;
    cases.push_back({"no CPUID, the division sets flags (Intel)", facts, 0x10014});

    // In the x86 words that are not 0, the lowest hex digit carries the family and the next one
    // the vendor, here 6 and 1; the feature bits start at 0x10000, which is kCpuFpu.
    cases.push_back({"Intel, family 6", IntelFacts(), 0x1DB0016});

    facts = IntelFacts();
    facts.leaf0 = VendorLeaf("AuthenticAMD");
    facts.leaf1.eax = 0x00A20F12;  // family field 15, extended family 8
    facts.extended1.edx = Bits({15, 22});
    cases.push_back({"AMD Zen, family 15 and above stored as 15", facts, 0x1DB002F});

    facts = IntelFacts();
    facts.leaf1.eax = 0x00000480;  // family 4
    facts.leaf1.edx = Bits({23});
    cases.push_back({"family 4 gets no feature bit", facts, 0x10014});

    facts = IntelFacts();
    facts.leaf1.edx = Bits({23});  // MMX only
    // 0x80000000 says that leaf 0x80000001 is not on offer, so the bits put into extended1 must
    // leave no trace in the word.
    facts.extendedMax.eax = 0x80000000;
    facts.extended1.edx = Bits({15, 22, 30, 31});  // not read
    cases.push_back({"no extended feature leaf, no SSE", facts, 0x10016 | kCpuMmx});

    facts = IntelFacts();
    facts.extended1.edx = 0;
    cases.push_back({"SSE brings the MMX extensions", facts, 0x1DB0016});

    facts = IntelFacts();
    facts.leaf1.edx = 0;
    facts.extended1.edx = Bits({15});
    cases.push_back({"CMOV from the extended leaf alone", facts, 0x10016 | kCpuCmov});

    facts = IntelFacts();
    facts.leaf1.edx = 0;
    facts.extended1.edx = Bits({31, 30, 22});
    cases.push_back({"3DNow!, its extensions and the MMX extensions", facts,
                     0x10016 | kCpu3DNow | kCpu3DNowExt | kCpuMmxExt});

    // Until facts is next reset just the vendor string changes, so the expected words differ in
    // the vendor digit alone: 3 for Centaur, 4 for Cyrix, 7 for UMC, and 0 for an unknown one.
    facts = IntelFacts();
    facts.leaf0 = VendorLeaf("HygonGenuine");
    cases.push_back({"an unknown vendor", facts, 0x1DB0006});
    facts.leaf0 = VendorLeaf("CentaurHauls");
    cases.push_back({"Centaur", facts, 0x1DB0036});
    facts.leaf0 = VendorLeaf("UMC UMC UMC ");
    cases.push_back({"UMC", facts, 0x1DB0076});
    facts.leaf0 = VendorLeaf("CyrixInstead");
    cases.push_back({"Cyrix", facts, 0x1DB0046});
    facts.leaf0 = VendorLeaf("AMD ISBETTER");
    cases.push_back({"AMD's early string", facts, 0x1DB0026});
    facts.leaf0 = VendorLeaf("AMDisbetter!");
    cases.push_back({"an AMD string that is not spelled like the others", facts, 0x1DB0006});

    facts = IntelFacts();
    facts.isX86 = false;
    cases.push_back({"another processor", facts, 0x10000});
    return cases;
}

TEST(CpuFeatureWord, FollowsTheProcessorsAnswers) {
    for (const WordCase& c : WordCases())
        EXPECT_EQ(CpuFeatureWordFrom(c.facts), c.word) << c.what << ": " << std::hex << CpuFeatureWordFrom(c.facts);
}

// When the operating system cannot run SSE code, SSE and SSE2 go and the MMX
// extensions stay; a word without SSE is left alone.
TEST(CpuFeatureWord, TheOperatingSystemsSseCorrection) {
    EXPECT_EQ(WithOperatingSystemSse(0x1DB0016, false), 0x1DB0016u & ~(kCpuSse | kCpuSse2));
    EXPECT_NE(WithOperatingSystemSse(0x1DB0016, false) & kCpuMmxExt, 0u);
    EXPECT_EQ(WithOperatingSystemSse(0x1DB0016, true), 0x1DB0016u);
    EXPECT_EQ(WithOperatingSystemSse(kCpuSse2 | kCpuMmx, false), kCpuSse2 | kCpuMmx);
}

TEST(CpuFeatureWord, ThisMachine) {
    // Detection, its guarded form and the pure function fed with this processor's facts must give
    // the same word.
    const std::uint32_t word = DetectCpuFeatures();
    EXPECT_EQ(word, CpuFeatureWordFrom(ReadProcessorFacts()));
    EXPECT_EQ(DetectCpuFeaturesGuarded(), word);
#if defined(__x86_64__)
    // These features come with x86-64, so they can be required of the machine; masking keeps its
    // vendor, family and optional features from failing the test.
    const std::uint32_t baseline = kCpuFpu | kCpuMmx | kCpuSse | kCpuCmov | kCpuMmxExt | kCpuSse2 | kCpuTsc;
    EXPECT_EQ(word & baseline, baseline) << std::hex << word;
#else
    EXPECT_EQ(word, kCpuFpu);
#endif
}

}  // namespace

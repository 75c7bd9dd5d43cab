// Which tier each replaceable entry takes for a feature word, and the tables
// the selection leaves.
#include "pixel/simd_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pixel/rule_table16.h"

namespace {

using enum SimdTier;

// The entries that MMX alone decides (the second 24-bit conversion entry
// shares the first one's twin).
const std::vector<std::string_view> kMmxOnly = {
    "AlphaStretchLine", "PremulAlphaStretchLine", "PremulAlphaBilinearLine", "PremulAlphaBilinearOpaLine",
    "PremulAlphaAffineBilinearLine", "PremulAlphaAffineBilinearOpaLine", "CopyStretchOpaLine",
    "CopyBilinearOpaLine", "CopyAffineOpaLine", "CopyAffineBilinearOpaLine", "FillKeepOpaLine", "FillDaOpaLine",
    "FillPmOpaLine", "AddLine", "AddDaLine", "AddOpaLine", "AddDaOpaLine", "SubtractLine", "SubtractDaLine",
    "SubtractOpaLine", "SubtractDaOpaLine", "MultiplyLine", "MultiplyDaLine", "MultiplyOpaLine",
    "MultiplyDaOpaLine", "DarkenLine", "DarkenDaLine", "LightenLine", "LightenDaLine", "ScreenLine", "ScreenDaLine",
    "ScreenOpaLine", "ScreenDaOpaLine", "CopyStretchLine", "CopyBilinearLine", "DoubleWidthLine",
    "DoubleWidthMirrorLine", "AverageRowsLine", "CopyAffineLine", "CopyAffineBilinearLine", "FillDaLine",
    "LevelsPmLine", "Rgb24ToArgb32Line", "Argb32ToRgb565DitherLine", "Argb32ToRgb555DitherLine", "DeltaPlanes3Line",
    "DeltaPlanes4Line", "LayerNormalLine", "LayerNormalOpaLine", "LayerNormalDaLine", "LayerNormalDaOpaLine",
    "LayerAddLine", "LayerAddOpaLine", "LayerAddDaLine", "LayerAddDaOpaLine", "LayerLinearBurnLine",
    "LayerLinearBurnOpaLine", "LayerLinearBurnDaLine", "LayerLinearBurnDaOpaLine", "LayerMultiplyLine",
    "LayerMultiplyOpaLine", "LayerMultiplyDaLine", "LayerMultiplyDaOpaLine", "LayerScreenLine",
    "LayerScreenOpaLine", "LayerScreenDaLine", "LayerScreenDaOpaLine", "LayerOverlayLine", "LayerOverlayOpaLine",
    "LayerOverlayDaLine", "LayerOverlayDaOpaLine", "LayerHardLightLine", "LayerHardLightOpaLine",
    "LayerHardLightDaLine", "LayerHardLightDaOpaLine", "LayerSoftLightLine", "LayerSoftLightOpaLine",
    "LayerSoftLightDaLine", "LayerSoftLightDaOpaLine", "LayerColorDodgeLine", "LayerColorDodgeOpaLine",
    "LayerColorDodgeDaLine", "LayerColorDodgeDaOpaLine", "LayerColorDodgePremulLine",
    "LayerColorDodgePremulOpaLine", "LayerColorDodgePremulDaLine", "LayerColorDodgePremulDaOpaLine",
    "LayerColorBurnLine", "LayerColorBurnOpaLine", "LayerColorBurnDaLine", "LayerColorBurnDaOpaLine",
    "LayerLightenLine", "LayerLightenOpaLine", "LayerLightenDaLine", "LayerLightenDaOpaLine", "LayerDarkenLine",
    "LayerDarkenOpaLine", "LayerDarkenDaLine", "LayerDarkenDaOpaLine", "LayerDifferenceLine",
    "LayerDifferenceOpaLine", "LayerDifferenceDaLine", "LayerDifferenceDaOpaLine", "LayerDifferencePremulLine",
    "LayerDifferencePremulOpaLine", "LayerDifferencePremulDaLine", "LayerDifferencePremulDaOpaLine",
    "LayerExclusionLine", "LayerExclusionOpaLine", "LayerExclusionDaLine", "LayerExclusionDaOpaLine",
    "Rgb24ToArgb32LineSecond"};

// The entries whose MMX twin gives way to the MMX-extension twin.
const std::vector<std::string_view> kMmxOrExt = {
    "AlphaLine", "AlphaDaLine", "AlphaOpaLine", "AlphaOverLine", "PremulAlphaLine", "PremulAlphaDaLine",
    "PremulAlphaOpaLine", "PremulAlphaOverLine", "CopyOpaLine", "CrossFadeLine", "RuleBlendLine",
    "RuleBlendRampLine", "FillMask65Line", "FillMask65DaLine", "FillMask65PmLine", "BoxColumnUpdateLine",
    "BoxColumnUpdateDaLine", "BoxColumnUpdate32Line", "BoxColumnUpdate32DaLine", "BoxAverage32Line",
    "BoxAverage32DaLine"};

// The tier of each group of entries for one word.
struct Expected {
    // The feature word handed to both SimdPicksFor and MakePixelKernelTable. It is also printed in
    // hex when a check fails, to tell which row was at work.
    std::uint32_t word;
    // One tier per group of entries that follow the same rule. Entries joined in one field must
    // keep identical rules; if one gets a rule of its own, it needs its own field here and its own
    // line in ExpectedTiers.
    SimdTier mmxOnly, mmxOrExt, boxAverage, blockDecode, fill, fillLarge, colorKey, golomb, ruleTable;
};

// The rows set feature bits alone and together, since some tiers need several. Bit 0x20000 brings
// the MMX twins, and 0x10000 alone changes nothing. Bit 0x400000 counts only beside 0x20000: alone
// it leaves everything at the base tiers, while 0x420000 gives MmxExt. Bit 0x80000 alone is enough
// for both fills, but box averaging and block decoding reach Sse only with all three, as in
// 0x4A0000; under 0xA0000 they stay at Mmx. 0x100000 affects the colour key alone.
const Expected kExpected[] = {
    {0, Portable, Portable, Portable, Portable, Portable, Portable, Portable, X86, Portable},
    {0x30000, Mmx, Mmx, Mmx, Mmx, Mmx, Portable, Portable, Mmx, Mmx},
    {0x80000, Portable, Portable, Portable, Portable, Sse, Sse, Portable, X86, Portable},
    {0x400000, Portable, Portable, Portable, Portable, Portable, Portable, Portable, X86, Portable},
    {0x100000, Portable, Portable, Portable, Portable, Portable, Portable, Cmov, X86, Portable},
    {0x420000, Mmx, MmxExt, MmxExt, Mmx, Mmx, Portable, Portable, MmxExt, Mmx},
    {0x4A0000, Mmx, MmxExt, Sse, Sse, Sse, Sse, Portable, MmxExt, Mmx},
    {0xA0000, Mmx, Mmx, Mmx, Mmx, Sse, Sse, Portable, Mmx, Mmx},
    {0x1DB0016, Mmx, MmxExt, Sse, Sse, Sse, Sse, Cmov, MmxExt, Mmx},
    {0x10000, Portable, Portable, Portable, Portable, Portable, Portable, Portable, X86, Portable},
};

// Spreads one row's group tiers over the entry names, giving a map that can be compared name by
// name with PickedTiers. A new replaceable entry has to be added here or in one of the two lists,
// and the count of 143 raised with it.
std::map<std::string_view, SimdTier> ExpectedTiers(const Expected& e) {
    std::map<std::string_view, SimdTier> tiers;
    // The map keeps one tier per name, so a name put in two groups takes the later tier and leaves
    // the map one short of its expected size.
    for (std::string_view name : kMmxOnly) tiers[name] = e.mmxOnly;
    for (std::string_view name : kMmxOrExt) tiers[name] = e.mmxOrExt;
    tiers["BoxAverageLine"] = tiers["BoxAverageDaLine"] = e.boxAverage;
    tiers["BlockDecodeLine"] = e.blockDecode;
    // The two fills are kept apart because they part under MMX without SSE: for 0x30000 FillLine
    // is Mmx while FillLargeLine stays Portable.
    tiers["FillLine"] = e.fill;
    tiers["FillLargeLine"] = e.fillLarge;
    tiers["ColorKeyAlphaLine"] = e.colorKey;
    // This tier is fixed, not read from the row: the entry takes its X86 twin even for word 0.
    tiers["LzssRingDecode"] = X86;
    // The Golomb decoders have X86 as their floor where other groups have Portable, and they stop
    // at MmxExt even when the SSE bit is set.
    tiers["GolombDecodeWords"] = tiers["GolombDecodeLane"] = e.golomb;
    tiers["BuildRuleTable"] = e.ruleTable;
    return tiers;
}

// Turns the list of picks into a map keyed by the text of the entry name. A repeated entry
// collapses into one key with the last tier, so it shows up as a smaller map and not as a
// conflict.
std::map<std::string_view, SimdTier> PickedTiers(std::uint32_t word) {
    std::map<std::string_view, SimdTier> tiers;
    for (const SimdPick& pick : SimdPicksFor(word)) tiers[pick.entry] = pick.tier;
    return tiers;
}

TEST(SimdSelection, EachRulePicksItsTierForTheWord) {
    for (const Expected& e : kExpected) {
        const std::map<std::string_view, SimdTier> expected = ExpectedTiers(e);
        const std::map<std::string_view, SimdTier> picked = PickedTiers(e.word);
        // 112 MMX-only names, 21 that may take the extension, and 10 set one by one make 143. This
        // guards the lists of the test itself before they are used to judge the picks.
        ASSERT_EQ(expected.size(), 143u);
        ASSERT_EQ(picked.size(), 143u) << "an entry is listed twice, or one is missing";
        // Walking the expected names alone is enough: both maps hold 143 keys, so if each expected
        // name is found, the picks can hold no extra one.
        for (const auto& [name, tier] : expected) {
            const auto found = picked.find(name);
            // This must be a fatal check, because the next line dereferences the iterator.
            ASSERT_NE(found, picked.end()) << name << " is not replaceable";
            // Tiers are compared by name so that a failure prints readable words instead of enum
            // numbers.
            EXPECT_EQ(SimdTierName(found->second), std::string(SimdTierName(tier)))
                << name << " under 0x" << std::hex << e.word;
        }
    }
}

// Pairs that compute one result pick alike under every word and hold one
// routine whenever they take a twin; the further rule-table entries are never
// replaced.
TEST(SimdSelection, SharedTwinsAndTheEntriesNoRuleNames) {
    const std::pair<std::string_view, std::string_view> pairs[] = {
        {"AddOpaLine", "AddDaOpaLine"},
        {"SubtractOpaLine", "SubtractDaOpaLine"},
        {"Rgb24ToArgb32Line", "Rgb24ToArgb32LineSecond"}};
    for (const Expected& e : kExpected) {
        const std::map<std::string_view, SimdTier> picked = PickedTiers(e.word);
        // A name missing from the picks makes at() throw, which fails the test as well.
        for (const auto& [first, second] : pairs) EXPECT_EQ(picked.at(first), picked.at(second)) << first;
        EXPECT_EQ(picked.count("BuildRuleTableSecond") + picked.count("BuildRuleTableThird"), 0u);

        const PixelKernelTable table = MakePixelKernelTable(e.word, false);
        // One entry can stand for all three pairs because all six names belong to the MMX-only
        // group and so share a tier. Under a word such as 0x80000 they stay Portable, and the
        // portable routines of a pair are not required to be the same function.
        if (picked.at("AddOpaLine") != Portable) {
            EXPECT_EQ(table.AddOpaLine, table.AddDaOpaLine);
            EXPECT_EQ(table.SubtractOpaLine, table.SubtractDaOpaLine);
            EXPECT_EQ(table.Rgb24ToArgb32Line, table.Rgb24ToArgb32LineSecond);
        }
        const PixelKernelTable portable = PortableKernelTable();
        // Checked for each word, so that a twin for BuildRuleTable cannot spill over into its two
        // sibling entries.
        EXPECT_EQ(table.BuildRuleTableSecond, portable.BuildRuleTableSecond);
        EXPECT_EQ(table.BuildRuleTableThird, portable.BuildRuleTableThird);
    }
}

// A table built for a word differs from the portable one only where a rule
// picked a twin; the rule-table builder is the one twin already built.
TEST(SimdSelection, TablesChangeOnlyWhereATwinWasPicked) {
    for (const Expected& e : kExpected) {
        // The picks depend on the word alone, so the AVX2 flag may change only entries that
        // already have a twin picked. For word 0 with the flag on, that leaves just LzssRingDecode
        // and the two Golomb decoders free to differ.
        for (bool avx2 : {false, true}) {
            const PixelKernelTable table = MakePixelKernelTable(e.word, avx2);
            const std::map<std::string_view, SimdTier> picked = PickedTiers(e.word);
            // The check runs one way: each changed entry needs a pick, but a picked entry that
            // still equals the portable one passes.
            for (std::string_view name : DifferingEntries(table, PortableKernelTable())) {
                const auto found = picked.find(name);
                // Catches a change to an entry that no rule names, such as BuildRuleTableSecond.
                ASSERT_NE(found, picked.end()) << name << " changed under 0x" << std::hex << e.word;
                EXPECT_NE(found->second, Portable) << name << " under 0x" << std::hex << e.word;
            }
            // Here the check runs both ways: the twin must be present under 0x30000 and absent
            // under 0x80000, whatever the AVX2 flag.
            EXPECT_EQ(table.BuildRuleTable == &BuildRuleTable16, e.ruleTable == Mmx) << std::hex << e.word;
        }
    }
}

// The table of the running process and one built beside it for the same word
// are alike; building a table leaves the process-wide one alone.
TEST(SimdSelection, TablesForWordsAreBuiltSideBySide) {
    // A copy by value, taken before the builds, so that a write to the global table would show as
    // a difference below.
    const PixelKernelTable before = g_pixelKernels;
    const PixelKernelTable mmx = MakePixelKernelTable(0x30000, false);
    const PixelKernelTable none = MakePixelKernelTable(0, false);
    EXPECT_TRUE(DifferingEntries(before, g_pixelKernels).empty());
    // Read after the table for word 0 was built, so it also shows that the later build left the
    // earlier table's entry in place.
    EXPECT_EQ(mmx.BuildRuleTable, &BuildRuleTable16);
    EXPECT_NE(none.BuildRuleTable, &BuildRuleTable16);
}

}  // namespace

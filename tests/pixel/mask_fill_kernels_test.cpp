// The mask fills, constant fills and alpha edits against per-channel models
// of their formulas, over random rows of every length and phase, and their
// hand-worked cases.
#include "pixel/mask_fill_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "pixel/kernel_table.h"
#include "pixel/pixel_library.h"
#include "pixel/pixel_tables.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/pixel/side_rows.h"
#include "tests/pixel/channel_model.h"

namespace mask_fill_kernels_test {

using simd_harness::Hex;

using channel_model::Ch;
using channel_model::FloorDiv;

std::uint32_t Pack(const int (&c)[4]) {
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) out |= static_cast<std::uint32_t>(c[i]) << (8 * i);
    return out;
}

enum class Kind { NoAlpha, Keep, Da, Pm };
const char* Name(Kind kind) {
    switch (kind) {
        case Kind::NoAlpha: return "FillMask";
        case Kind::Keep: return "FillMaskKeep";
        case Kind::Da: return "FillMaskDa";
        case Kind::Pm: return "FillMaskPm";
    }
    return "?";
}

// One pixel under coverage c (already scaled by the opacity).
std::uint32_t MaskFillModel(Kind kind, bool levels65, int c, std::uint32_t colour, std::uint32_t d) {
    const int ad = Ch(d, 3);
    int out[4] = {};
    if (kind == Kind::Pm) {
        const int e = levels65 ? 4 * c - 4 * c / 256 : c;
        for (int i = 0; i < 3; ++i) {
            const int s = levels65 ? Ch(colour, i) * c / 64 : Ch(colour, i) * c / 256;
            out[i] = std::min(255, Ch(d, i) * (255 - e) / 256 + s);
        }
        out[3] = std::min(255, ad + e - ad * e / 256);
        return Pack(out);
    }
    int weight = levels65 ? 4 * c : c;
    if (kind == Kind::Da) weight = levels65 ? OverWeight65Table[c][ad] : OverWeightTable[c][ad];
    for (int i = 0; i < 3; ++i) out[i] = Ch(d, i) + FloorDiv((Ch(colour, i) - Ch(d, i)) * weight, 256);
    if (kind == Kind::Keep) out[3] = ad;
    if (kind == Kind::Da) out[3] = levels65 ? OverAlpha65Table[c][ad] : OverAlphaTable[c][ad];
    return Pack(out);
}

struct MaskFillEntries {
    Kind kind;
    MaskFillKernel plain, plain65;
    MaskFillOpaKernel opacity, opacity65;
};

std::vector<MaskFillEntries> Entries(const PixelKernelTable& t) {
    return {
        {Kind::NoAlpha, t.FillMaskLine, t.FillMask65Line, t.FillMaskOpaLine, t.FillMask65OpaLine},
        {Kind::Keep, t.FillMaskKeepLine, t.FillMask65KeepLine, t.FillMaskKeepOpaLine, t.FillMask65KeepOpaLine},
        {Kind::Da, t.FillMaskDaLine, t.FillMask65DaLine, t.FillMaskDaOpaLine, t.FillMask65DaOpaLine},
        {Kind::Pm, t.FillMaskPmLine, t.FillMask65PmLine, t.FillMaskPmOpaLine, t.FillMask65PmOpaLine},
    };
}

class FillKernelsTest : public ::testing::Test {
protected:
    void SetUp() override { InitPixelLibrary(); }
    const PixelKernelTable portable = PortableKernelTable();
    static constexpr std::uint32_t kColours[] = {0x00000000, 0xFFFFFFFF, 0x80FF7F01, 0x12345678};
    static constexpr int kOpacities[] = {0, 1, 127, 128, 200, 254, 255, -6, 300};
};

// A row model for a pixel function of (destination, coverage byte).
SideKernel Model(std::function<std::uint32_t(std::uint32_t d, std::uint8_t m)> pixel) {
    return [pixel](std::uint32_t* dst, const std::uint32_t*, const std::uint32_t*, const std::uint8_t* m, int n) {
        for (int i = 0; i < n; ++i) dst[i] = pixel(dst[i], m[i]);
    };
}

TEST_F(FillKernelsTest, MaskFillsFollowTheirFormulas) {
    for (const MaskFillEntries& e : Entries(portable)) {
        for (std::uint32_t colour : kColours) {
            const std::string what = std::string(Name(e.kind)) + ", colour " + Hex(colour);
            const auto run = [colour](MaskFillKernel k) {
                return [k, colour](std::uint32_t* d, const std::uint32_t*, const std::uint32_t*, const std::uint8_t* m,
                                   int n) { k(d, m, n, colour); };
            };
            ASSERT_TRUE(CheckSideKernel(run(e.plain), Model([&](std::uint32_t d, std::uint8_t m) {
                                            return MaskFillModel(e.kind, false, m, colour, d);
                                        }),
                                        AnyByte, what));
            ASSERT_TRUE(CheckSideKernel(run(e.plain65), Model([&](std::uint32_t d, std::uint8_t m) {
                                            return MaskFillModel(e.kind, true, std::min<int>(m, 64), colour, d);
                                        }),
                                        Coverage65Byte, what + ", 65 levels"));
            for (int op : kOpacities) {
                const int o = std::clamp(op, 0, 255);
                const auto runOpa = [colour, op](MaskFillOpaKernel k) {
                    return [k, colour, op](std::uint32_t* d, const std::uint32_t*, const std::uint32_t*,
                                           const std::uint8_t* m, int n) { k(d, m, n, colour, op); };
                };
                const std::string at = ", opacity " + std::to_string(op);
                ASSERT_TRUE(CheckSideKernel(runOpa(e.opacity), Model([&](std::uint32_t d, std::uint8_t m) {
                                                return MaskFillModel(e.kind, false, m * o / 256, colour, d);
                                            }),
                                            AnyByte, what + at));
                ASSERT_TRUE(CheckSideKernel(runOpa(e.opacity65), Model([&](std::uint32_t d, std::uint8_t m) {
                                                return MaskFillModel(e.kind, true, std::min<int>(m, 64) * o / 256,
                                                                     colour, d);
                                            }),
                                            Coverage65Byte, what + at + ", 65 levels"));
            }
        }
    }
}

std::uint32_t KeepOpaModel(std::uint32_t d, std::uint32_t colour, int o) {
    int out[4] = {0, 0, 0, Ch(d, 3)};
    for (int i = 0; i < 3; ++i) out[i] = (Ch(d, i) * (255 - o) + Ch(colour, i) * o) / 256;
    return Pack(out);
}

std::uint32_t DaOpaModel(std::uint32_t d, std::uint32_t colour, int o) {
    const int ad = Ch(d, 3);
    int out[4] = {0, 0, 0, 255 - (255 - ad) * (255 - o) / 256};
    for (int i = 0; i < 3; ++i)
        out[i] = Ch(d, i) + FloorDiv((Ch(colour, i) - Ch(d, i)) * OverWeightTable[o][ad], 256);
    return Pack(out);
}

TEST_F(FillKernelsTest, ConstantFillsFollowTheirFormulas) {
    for (std::uint32_t colour : kColours) {
        for (int op : kOpacities) {
            const int o = std::clamp(op, 0, 255);
            const std::string what = "colour " + Hex(colour) + ", opacity " + std::to_string(op);
            const auto run = [colour, op](ColorOpaKernel k) {
                return [k, colour, op](std::uint32_t* d, const std::uint32_t*, const std::uint32_t*,
                                       const std::uint8_t*, int n) { k(d, n, colour, op); };
            };
            ASSERT_TRUE(CheckSideKernel(run(portable.FillKeepOpaLine), Model([&](std::uint32_t d, std::uint8_t) {
                                            return KeepOpaModel(d, colour, o);
                                        }),
                                        AnyByte, "FillKeepOpaLine, " + what));
            ASSERT_TRUE(CheckSideKernel(run(portable.FillDaOpaLine),
                                        Model([&](std::uint32_t d, std::uint8_t) { return DaOpaModel(d, colour, o); }),
                                        AnyByte, "FillDaOpaLine, " + what));
            // The premultiplied constant fill is the 8-bit mask fill at coverage o.
            ASSERT_TRUE(CheckSideKernel(run(portable.FillPmOpaLine), Model([&](std::uint32_t d, std::uint8_t) {
                                            return MaskFillModel(Kind::Pm, false, o, colour, d);
                                        }),
                                        AnyByte, "FillPmOpaLine, " + what));
        }
    }
}

struct FillCase {
    const char* what;
    std::function<void(std::uint32_t*, const std::uint8_t*)> run;
    std::uint32_t destination;
    std::uint8_t coverage;
    std::uint32_t expected;
};

TEST_F(FillKernelsTest, HandWorkedPixels) {
    const PixelKernelTable& t = portable;
    const FillCase cases[] = {
        // Coverage 255 of 256 does not reach the colour; 64 of 64 does.
        {"8-bit coverage 255", [&](std::uint32_t* d, const std::uint8_t* m) { t.FillMaskLine(d, m, 1, 0xFFFFFFFF); },
         0xFF000000, 255, 0x00FEFEFE},
        {"65-level coverage 64",
         [&](std::uint32_t* d, const std::uint8_t* m) { t.FillMask65Line(d, m, 1, 0x00C08040); }, 0xFF000000, 64,
         0x00C08040},
        {"65-level byte 200 as 64",
         [&](std::uint32_t* d, const std::uint8_t* m) { t.FillMask65KeepLine(d, m, 1, 0x00C08040); }, 0x7F000000, 200,
         0x7FC08040},
        {"65-level byte 200 as 64, premultiplied",
         [&](std::uint32_t* d, const std::uint8_t* m) { t.FillMask65PmLine(d, m, 1, 0x00C08040); }, 0x10101010, 200,
         0xFFC08040},
        // A transparent destination takes the colour at weight 255, alpha c.
        {"straight over alpha 0",
         [&](std::uint32_t* d, const std::uint8_t* m) { t.FillMaskDaLine(d, m, 1, 0xFFFFFFFF); }, 0x00000000, 77,
         0x4DFEFEFE},
        // Premultiplied white over white stays within its bytes; alpha 255 stays 255.
        {"premultiplied, white over white",
         [&](std::uint32_t* d, const std::uint8_t* m) { t.FillMaskPmLine(d, m, 1, 0xFFFFFFFF); }, 0xFFFFFFFF, 128,
         0xFFFDFDFD},
        {"premultiplied opacity, white over white",
         [&](std::uint32_t* d, const std::uint8_t*) { t.FillPmOpaLine(d, 1, 0xFFFFFFFF, 200); }, 0xFFFFFFFF, 0,
         0xFFFDFDFD},
        {"opacity 300 as 255", [&](std::uint32_t* d, const std::uint8_t*) { t.FillKeepOpaLine(d, 1, 0xFFFFFFFF, 300); },
         0x80000000, 0, 0x80FEFEFE},
        {"straight-over opacity 300 as 255",
         [&](std::uint32_t* d, const std::uint8_t*) { t.FillDaOpaLine(d, 1, 0xFFFFFFFF, 300); }, 0x00000000, 0,
         0xFFFEFEFE},
    };
    for (const FillCase& c : cases) {
        std::uint32_t row[2] = {c.destination, 0xA5A5A5A5};
        const std::uint8_t coverage[2] = {c.coverage, 255};
        c.run(row, coverage);
        EXPECT_EQ(Hex(row[0]), Hex(c.expected)) << c.what;
        EXPECT_EQ(row[1], 0xA5A5A5A5u) << c.what;
    }
}

}  // namespace mask_fill_kernels_test

// Golden frames: a hash of what each transition plug-in and the wave
// distortion draw at fixed times on fixed pictures. The speed work on the
// row kernels, the quad mapping and the plug-ins must leave every pixel as
// it is; these hashes say at once which frame of which plug-in moved. When
// a frame changes on purpose, the failure prints the new table row.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "director/effects/effect_distortion.h"
#include "director/transitions/sf_block_fade.h"
#include "director/transitions/sf_cross_fade.h"
#include "director/transitions/sf_panel_fade.h"
#include "director/transitions/sf_raster_fade.h"
#include "director/transitions/sf_rotate_fade.h"
#include "director/transitions/sf_saturation.h"
#include "director/transitions/sf_shading_off_fade.h"
#include "director/transitions/sf_wipe.h"
#include "director/transitions/sf_zoom_fade.h"
#include "kernel/cpu.h"
#include "kernel/interface_mng.h"
#include "kernel/logical_screen.h"
#include "kernel/service_ids.h"
#include "pixel/cpu_features.h"
#include "pixel/pixel_library.h"
#include "platform/system/random15.h"
#include "tests/director/transition_test_support.h"
#include "tests/fixtures/manual_clock.h"
#include "tests/fixtures/scoped_feature_word.h"

namespace transition_golden_frames_test {

using namespace transition_test;

// Odd sizes so blocks, panels and spans end part way, and rows are not a
// multiple of any vector width.
constexpr std::int32_t kWidth = 101;
constexpr std::int32_t kHeight = 67;
constexpr std::uint32_t kTotal = 1000;

// FNV-1a over the colour bytes of every pixel, rows top to bottom (alpha
// bytes are not part of a frame's look).
std::uint64_t ColourHash(IKBg& picture) {
    const KLibSize size = *picture.GetExtent();
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::int32_t y = 0; y < size.height; ++y)
        for (std::int32_t x = 0; x < size.width; ++x) {
            const std::uint32_t colour = At(picture, x, y);
            for (int shift = 0; shift < 24; shift += 8) {
                hash ^= (colour >> shift) & 0xFF;
                hash *= 0x100000001b3ull;
            }
        }
    return hash;
}

std::string TableRow(const std::vector<std::uint64_t>& hashes) {
    std::string row = "{";
    char text[32];
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        std::snprintf(text, sizeof text, "%s0x%016llxull", i ? ", " : "", static_cast<unsigned long long>(hashes[i]));
        row += text;
    }
    return row + "}";
}

constexpr std::uint32_t kTimes[] = {0, 120, 380, 500, 730, 960};

// 0 draws with the portable rows, the pixel library's word with the SIMD rows
// this processor takes. Every frame is drawn both ways and must hash the same.
const std::uint32_t kFeatureWords[] = {0u, PixelLibraryFeatureWord()};

struct GoldenCase {
    const char* name;
    std::function<ref_ptr<IKFaderPlugin>()> make;
    std::vector<std::uint64_t> hashes;  // one per time of kTimes
};

class TransitionGoldenFrames : public ::testing::Test {
protected:
    void SetUp() override { SetLogicalScreenSizeForTesting(KLibSize{kWidth, kHeight}); }
    void TearDown() override {
        SetLogicalScreenSizeForTesting(KLibSize{});
        platform::SeedRandom15(1);
    }

    // The plug-in started by hand on the fixed pictures, each frame drawn
    // into a fresh target.
    static std::vector<std::uint64_t> FramesOf(IKFaderPlugin& plugin, std::int32_t width = kWidth,
                                               std::int32_t height = kHeight) {
        platform::SeedRandom15(2024);
        ref_ptr<IKBg> old = Gradient(width, height, 1);
        ref_ptr<IKBg> current = Gradient(width, height, 5);
        StartByHand(plugin, kTotal, old.Get(), current.Get());
        std::vector<std::uint64_t> hashes;
        for (std::uint32_t elapsed : kTimes) {
            ref_ptr<IKBg> target = Solid(width, height, 0x123456);
            DrawAt(plugin, kTotal, elapsed, *target, current.Get());
            hashes.push_back(ColourHash(*target));
        }
        plugin.End();
        return hashes;
    }

    // Each case's frames against its recorded hashes, drawn with the portable
    // rows and with the processor's own.
    template <std::size_t N>
    static void ExpectRecordedFrames(const GoldenCase (&cases)[N], std::int32_t width = kWidth,
                                     std::int32_t height = kHeight) {
        for (const std::uint32_t word : kFeatureWords)
            for (const GoldenCase& c : cases) {
                const ScopedFeatureWord form(word);
                SCOPED_TRACE(std::string(c.name) + ", feature word " + std::to_string(word));
                ref_ptr<IKFaderPlugin> plugin = c.make();
                const std::vector<std::uint64_t> hashes = FramesOf(*plugin, width, height);
                EXPECT_EQ(hashes, c.hashes) << "now " << TableRow(hashes);
            }
    }

    std::unique_ptr<KLibInterfaceMng> scope = std::make_unique<KLibInterfaceMng>();
};

SfZoomFade::PlaneView View(std::int32_t x, std::int32_t y, float scale, std::uint32_t seed) {
    SfZoomFade::PlaneView view;
    view.x = x;
    view.y = y;
    view.scaleX = view.scaleY = scale;
    view.picture = Gradient(kWidth, kHeight, seed);
    return view;
}

template <typename Plugin, typename... Args>
std::function<ref_ptr<IKFaderPlugin>()> Maker(Args... args) {
    return [=] { return ref_ptr<IKFaderPlugin>(ref_ptr<Plugin>::New(args...)); };
}

TEST_F(TransitionGoldenFrames, EveryPluginDrawsTheFramesItAlwaysDrew) {
    const GoldenCase cases[] = {
        {"block fade", Maker<SfBlockFade>(10, 30, 12, 0.5, false, "down"),
         {0x50b094607f852de0ull, 0x9b674329269de934ull, 0x4fdba2bcf92dc166ull,
          0x92fe10f924e73abcull, 0x7d53f7e9c410af6cull, 0x7d53f7e9c410af6cull}},
        {"block fade, no sweep", Maker<SfBlockFade>(7, 0, 20, 0.8, false, ""),
         {0xf0f5ef7b29941bfaull, 0xd696f679c6506f8bull, 0x07d546b761a30b9dull,
          0x35f16b7357aa70b6ull, 0x69b343cbc97dd298ull, 0x7d53f7e9c410af6cull}},
        {"spinning block fade", Maker<SfBlockFade>(10, 20, 8, 0.6, true, "right"),
         {0x1e304f7ffe8ab35eull, 0xc9c103e2704a87b0ull, 0x8ee79f6c38030d16ull,
          0xba0efcacc6a7ae71ull, 0x2a1e3cb4644dc5a1ull, 0x7d53f7e9c410af6cull}},
        {"panel fade 0", Maker<SfPanelFade>(0),
         {0xefb00e60ba74d833ull, 0x6f287c94053c519eull, 0x7cdafb5e688cae9cull,
          0xce303977832ca20dull, 0x906e3c112e72f06cull, 0x7d53f7e9c410af6cull}},
        {"panel fade 3", Maker<SfPanelFade>(3),
         {0xefb00e60ba74d833ull, 0x31aef5d2e3bb8198ull, 0x234a44b2bcf1d1ddull,
          0xf65fc8f3bf92cfd2ull, 0xeec17afa19749726ull, 0x7d53f7e9c410af6cull}},
        {"rotate fade 0x33", Maker<SfRotateFade>(0x33, 0.5f),
         {0x510550cf2c152d21ull, 0xcb4f91f658efdecaull, 0x7e0476c7ef2ec987ull,
          0xfc4b4635c1f14c1cull, 0x35ecda5b3b3b388cull, 0x87da35117972fac7ull}},
        {"rotate fade 0x11", Maker<SfRotateFade>(0x11, 1.25f),
         {0x8a1047809b073bacull, 0xaa2469e7de943359ull, 0x0e07baac907231a0ull,
          0xe138c64553872cddull, 0x2893baea231c9816ull, 0x5f14bf0eba999c97ull}},
        {"raster fade", Maker<SfRasterFade>(1500, 150, 500, kWidth),
         {0x8a1047809b073bacull, 0xac30550473af6484ull, 0xd0507575a436528bull,
          0xc7f5d0dd7fbbe091ull, 0x7a2d2d25ab8808ddull, 0x2d0e30ed9b62259full}},
        {"raster fade, short waves", Maker<SfRasterFade>(700, 20, 40, 30),
         {0x8a1047809b073bacull, 0xb6ee996b943c0ce2ull, 0xc6a4b4651cc2b55aull,
          0x10a0f93f057fb68cull, 0x20306c782155e400ull, 0xdb1ef805d9673f2eull}},
        {"white-out complex", Maker<SfSaturationWO>("complex"),
         {0x8a1047809b073bacull, 0x26d8444fbd27a727ull, 0x326ee43e92d3721aull,
          0xc5c9b31b4b23679eull, 0xae4de1a87bb8758bull, 0x1f6506fd4c2fc4c2ull}},
        {"white-out normal", Maker<SfSaturationWO>("normal"),
         {0x8a1047809b073bacull, 0xb5830599785d716dull, 0x18ed66a85ca190c5ull,
          0x953376d08b3b9460ull, 0xe37a5daa14bd4830ull, 0xda9c2bd770373e35ull}},
        {"white-in complex", Maker<SfSaturationWI>("complex"),
         {0x6eabc3781f74504aull, 0x3057378e46859277ull, 0xb4f792871c38d35dull,
          0xb3eeeb66de4b2085ull, 0x776c43b27de19c89ull, 0x1c435ce69cfc1329ull}},
        {"white-in normal", Maker<SfSaturationWI>("normal"),
         {0x3908222359e66c62ull, 0x7d1480fcbe8a624full, 0xed4154d1d253ea19ull,
          0x271f783808fd1a2cull, 0x2783d204a18e4255ull, 0x1c435ce69cfc1329ull}},
        {"shading-off 0", Maker<SfShadingOffFade>(0, false),
         {0x8a1047809b073bacull, 0xefa43e3607c31d4cull, 0xaa24ea13aa843f74ull,
          0x14f7c19c53b8a416ull, 0x3cf593cb4c468d39ull, 0xc5128e268f4c2df9ull}},
        {"shading-off 1", Maker<SfShadingOffFade>(1, false),
         {0x8a1047809b073bacull, 0x0c39cd3237c367b7ull, 0x7e64de60d57608dcull,
          0xef15082d802fa6dbull, 0x5e6d9e89ffbdbd15ull, 0x545b4ab239683de9ull}},
        {"shading-off 2 flushed", Maker<SfShadingOffFade>(2, true),
         {0x8a1047809b073bacull, 0x018b1cff41ba6f62ull, 0x50a0e03c21dcdd55ull,
          0xb9d100722e06d88dull, 0x1decf95613603eafull, 0x2382c57effbe25c5ull}},
        {"cross fade", Maker<SfCrossFade>(4),
         {0x0eb47d4ae0560638ull, 0x0fe8d9f892055600ull, 0xd4ec0918a51ee49cull,
          0x55019e3058745780ull, 0x248855f288ff5ff0ull, 0x84f7e171c25e0994ull}},
        {"strip wipe", Maker<SfWipe>(12, "left", 3, 1),
         {0x8a1047809b073bacull, 0x2da4da1bb46addfeull, 0x2c007222bd537104ull,
          0xe613ac404f6aeea2ull, 0x8e76ece240bdf088ull, 0x1689be4b57321d90ull}},
        {"zoom fade", Maker<SfZoomFade>(View(0, 0, 1.5f, 7), View(-10, 6, 0.75f, 9)),
         {0x4ae29cbbe1c153e6ull, 0x318863eb8cd8f742ull, 0x5e5759cdf9e1fbf6ull,
          0x95c8477835bbbaeaull, 0xf25df28e1fcae58full, 0x6a5b47f1432ba73bull}},
    };
    ExpectRecordedFrames(cases);
}

// The raster fade into a target taller and wider than its pictures, through
// a clip that cuts into the rows, the shifted pictures and the flash: the
// parts of a row the new picture leaves, the rows below the pictures and
// the pixels outside the clip each show in the hash.
TEST_F(TransitionGoldenFrames, TheRasterFadeDrawsTheFramesItAlwaysDrewThroughAClip) {
    struct Case {
        const char* name;
        KLibRect clip;
        std::vector<std::uint64_t> hashes;  // one per time of kTimes
    };
    const Case cases[] = {
        {"inner clip", KLibRect{7, 5, 90, 80},
         {0x28647b3766be3705ull, 0x455a6776647a30e6ull, 0xca24b676cc36108eull,
          0x86be7fe20b004b4cull, 0xae8134aea8c9577aull, 0xb75113c280fd09ddull}},
        {"clip past the pictures", KLibRect{-20, -3, 140, 90},
         {0x2785ee15d48dc142ull, 0xcc836da8ed403aa1ull, 0xa9aa392408903d2bull,
          0x08c906dc96d4ea2bull, 0x3f98760cd47d0376ull, 0x4fd35841889ffbfeull}},
    };
    for (const std::uint32_t word : kFeatureWords)
    for (const Case& c : cases) {
        const ScopedFeatureWord form(word);
        SCOPED_TRACE(std::string(c.name) + ", feature word " + std::to_string(word));
        platform::SeedRandom15(2024);
        const ref_ptr<SfRasterFade> plugin = ref_ptr<SfRasterFade>::New(700, 20, 40, 70);
        SfRasterFade& fade = *plugin;
        ref_ptr<IKBg> old = Gradient(kWidth, kHeight, 1);
        ref_ptr<IKBg> current = Gradient(kWidth, kHeight, 5);
        StartByHand(fade, kTotal, old.Get(), current.Get());
        std::vector<std::uint64_t> hashes;
        for (std::uint32_t elapsed : kTimes) {
            ref_ptr<IKBg> target = Solid(kWidth + 13, kHeight + 9, 0x123456);
            fade.Step(kTotal, elapsed, current.Get());
            fade.Draw(target.Get(), &c.clip, current.Get());
            hashes.push_back(ColourHash(*target));
        }
        fade.End();
        EXPECT_EQ(hashes, c.hashes) << "now " << TableRow(hashes);
    }
}

// The plug-ins that map quadrilaterals, on pictures large enough that spans
// run long, quads are tall and panels and turned pictures read across many
// rows: the lengths at which the wide and the short forms of the mapping part.
TEST_F(TransitionGoldenFrames, QuadMappingPluginsOnLargerPicturesDrawTheFramesTheyAlwaysDrew) {
    constexpr std::int32_t kLargeWidth = 333;
    constexpr std::int32_t kLargeHeight = 211;
    SetLogicalScreenSizeForTesting(KLibSize{kLargeWidth, kLargeHeight});
    const GoldenCase cases[] = {
        {"panel fade 0", Maker<SfPanelFade>(0), 
         {0x7b582b156ac94a5bull, 0xbf7c94459806020eull, 0x517e9412daf44782ull,
          0x05fcbac1bc322889ull, 0xadf69a918a00abe5ull, 0x294c56dfa5ad5314ull}},
        {"panel fade 2", Maker<SfPanelFade>(2), 
         {0x33d3212e707fae99ull, 0xbe8a7fedf7fefe93ull, 0xc6da574b91825feaull,
          0x950da48e4aa46398ull, 0x90b211a2f3854ce4ull, 0x294c56dfa5ad5314ull}},
        {"spinning block fade", Maker<SfBlockFade>(10, 100, 60, 0.5, true, "down"), 
         {0x3797ac26b64e65a2ull, 0xab7f4de9648fcf1bull, 0xfae1f9822a64069cull,
          0x4136f27a32357e74ull, 0xf42baff88da93b2bull, 0x294c56dfa5ad5314ull}},
        {"spinning block fade, large blocks", Maker<SfBlockFade>(41, 0, 30, 0.7, true, ""), 
         {0xb5b7d5f227892b5aull, 0xd9eaeb06da520408ull, 0xe3dbea7ed9dd72b5ull,
          0xe27ae86642dcef41ull, 0x294c56dfa5ad5314ull, 0x294c56dfa5ad5314ull}},
        {"rotate fade 0x33", Maker<SfRotateFade>(0x33, 0.5f), 
         {0x5108442ee4f007c1ull, 0xcb20950203958f4eull, 0x7fce7811505bfecaull,
          0xef9e39f512c117c7ull, 0x05a4ace08764a9f7ull, 0x84f7dd124bbc439full}},
        {"rotate fade 0x11", Maker<SfRotateFade>(0x11, 1.25f), 
         {0xfb3ca62f8d8d48f4ull, 0x31f17330afafab2dull, 0x5b92b7aae16821e8ull,
          0xb4e5067d5637be59ull, 0xe71aebc56e919a0cull, 0xd34eb2bdd1ec0f6cull}},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<IKFaderPlugin> plugin = c.make();
        const std::vector<std::uint64_t> hashes = FramesOf(*plugin, kLargeWidth, kLargeHeight);
        EXPECT_EQ(hashes, c.hashes) << "now " << TableRow(hashes);
    }
}

// The plug-ins that draw a frame in bands of rows side by side: on one
// worker (one pass) and on several (bands that cut blocks, spinning quads
// and filtered rows part way) they draw the same frames. The frames are tall
// enough that even the spinning blocks, whose bands are some eight blocks'
// reach tall, come in several bands.
TEST_F(TransitionGoldenFrames, BandedPluginsDrawOnSeveralWorkersWhatOneDraws) {
    constexpr std::int32_t kBandedWidth = 333;
    constexpr std::int32_t kBandedHeight = 531;
    SetLogicalScreenSizeForTesting(KLibSize{kBandedWidth, kBandedHeight});
    const GoldenCase cases[] = {
        {"block fade", Maker<SfBlockFade>(10, 30, 12, 0.5, false, "down"), {}},
        {"spinning block fade", Maker<SfBlockFade>(10, 100, 60, 0.5, true, "down"), {}},
        {"spinning block fade, large blocks", Maker<SfBlockFade>(41, 0, 30, 0.7, true, ""), {}},
        {"zoom fade", Maker<SfZoomFade>(View(0, 0, 1.5f, 7), View(-10, 6, 0.75f, 9)), {}},
        {"cross fade", Maker<SfCrossFade>(4), {}},
    };
    for (const GoldenCase& c : cases) {
        std::vector<std::vector<std::uint64_t>> frames;
        for (const char* workers : {"1", "2", "3", "8"}) {
            GetCPU().SetOption("thread_num", workers);
            ref_ptr<IKFaderPlugin> plugin = c.make();
            frames.push_back(FramesOf(*plugin, kBandedWidth, kBandedHeight));
        }
        GetCPU().SetOption("thread_num", "auto");
        for (std::size_t i = 1; i < frames.size(); ++i)
            EXPECT_EQ(frames[i], frames[0]) << c.name << ", run " << i;
    }
}

// Panels and blocks whose source boxes are large (64 x 64 pixels and more)
// on a picture larger still: the mapping reads such boxes from a copy.
TEST_F(TransitionGoldenFrames, QuadsWithLargeSourceBoxesDrawTheFramesTheyAlwaysDrew) {
    constexpr std::int32_t kLargeWidth = 640;
    constexpr std::int32_t kLargeHeight = 360;
    SetLogicalScreenSizeForTesting(KLibSize{kLargeWidth, kLargeHeight});
    const GoldenCase cases[] = {
        {"panel fade 1", Maker<SfPanelFade>(1),
         {0x4a55ff595f0c5c31ull, 0xcc7ba640fd5d71abull, 0x87ea6f0a4a87bee3ull,
          0xfbaa66963e9fdf2bull, 0x5066a4d0be611c0aull, 0xc6be1e552974feabull}},
        {"spinning block fade, blocks of 70", Maker<SfBlockFade>(70, 40, 30, 0.6, true, "right"),
         {0x7783ef871d35362cull, 0xc3bd693917fb958cull, 0xd198361e09e91d6aull,
          0xd705d6891b4edb46ull, 0x1d3f73d6aca7adfbull, 0xc6be1e552974feabull}},
    };
    ExpectRecordedFrames(cases, kLargeWidth, kLargeHeight);
}

// The panel fade into a target larger than its pictures, through clips that
// cut into the panels or reach past the target, with panels of several
// hundred pixels: every pixel of the new scene under and between the panels
// and outside the clip shows in the hash.
TEST_F(TransitionGoldenFrames, ThePanelFadeDrawsTheFramesItAlwaysDrewThroughAClip) {
    constexpr std::int32_t kLargeWidth = 640;
    constexpr std::int32_t kLargeHeight = 360;
    SetLogicalScreenSizeForTesting(KLibSize{kLargeWidth, kLargeHeight});
    struct Case {
        const char* name;
        std::int32_t pattern;
        KLibRect clip;
        std::vector<std::uint64_t> hashes;  // one per time of kTimes
    };
    const Case cases[] = {
        {"pattern 2, inner clip", 2, KLibRect{37, 21, 590, 300},
         {0xc673186770b18dfaull, 0xd870847853fb6ccbull, 0xc0614f2ec855df95ull,
          0x87d8cfd96f713995ull, 0x0b225304755d8e9cull, 0x10299e906281700aull}},
        {"pattern 6, clip past the target", 6, KLibRect{-30, -7, 700, 380},
         {0xcdedb78f54543b57ull, 0x9d889023c9982596ull, 0x7d9af53ce7df4a6cull,
          0x57343ebbe4f440deull, 0xb18f67525e5ab216ull, 0x9366a00c04b19ab9ull}},
    };
    for (const std::uint32_t word : kFeatureWords)
        for (const Case& c : cases) {
            const ScopedFeatureWord form(word);
            SCOPED_TRACE(std::string(c.name) + ", feature word " + std::to_string(word));
            platform::SeedRandom15(2024);
            const ref_ptr<SfPanelFade> plugin = ref_ptr<SfPanelFade>::New(c.pattern);
            ref_ptr<IKBg> old = Gradient(kLargeWidth, kLargeHeight, 1);
            ref_ptr<IKBg> current = Gradient(kLargeWidth, kLargeHeight, 5);
            StartByHand(*plugin, kTotal, old.Get(), current.Get());
            std::vector<std::uint64_t> hashes;
            for (std::uint32_t elapsed : kTimes) {
                ref_ptr<IKBg> target = Solid(kLargeWidth + 13, kLargeHeight + 9, 0x123456);
                plugin->Step(kTotal, elapsed, current.Get());
                plugin->Draw(target.Get(), &c.clip, current.Get());
                hashes.push_back(ColourHash(*target));
            }
            plugin->End();
            EXPECT_EQ(hashes, c.hashes) << "now " << TableRow(hashes);
        }
}

// The distortion drawn at a few times and strengths on a fixed picture.
class DistortionGoldenFrames : public ::testing::Test {
protected:
    void SetUp() override {
        m_scope = std::make_unique<KLibInterfaceMng>();
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
    }
    void TearDown() override {
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
        m_scope.reset();
        platform::SeedRandom15(1);
    }

    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(5000u);

private:
    std::unique_ptr<KLibInterfaceMng> m_scope;
};

TEST_F(DistortionGoldenFrames, TheWaveDrawsTheFramesItAlwaysDrew) {
    struct Case {
        const char* name;
        std::int32_t step;
        std::uint8_t opacity;
        std::vector<std::uint64_t> hashes;  // at 0, 300, 900 and 2500 ms
        std::optional<KLibRect> area;         // none: the whole screen
        // Pixels the screen and the picture drawn have right of and below
        // the picture the grid was made for.
        std::int32_t larger;
    };
    const Case cases[] = {
        {"step 16, opacity 200", 16, 200,
         {0x0d2ca66933e76558ull, 0xa4dcac19cbe9d746ull, 0x1c88b50bfda8bcfaull,
          0x4227a5cd77f0df3cull}, std::nullopt, 0},
        {"step 12, full strength", 12, 255,
         {0xdcfde02ab674ced0ull, 0x0cab166a604f4b24ull, 0xd981be62468549a2ull,
          0x14688b4436b8ea3cull}, std::nullopt, 0},
        {"step 24, opacity 90", 24, 90,
         {0x9ae236d0e4d0e246ull, 0x15743317bac40218ull, 0x3e71b056a8d5f3c0ull,
          0x25e86348a20986acull}, std::nullopt, 0},
        {"step 10, opacity 200, part of the screen", 10, 200,
         {0x562d4e26e01353d7ull, 0x373cbf539db55101ull, 0x634113bb73d79f4full,
          0x364850609ab8f569ull}, KLibRect{5, 9, 93, 61}, 0},
        {"step 14, opacity 1, area past the screen", 14, 1,
         {0x4c3b6c801b34f3b5ull, 0xe91294377ebe6030ull, 0x1fbfd52301219474ull,
          0xb14d9108bbb1be76ull}, KLibRect{-8, -5, 120, 70}, 0},
        {"step 16, opacity 128, screen and picture larger than the grid", 16, 128,
         {0xa3e540bc61e1f3f1ull, 0x93906c1d3d4c7d49ull, 0x642b93af5b73009full,
          0x496f56ae97f9738bull}, std::nullopt, 9},
        {"step 11, opacity 60, part of a larger screen and picture", 11, 60,
         {0xae8c65ba2a314d9bull, 0xc5bc9c63da9f7623ull, 0x0508450670ce8e45ull,
          0x8b68e086a7648163ull}, KLibRect{3, 2, 105, 73}, 9},
    };
    const ref_ptr<IKBg> source = Gradient(kWidth, kHeight, 3);
    const ref_ptr<IKBg> largerSource = Gradient(kWidth + 9, kHeight + 9, 3);
    for (const std::uint32_t word : kFeatureWords)
    for (const Case& c : cases) {
        const ScopedFeatureWord form(word);
        SCOPED_TRACE(std::string(c.name) + ", feature word " + std::to_string(word));
        platform::SeedRandom15(5);
        clock->now = 5000;
        auto effector = ref_ptr<KLibEffectDistortion>::New(c.step, c.step, 1.0f, 1.0f);
        KLibEffectDistortion::DistortionPulugin& plugin = *effector->GetDistortion();
        plugin.Begin(effector.Get());
        effector->SetOpacity(c.opacity);
        std::vector<std::uint64_t> hashes;
        for (std::uint32_t at : {0u, 300u, 900u, 2500u}) {
            clock->now = 5000 + at;
            plugin.Update(source.Get());
            ref_ptr<IKBg> destination = Solid(kWidth + c.larger, kHeight + c.larger, 0x123456);
            IKBg* drawn = c.larger ? largerSource.Get() : source.Get();
            plugin.Draw(destination.Get(), c.area ? &*c.area : nullptr, drawn);
            hashes.push_back(ColourHash(*destination));
        }
        plugin.End();
        EXPECT_EQ(hashes, c.hashes) << "now " << TableRow(hashes);
    }
}

}  // namespace transition_golden_frames_test

// The sparkle wipe: its settings (particles on or off, sizes, modes, band
// picture and tile, band course per direction, width, alternation, drift),
// the band time and its clamp, spawning against the band's travel, the
// particles' life, repeatable runs under a seeded generator and a fixed
// clock, and the band and particles drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "director/transitions/kira_wipe.h"
#include "kernel/interface_mng.h"
#include "kernel/logical_screen.h"
#include "platform/system/clock.h"
#include "platform/system/random15.h"
#include "tests/director/director_test_support.h"
#include "tests/director/transition_test_support.h"

namespace {

using namespace transition_test;

constexpr std::int32_t kScreenWidth = 160;
constexpr std::int32_t kScreenHeight = 90;

void SetTileLayer(IKBg& picture, const KLibRect& rect) {
    if (!picture.GetInfoNode()) picture.SetInfo("info", nullptr);
    IKCDBDataLongArray* array = picture.GetInfoNode()->GetOrCreateLongArray("LayerInfo/%tile/0/rect");
    array->Set(rect.left, 0);
    array->Set(rect.top, 1);
    array->Set(rect.right, 2);
    array->Set(rect.bottom, 3);
}

// The wipe's settings with the defaults the transition selection passes.
struct Settings {
    const char* direction = "right";
    const char* band = "";
    const char* particles = "";
    std::int32_t count = 10;
    const char* size = "1.0,1.0";
    double time = 0.1;
    double speed = 1.0;
    std::int32_t rotation = 0;
    std::int32_t randomness = 8;
    const char* mode = "normal";
    std::int32_t width = kScreenWidth;
    bool alternation = false;
};

class SparkleWipeTest : public ::testing::Test {
protected:
    SparkleWipeTest() {
        SetLogicalScreenSizeForTesting(KLibSize{kScreenWidth, kScreenHeight});
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, pictures.Get());
        platform::SeedRandom15(77);
        platform::SetTickSourceForTesting([] { return 123456u; });
        pictures->files["pic/band.png"] = SolidPicture(30, 20, 0xFF0000);
        pictures->files["pic/p1.png"] = SolidPicture(6, 4, 0x00FF00);
        pictures->files["pic/p2.png"] = SolidPicture(8, 8, 0x0000FF);
    }
    ~SparkleWipeTest() override {
        platform::SetTickSourceForTesting({});
        platform::SeedRandom15(1);
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, nullptr);
        SetLogicalScreenSizeForTesting(KLibSize{});
    }

    static ref_ptr<KiraWipe> Make(const Settings& s) {
        return ref_ptr<KiraWipe>::New(s.direction, s.band, s.particles, s.count, s.size, s.time, s.speed, s.rotation,
                                      s.randomness, s.mode, s.width, s.alternation);
    }

    // Started by hand on screen-sized pictures.
    ref_ptr<KiraWipe> Started(const Settings& s, std::uint32_t total) {
        ref_ptr<KiraWipe> wipe = Make(s);
        StartByHand(*wipe, total, old.Get(), current.Get());
        return wipe;
    }

    std::unique_ptr<KLibInterfaceMng> scope = std::make_unique<KLibInterfaceMng>();
    ref_ptr<MapBgMng> pictures = ref_ptr<MapBgMng>::New();
    ref_ptr<IKBg> old = Solid(kScreenWidth, kScreenHeight, 0x000000);
    ref_ptr<IKBg> current = Solid(kScreenWidth, kScreenHeight, 0x000000);
};

TEST_F(SparkleWipeTest, ParticlesNeedPicturesAndALifeBetweenZeroAndOne) {
    struct Case {
        const char* names;
        double time;
        std::size_t pictures;
        std::int32_t bandTime;  // of 1000 ms
    };
    const Case cases[] = {
        {"pic/p1.png", 0.1, 1, 892},  // 1000 - 0.1 x 1000 x 108 / 100
        {"pic/p1.png,pic/p2.png", 0.25, 2, 730},
        {"pic/p1.png", 0.0, 0, 1000},
        {"pic/p1.png", 1.0, 0, 1000},
        {"pic/p1.png", 1.5, 0, 1000},
        {"pic/p1.png", -0.2, 0, 1000},
        {"", 0.1, 0, 1000},
        // One of two names does not load: only the other is used.
        {"pic/missing.png,pic/p2.png", 0.1, 1, 892},
        // None loads: no particles at all.
        {"pic/missing.png", 0.1, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.names) + " " + std::to_string(c.time));
        Settings s;
        s.particles = c.names;
        s.time = c.time;
        ref_ptr<KiraWipe> wipe = Make(s);
        EXPECT_EQ(wipe->GetParticlePictureCount(), c.pictures);
        EXPECT_EQ(wipe->BandTimeOf(1000), c.bandTime);
        if (c.pictures == 0) {
            EXPECT_EQ(wipe->GetParticleTime(), 0.0);
            EXPECT_EQ(wipe->GetRandomness(), 0);
            EXPECT_EQ(wipe->GetParticleCount(), 0);
        }
    }
    // Names are loaded as given, with the load flags 5.
    EXPECT_EQ(pictures->flags.front(), 5);
}

TEST_F(SparkleWipeTest, SizeTextsAndModeWords) {
    struct SizeCase {
        const char* text;
        double a, b, c;
    };
    const SizeCase sizes[] = {{"0.5,1.5", 0.5, 1.0, 1.5}, {"1,2,3", 1, 2, 3},         {"2", 1, 1, 1},
                              {"1,2,3,4", 1, 1, 1},       {" 2.5x, -1", 2.5, 0.75, -1}, {"", 1, 1, 1}};
    for (const SizeCase& c : sizes) {
        Settings s;
        s.particles = "pic/p1.png";
        s.size = c.text;
        ref_ptr<KiraWipe> wipe = Make(s);
        EXPECT_DOUBLE_EQ(wipe->GetSizeA(), c.a) << c.text;
        EXPECT_DOUBLE_EQ(wipe->GetSizeB(), c.b) << c.text;
        EXPECT_DOUBLE_EQ(wipe->GetSizeC(), c.c) << c.text;
    }
    struct ModeCase {
        const char* word;
        std::int32_t mode;
    };
    const ModeCase modes[] = {{"add", KiraWipe::kModeAdd},       {"bilinear", KiraWipe::kModeBilinear},
                              {"Add", KiraWipe::kModeNormal},    {"normal", KiraWipe::kModeNormal},
                              {"", KiraWipe::kModeNormal}};
    for (const ModeCase& c : modes) {
        Settings s;
        s.particles = "pic/p1.png";
        s.mode = c.word;
        EXPECT_EQ(Make(s)->GetBlendMode(), c.mode) << c.word;
    }
}

TEST_F(SparkleWipeTest, TheBandPictureAndItsTile) {
    Settings s;
    // Without a band picture: a 200-pixel band, no tile, nothing to draw.
    ref_ptr<KiraWipe> none = Make(s);
    EXPECT_FALSE(none->GetBand());
    EXPECT_EQ(none->GetBandStart(), -200);
    EXPECT_EQ(none->GetTile().right - none->GetTile().left, 0);

    // A band that does not load goes as if none was named.
    s.band = "pic/missing.png";
    ref_ptr<KiraWipe> missing = Make(s);
    EXPECT_FALSE(missing->GetBand());
    EXPECT_EQ(missing->GetBandStart(), -200);
    EXPECT_EQ(pictures->loads.back(), "pic/missing.png");

    // With a band: its size; the whole picture as the tile, or the first
    // rectangle of its "%tile" layer.
    s.band = "pic/band.png";
    ref_ptr<KiraWipe> whole = Make(s);
    ASSERT_TRUE(whole->GetBand());
    EXPECT_EQ(whole->GetBandStart(), -30);
    EXPECT_EQ(whole->GetTile().right, 30);
    EXPECT_EQ(whole->GetTile().bottom, 20);
    SetTileLayer(*pictures->files["pic/band.png"], {2, 3, 12, 20});
    ref_ptr<KiraWipe> tiled = Make(s);
    EXPECT_EQ(tiled->GetTile().left, 2);
    EXPECT_EQ(tiled->GetTile().top, 3);
    EXPECT_EQ(tiled->GetTile().right, 12);
}

TEST_F(SparkleWipeTest, TheBandRunsAcrossTheScreenByDirection) {
    struct Case {
        const char* direction;
        bool horizontal;
        std::int32_t start;
        std::int32_t end;
        std::int32_t drift;  // time 0.1, speed 1: 0.1 x E / 0.9 towards the wipe
    };
    // A 30 x 20 band on a 160 x 90 screen.
    const Case cases[] = {
        {"down", false, -20, 90, 10},   {"up", false, 90, -20, -10},    {"left", true, 160, -30, -17},
        {"right", true, -30, 160, 17},  {"both_h", false, -30, 160, -10}, {"both_v2", false, -30, 160, -10},
        {"diagonal", false, -30, 160, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        Settings s;
        s.direction = c.direction;
        s.band = "pic/band.png";
        s.particles = "pic/p1.png";
        ref_ptr<KiraWipe> wipe = Make(s);
        EXPECT_EQ(wipe->IsHorizontal(), c.horizontal);
        EXPECT_EQ(wipe->GetBandStart(), c.start);
        EXPECT_EQ(wipe->GetBandEnd(), c.end);
        EXPECT_EQ(wipe->GetBandPosition(), c.start);
        EXPECT_EQ(wipe->GetDrift(), c.drift);
    }
}

TEST_F(SparkleWipeTest, WidthAndAlternation) {
    struct Case {
        const char* direction;
        const char* band;
        std::int32_t width;
        bool alternation;
        KLibRect tile;
        std::int32_t expectedWidth;
        std::int32_t expectedAlternation;
    };
    const KLibRect none{};
    const Case cases[] = {
        // A width of 0 is the band's extent along the wipe; negative widths a
        // hard edge.
        {"right", "pic/band.png", 0, false, none, 30, 0},
        {"down", "pic/band.png", 0, false, none, 20, 0},
        {"right", "", 0, false, none, 200, 0},
        {"down", "", 0, false, none, 200, 0},
        {"right", "", -7, false, none, 1, 0},
        {"right", "", 55, false, none, 55, 0},
        // Alternation takes the tile's extent across the wipe when it is
        // shorter than the screen's, and never without a band.
        {"down", "", 10, true, none, 10, 0},
        {"down", "pic/band.png", 10, true, {0, 0, 16, 20}, 10, 16},
        {"right", "pic/band.png", 10, true, {0, 0, 16, 12}, 10, 12},
        {"down", "pic/band.png", 10, true, {0, 0, 160, 20}, 10, 0},
        {"down", "pic/band.png", 10, false, {0, 0, 16, 20}, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.direction) + " " + c.band + " " + std::to_string(c.width));
        IKBg& band = *pictures->files["pic/band.png"];
        if (c.tile.right != 0) SetTileLayer(band, c.tile);
        Settings s;
        s.direction = c.direction;
        s.band = c.band;
        s.width = c.width;
        s.alternation = c.alternation;
        ref_ptr<KiraWipe> wipe = Make(s);
        EXPECT_EQ(wipe->GetWidth(), c.expectedWidth);
        EXPECT_EQ(wipe->GetAlternation(), c.expectedAlternation);
        band.ClearInfo();
    }
}

TEST_F(SparkleWipeTest, LongParticlesLeaveTheWipeNoTime) {
    // 0.95 x 1000 x 1.08 is more than the total: the band time stops at 0,
    // the wipe is complete at once and the particles live out the time.
    Settings s;
    s.particles = "pic/p1.png";
    s.time = 0.95;
    ref_ptr<KiraWipe> wipe = Started(s, 1000);
    EXPECT_EQ(wipe->GetBandTime(), 0);
    wipe->Step(1000, 0, current.Get());
    for (const WipeStrip& strip : wipe->GetStrips()) ASSERT_EQ(strip.level, 255);
    EXPECT_EQ(wipe->GetBandPosition(), wipe->GetBandEnd());
    EXPECT_EQ(wipe->GetSpawned(), 0);
    // A total beyond 2^31 ms keeps its time in range.
    s.time = 0.1;
    EXPECT_EQ(Make(s)->BandTimeOf(0xFFFFFFFFu), 2147483647);
}

TEST_F(SparkleWipeTest, ParticlesSpawnWithTheBandsTravelAndAreGoneByTheEnd) {
    Settings s;
    s.particles = "pic/p1.png,pic/p2.png";
    s.count = 30;
    s.time = 0.3;
    s.rotation = 90;
    s.size = "0.5,2";
    const std::uint32_t total = 1000;
    ref_ptr<KiraWipe> wipe = Started(s, total);
    const std::int32_t bandTime = wipe->GetBandTime();
    EXPECT_EQ(bandTime, 676);  // 1000 - 0.3 x 1000 x 1.08
    const std::int32_t baseLife = 300;
    std::int32_t largest = 0;
    std::int64_t lastDue = 0;
    for (std::uint32_t e = 0; e <= total; e += 16) {
        SCOPED_TRACE(e);
        wipe->Step(total, e, current.Get());
        const std::int64_t travelled = std::abs(wipe->GetBandPosition() - wipe->GetBandStart());
        if (static_cast<std::int32_t>(e) < bandTime) lastDue = 30 * travelled / 100;
        // None spawn from the band time on.
        EXPECT_EQ(wipe->GetSpawned(), lastDue);
        largest = std::max<std::int32_t>(largest, static_cast<std::int32_t>(wipe->GetParticles().size()));
        for (const KiraWipe::Particle& p : wipe->GetParticles()) {
            ASSERT_LT(static_cast<std::int32_t>(p.startTime), bandTime);
            ASSERT_LE(p.startTime, e);
            ASSERT_GE(p.life, static_cast<std::int32_t>(baseLife * 0.92) - 1);
            ASSERT_LT(p.life, static_cast<std::int32_t>(baseLife * 1.08) + 1);
            // Every particle is gone by the end of the transition.
            ASSERT_LE(p.startTime + static_cast<std::uint32_t>(p.life), total);
            ASSERT_LT(p.pictureIndex, 2);
            // Horizontal: spawned along x at the band, anywhere down the screen.
            ASSERT_GE(p.startY, 0);
            ASSERT_LT(p.startY, kScreenHeight);
            const std::int64_t u = static_cast<std::int64_t>(e) - p.startTime;
            if (u < p.life) {
                EXPECT_EQ(p.opacity, static_cast<std::uint8_t>((1.0f - static_cast<float>(u) / p.life) * 255.0f));
            }
            EXPECT_GE(p.scale, 0.5);
            EXPECT_LE(p.scale, 2.0);
        }
    }
    EXPECT_GT(largest, 0);
    // The last step before the band time (672 ms) had the band short of its end.
    EXPECT_GT(lastDue, 100);
    EXPECT_LT(lastDue, 30 * (kScreenWidth + 200) / 100);
    EXPECT_TRUE(wipe->GetParticles().empty());
    wipe->End();
    EXPECT_FALSE(wipe->IsActive());
    EXPECT_EQ(wipe->GetSpawned(), 0);
    // Nothing moves while inactive.
    wipe->Step(total, 100, current.Get());
    EXPECT_TRUE(wipe->GetParticles().empty());
}

TEST_F(SparkleWipeTest, ParticlesGrowTurnAndFadeOverTheirLife) {
    Settings s;
    s.particles = "pic/p1.png";
    s.time = 0.5;
    s.randomness = 0;  // lives exactly half the total
    s.rotation = 180;
    s.size = "1,3,2";
    ref_ptr<KiraWipe> wipe = Started(s, 2000);
    EXPECT_EQ(wipe->GetBandTime(), 1000);
    wipe->Step(2000, 500, current.Get());
    ASSERT_FALSE(wipe->GetParticles().empty());
    const KiraWipe::Particle first = wipe->GetParticles().front();
    EXPECT_EQ(first.startTime, 500u);
    EXPECT_EQ(first.life, 1000);
    struct Case {
        std::uint32_t elapsed;
        double scale;
        double angle;
        std::uint8_t opacity;
    };
    const Case cases[] = {{750, 2.0, 3.141592 / 4, 191}, {1000, 3.0, 3.141592 / 2, 127}, {1250, 2.5, 3.141592 * 0.75, 63}};
    for (const Case& c : cases) {
        wipe->Step(2000, c.elapsed, current.Get());
        const KiraWipe::Particle& p = wipe->GetParticles().front();
        ASSERT_EQ(p.startTime, 500u) << c.elapsed;
        EXPECT_NEAR(p.scale, c.scale, 1e-6) << c.elapsed;
        EXPECT_NEAR(p.angle, c.angle, 1e-6) << c.elapsed;
        EXPECT_EQ(p.opacity, c.opacity) << c.elapsed;
    }
    wipe->Step(2000, 1500, current.Get());
    for (const KiraWipe::Particle& p : wipe->GetParticles()) EXPECT_NE(p.startTime, 500u);
}

TEST_F(SparkleWipeTest, RunsRepeatUnderASeededGeneratorAndAFixedClock) {
    Settings s;
    s.direction = "down";
    s.particles = "pic/p1.png,pic/p2.png";
    s.count = 40;
    s.time = 0.2;
    s.rotation = 45;
    s.alternation = true;
    s.band = "pic/band.png";
    SetTileLayer(*pictures->files["pic/band.png"], {0, 0, 30, 20});
    auto run = [&] {
        platform::SeedRandom15(2024);
        ref_ptr<KiraWipe> wipe = Started(s, 800);
        std::vector<std::vector<std::int32_t>> frames;
        for (std::uint32_t e = 0; e <= 800; e += 20) {
            wipe->Step(800, e, current.Get());
            std::vector<std::int32_t> frame;
            for (const KiraWipe::Particle& p : wipe->GetParticles()) {
                frame.insert(frame.end(), {p.x, p.y, p.opacity, p.pictureIndex, p.endX, p.endY, p.life,
                                           static_cast<std::int32_t>(p.angle * 1e6)});
            }
            frames.push_back(frame);
        }
        return frames;
    };
    const auto first = run();
    EXPECT_EQ(run(), first);
    std::size_t particles = 0;
    for (const auto& frame : first) particles += frame.size();
    EXPECT_GT(particles, 0u);
}

TEST_F(SparkleWipeTest, TheBandIsTiledAlongTheFront) {
    struct Case {
        KLibRect tile;
        bool alternation;
        std::vector<std::int32_t> redColumns;  // columns showing the band at its row
    };
    const Case cases[] = {
        // Tiles 30 wide from x = 0: the whole screen.
        {{0, 0, 30, 20}, false, {0, 29, 30, 100, 159}},
        // A tile of no width: the band drawn once, at x = -left.
        {{5, 0, 5, 20}, false, {0, 24}},
    };
    for (const Case& c : cases) {
        SetTileLayer(*pictures->files["pic/band.png"], c.tile);
        Settings s;
        s.direction = "down";
        s.band = "pic/band.png";
        ref_ptr<KiraWipe> wipe = Started(s, 1000);
        ref_ptr<IKBg> target = Blank(kScreenWidth, kScreenHeight);
        // Band from -20 to 90 over 1000 ms: at 500 ms at 35.
        DrawAt(*wipe, 1000, 500, *target, current.Get());
        EXPECT_EQ(wipe->GetBandPosition(), 35);
        for (std::int32_t x : c.redColumns) EXPECT_EQ(At(*target, x, 40) & 0xFFFFFF, 0xFF0000u) << x;
        if (c.tile.left == c.tile.right) {
            EXPECT_EQ(At(*target, 25, 40) & 0xFFFFFF, 0u);
            EXPECT_EQ(At(*target, 100, 40) & 0xFFFFFF, 0u);
        }
        EXPECT_EQ(At(*target, 10, 34) & 0xFFFFFF, 0u);
        EXPECT_EQ(At(*target, 10, 55) & 0xFFFFFF, 0u);
    }
    // Alternation mirrors every second tile: drawn at H - band height - position.
    SetTileLayer(*pictures->files["pic/band.png"], {0, 0, 30, 20});
    Settings s;
    s.direction = "down";
    s.band = "pic/band.png";
    s.alternation = true;
    ref_ptr<KiraWipe> wipe = Started(s, 1000);
    ref_ptr<IKBg> target = Blank(kScreenWidth, kScreenHeight);
    DrawAt(*wipe, 1000, 200, *target, current.Get());  // position 2, mirrored 68
    EXPECT_EQ(At(*target, 10, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(*target, 10, 75) & 0xFFFFFF, 0u);
    EXPECT_EQ(At(*target, 40, 75) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(*target, 40, 5) & 0xFFFFFF, 0u);
    // The host's clip rectangle limits the band.
    ref_ptr<IKBg> clipped = Blank(kScreenWidth, kScreenHeight);
    const KLibRect clip{0, 0, 20, 90};
    wipe->Draw(clipped.Get(), &clip, current.Get());
    EXPECT_EQ(At(*clipped, 10, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(*clipped, 25, 5) & 0xFFFFFF, 0u);
}

TEST_F(SparkleWipeTest, ParticlesAreDrawnWhereTheyAre) {
    for (std::int32_t rotation : {0, 30}) {
        SCOPED_TRACE(rotation);
        Settings s;
        s.particles = "pic/p2.png";  // 8 x 8 blue
        s.count = 20;
        s.time = 0.4;
        s.rotation = rotation;
        s.mode = "add";
        ref_ptr<KiraWipe> wipe = Started(s, 1000);
        ref_ptr<IKBg> target = Blank(kScreenWidth, kScreenHeight);
        DrawAt(*wipe, 1000, 300, *target, current.Get());
        std::size_t seen = 0;
        for (const KiraWipe::Particle& p : wipe->GetParticles()) {
            const std::int32_t x = p.x + 4;
            const std::int32_t y = p.y + 4;
            if (p.opacity < 8 || x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) continue;
            EXPECT_GT(At(*target, x, y) & 0xFF, 0u) << x << ", " << y;
            ++seen;
        }
        EXPECT_GT(seen, 0u);
        // Old and new scenes are black: only the blue of the particles shows.
        for (std::int32_t y = 0; y < kScreenHeight; ++y)
            for (std::int32_t x = 0; x < kScreenWidth; ++x) ASSERT_EQ(At(*target, x, y) & 0xFFFF00, 0u);
    }
}

TEST_F(SparkleWipeTest, TheRandomFactorStaysInItsRange) {
    Settings s;
    s.randomness = 20;
    ref_ptr<KiraWipe> wipe = Make(s);
    double low = 2.0;
    double high = 0.0;
    for (int i = 0; i < 2000; ++i) {
        const double f = wipe->RandomFactor();
        low = std::min(low, f);
        high = std::max(high, f);
    }
    EXPECT_GE(low, 0.8);
    EXPECT_LT(high, 1.2);
    EXPECT_LT(low, 0.85);
    EXPECT_GT(high, 1.15);
}

}  // namespace

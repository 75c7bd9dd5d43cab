// The block transition: the grid and its delays, the random values of each
// block against a model of their draws, the eased drift and sweep, the
// spin, the fading, and what is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "director/transitions/sf_block_fade.h"
#include "platform/system/random15.h"
#include "tests/director/transition_test_support.h"

namespace {

using namespace transition_test;

// Builds the fade, begins it and restarts it, with one blank picture as both old and current
// scene, which is enough for tests that read only the block records. The parameters come in
// another order than the constructor takes them. The blocks take their random values on the way,
// so a test that needs repeatable ones must call SeedRandom15 before this.
ref_ptr<SfBlockFade> Restarted(std::int32_t width, std::int32_t height, std::uint32_t total, std::int32_t size,
                               double ratio, const char* direction, std::int32_t move = 0, std::int32_t drift = 0,
                               bool rotate = false) {
    auto fade = ref_ptr<SfBlockFade>::New(size, move, drift, ratio, rotate, direction);
    ref_ptr<IKBg> old = Blank(width, height);
    fade->Begin(total, old.Get());
    fade->Restart(total, old.Get(), old.Get());
    return fade;
}

TEST(BlockFadeTest, TheGridCoversTheOldPictureInRowOrder) {
    ref_ptr<SfBlockFade> fade = Restarted(1920, 1080, 1000, 10, 0.5, "");
    EXPECT_EQ(fade->GetColumns(), 192);
    EXPECT_EQ(fade->GetRows(), 108);
    const std::vector<SfBlockFade::Block>& blocks = fade->GetBlocks();
    // 192 x 108 blocks. This is an assertion because the indexing below relies on the count.
    ASSERT_EQ(blocks.size(), 20736u);
    EXPECT_EQ(blocks[1].x, 10);
    EXPECT_EQ(blocks[1].y, 0);
    // Index 192 is the first block of the second row, so the index of a block is row * columns +
    // column.
    EXPECT_EQ(blocks[192].x, 0);
    EXPECT_EQ(blocks[192].y, 10);
    const SfBlockFade::Block& last = blocks.back();
    EXPECT_EQ(last.x, 1910);
    EXPECT_EQ(last.y, 1070);
    // The corners run top left, top right, bottom left, bottom right, and the far edges are
    // exclusive: 1910 + 10 = 1920.
    EXPECT_EQ(last.source[3].x, 1920);
    EXPECT_EQ(last.source[3].y, 1080);
    EXPECT_EQ(last.source[1].x, 1920);
    EXPECT_EQ(last.source[2].y, 1080);
}

TEST(BlockFadeTest, APartialLastColumnKeepsItsFullRecordButDrawsOnlyWhatIsThere) {
    ref_ptr<SfBlockFade> fade = Restarted(1925, 20, 1000, 10, 0.5, "");
    // The column count rounds up: 1925 / 10 leaves 5 pixels over, and they get a column of their
    // own.
    EXPECT_EQ(fade->GetColumns(), 193);
    const SfBlockFade::Block& last = fade->GetBlocks()[192];
    EXPECT_EQ(last.x, 1920);
    // The record spans 1920 to 1930 although the picture ends at 1925, so the cut has to happen in
    // drawing.
    EXPECT_EQ(last.source[1].x - last.source[0].x, 10);

    // Drawn before any block starts: the partial column is cut to the old
    // picture's 5 pixels, nothing beyond them is touched.
    auto small = ref_ptr<SfBlockFade>::New(10, 0, 0, 0.5, false, "down");
    ref_ptr<IKBg> old = Gradient(25, 20, 1);
    ref_ptr<IKBg> current = Solid(25, 20, 0x123456);
    // The target is 5 pixels wider than both pictures and has its own colour, so a write past
    // column 24 would show.
    ref_ptr<IKBg> target = Solid(30, 20, 0xABCDEF);
    StartByHand(*small, 1000, old.Get(), current.Get());
    small->Draw(target.Get(), target->GetRect(), current.Get());
    // Row 0 starts at once; row 1 waits 250 ms: unmoved and opaque.
    for (std::int32_t x = 0; x < 30; ++x) {
        const std::uint32_t expected = x < 25 ? At(*old, x, 15) & 0xFFFFFF : 0xABCDEF;
        EXPECT_EQ(At(*target, x, 15) & 0xFFFFFF, expected) << x;
    }
}

struct DelayCase {
    // Becomes the suffix of the test's name. It is separate from the direction because gtest
    // accepts no empty name, and the empty and null directions could not supply one.
    const char* name;
    const char* direction;
    std::int32_t expected;  // SfBlockFade::Direction
};

class BlockDelayTest : public ::testing::TestWithParam<DelayCase> {};

// With a block time under 20 ms there is no jitter: every start is its
// delay, so the sweeps show plainly.
TEST_P(BlockDelayTest, TheSweepDelaysBlocksByRowOrColumn) {
    const DelayCase& row = GetParam();
    // Total 1000, ratio 0.01: block time 10, spare 990; 4 x 3 blocks.
    ref_ptr<SfBlockFade> fade = Restarted(40, 30, 1000, 10, 0.01, row.direction);
    EXPECT_EQ(fade->GetDirection(), row.expected);
    // 1000 x 0.01 = 10 ms, and 10 / 20 is 0 in whole numbers, which is what leaves the jitter out
    // and makes a seed needless.
    EXPECT_EQ(fade->GetBlockTime(), 10);
    for (const SfBlockFade::Block& block : fade->GetBlocks()) {
        const std::int32_t c = block.x / 10;
        const std::int32_t r = block.y / 10;
        std::int32_t delay = 0;
        switch (row.expected) {
            // An upward sweep starts at the bottom: with 990 / 3 = 330 a row, row 2 waits 0, row 1
            // 330 and row 0 660 ms.
            case SfBlockFade::kUp: delay = 990 / 3 * (3 - r - 1); break;
            case SfBlockFade::kDown: delay = 990 / 3 * r; break;
            case SfBlockFade::kLeft: delay = 990 / 4 * (4 - c - 1); break;
            // The division comes first and drops its remainder: 990 / 4 = 247, so column 3 waits
            // 741 ms, where 990 * 3 / 4 would give 742.
            case SfBlockFade::kRight: delay = 990 / 4 * c; break;
            default: break;
        }
        EXPECT_EQ(block.start, delay) << c << "," << r;
    }
}

// The mixed spellings check that case does not matter. An unknown word, an empty text and a null
// pointer all have to give kNone, where every block has delay 0.
INSTANTIATE_TEST_SUITE_P(Directions, BlockDelayTest,
                         ::testing::Values(DelayCase{"up", "up", SfBlockFade::kUp},
                                           DelayCase{"Down", "DOWN", SfBlockFade::kDown},
                                           DelayCase{"left", "Left", SfBlockFade::kLeft},
                                           DelayCase{"right", "right", SfBlockFade::kRight},
                                           DelayCase{"diagonal", "diagonal", SfBlockFade::kNone},
                                           DelayCase{"empty", "", SfBlockFade::kNone},
                                           DelayCase{"null", nullptr, SfBlockFade::kNone}),
                         [](const ::testing::TestParamInfo<DelayCase>& info) { return std::string(info.param.name); });

TEST(BlockFadeTest, RowsOfADownwardSweepWaitInWholeSteps) {
    platform::SeedRandom15(7);
    ref_ptr<SfBlockFade> fade = Restarted(1920, 1080, 1000, 10, 0.5, "down");
    EXPECT_EQ(fade->GetBlockTime(), 500);
    // 500 / 108 = 4 ms a row; the jitter takes up to 24 ms off.
    for (const SfBlockFade::Block& block : fade->GetBlocks()) {
        // The spare time is 1000 - 500 = 500 ms. Because 500 / 108 is cut to 4, the last row waits
        // 107 * 4 = 428 ms and not nearly 500.
        const std::int32_t delay = 4 * (block.y / 10);
        ASSERT_LE(block.start, delay);
        // The jitter is below 500 / 20 = 25 and is subtracted, so a block of row 0 may have a
        // negative start, down to -24.
        ASSERT_GT(block.start, delay - 25);
    }
}

TEST(BlockFadeTest, WithoutADirectionTheJitterAloneSpreadsTheStarts) {
    platform::SeedRandom15(3);
    // The ratio of 1.0 leaves no spare time, and the unknown word gives no sweep, so each delay is
    // 0 and a start is the negated jitter.
    ref_ptr<SfBlockFade> fade = Restarted(400, 300, 2000, 10, 1.0, "diagonal");
    std::int32_t earliest = 0;
    for (const SfBlockFade::Block& block : fade->GetBlocks()) {
        ASSERT_LE(block.start, 0);
        ASSERT_GT(block.start, -100);  // block time 2000 / 20
        earliest = std::min(earliest, block.start);
    }
    // There are 40 x 30 = 1200 blocks with a jitter of 0 to 99 each, so at least one is expected
    // above 90. This shows that the range is really used and not just respected.
    EXPECT_LT(earliest, -90);
}

TEST(BlockFadeTest, TheTimeRatioIsClampedToOne) {
    // One ratio above the range, one below, the lower bound itself and one inside, which must come
    // through unchanged. The block times are 1000, 0, 0 and 250 ms.
    for (auto [ratio, clamped] : {std::pair{1.7, 1.0}, {-0.2, 0.0}, {0.0, 0.0}, {0.25, 0.25}}) {
        ref_ptr<SfBlockFade> fade = Restarted(40, 30, 1000, 10, ratio, "");
        EXPECT_EQ(fade->GetTimeRatio(), clamped) << ratio;
        EXPECT_EQ(fade->GetBlockTime(), static_cast<std::int32_t>(1000 * clamped)) << ratio;
    }
}

TEST(BlockFadeTest, ABlockTimeOfZeroLeavesEachBlockWholeOrGone) {
    // With no block time all 1000 ms are spare, shared by three rows. The move and drift are not
    // zero, so an unwanted shift of a waiting block would show.
    ref_ptr<SfBlockFade> fade = Restarted(40, 30, 1000, 10, 0.0, "down", 50, 30);
    // Rows start at 0, 333 and 666 ms.
    fade->Step(1000, 400, nullptr);
    for (const SfBlockFade::Block& block : fade->GetBlocks()) {
        // At 400 ms rows 0 and 1 have passed their starts, and row 2 at 666 has not.
        const bool started = block.y / 10 <= 1;
        EXPECT_EQ(block.duration, 0);
        // A duration of 0 has no share of time to fade over, so the opacity goes from 255 straight
        // to 0 at the start.
        EXPECT_EQ(block.alpha, started ? 0 : 255);
        if (!started) {
            EXPECT_EQ(block.drawn[0].x, block.x);
            EXPECT_EQ(block.drawn[0].y, block.y);
        }
    }
}

// Size 0 or less cannot divide the picture: no blocks, the new scene alone.
TEST(BlockFadeTest, ASizeOfZeroOrLessBuildsNoBlocks) {
    for (std::int32_t size : {0, -5}) {
        auto fade = ref_ptr<SfBlockFade>::New(size, 10, 10, 0.5, false, "down");
        ref_ptr<IKBg> old = Gradient(64, 36, 1);
        ref_ptr<IKBg> current = Gradient(64, 36, 2);
        // The target begins blank, so it can match the new scene only if Draw fills it without the
        // help of any block.
        ref_ptr<IKBg> target = Blank(64, 36);
        StartByHand(*fade, 1000, old.Get(), current.Get());
        EXPECT_TRUE(fade->GetBlocks().empty()) << size;
        EXPECT_EQ(fade->GetColumns(), 0);
        fade->Draw(target.Get(), target->GetRect(), current.Get());
        EXPECT_TRUE(SameColours(*current, *target)) << size;
    }
}

// The five draws of each block, in their order, as the model takes them.
struct DrawnValues {
    std::int32_t start;
    std::int32_t duration;
    double angle;
    std::int32_t distance;
    double spin;
};

// Repeats the arithmetic of one block on the shared generator. It must take exactly five draws in
// this order, because one more or one fewer shifts the values of every block after it.
DrawnValues ModelDraws(std::int32_t delay, std::int32_t blockTime, std::int32_t drift) {
    DrawnValues values{};
    // Drawn even when the range below is 0 and the value goes unused, since the block spends this
    // draw too.
    const int jitter = platform::Random15();
    values.start = blockTime / 20 > 0 ? delay - jitter % (blockTime / 20) : delay;
    // The divisor is 100 to 119, so a block time of 500 gives durations from 500 down to 420 ms
    // and never a longer one.
    values.duration = blockTime * 100 / (platform::Random15() % 20 + 100);
    values.angle = (platform::Random15() % 1000) / 1000.0 * 6.283184;
    // The same shortening as for the duration: a drift of 40 gives distances from 40 down to 33.
    values.distance = drift * 100 / (platform::Random15() % 20 + 100);
    // Hundredths of a full turn. The factors keep this order because the test compares the doubles
    // exactly, and another grouping could change the last bit.
    values.spin = (platform::Random15() % 100) / 100.0 * 3.141592 * 2.0;
    return values;
}

TEST(BlockFadeTest, EachBlockTakesItsFiveDrawsInOrder) {
    for (std::uint32_t total : {1000u, 300u}) {  // block times 500 and 15 (no jitter range)
        const double ratio = total == 1000 ? 0.5 : 0.05;
        platform::SeedRandom15(11);
        ref_ptr<SfBlockFade> fade = Restarted(30, 20, total, 10, ratio, "right", 0, 40);
        // The same seed replays the sequence for the model. This works only while neither building
        // nor beginning the fade takes a draw ahead of the blocks.
        platform::SeedRandom15(11);
        const std::int32_t blockTime = fade->GetBlockTime();
        const std::uint32_t spare = total - static_cast<std::uint32_t>(blockTime);
        for (const SfBlockFade::Block& block : fade->GetBlocks()) {
            // With three columns a spare time of 500 gives 166 ms a column, and 285 gives 95. The
            // division comes before the multiplication, as in the sweep tests.
            const auto delay = static_cast<std::int32_t>(spare / 3 * static_cast<std::uint32_t>(block.x / 10));
            const DrawnValues model = ModelDraws(delay, blockTime, 40);
            EXPECT_EQ(block.start, model.start) << total;
            EXPECT_EQ(block.duration, model.duration);
            EXPECT_EQ(block.driftAngle, model.angle);
            EXPECT_EQ(block.driftDistance, model.distance);
            EXPECT_EQ(block.spin, model.spin);
        }
        // A second restart draws anew.
        const std::vector<SfBlockFade::Block> first = fade->GetBlocks();
        ref_ptr<IKBg> old = Blank(30, 20);
        fade->Restart(total, old.Get(), old.Get());
        bool differs = false;
        for (std::size_t i = 0; i < first.size(); ++i) differs |= first[i].driftAngle != fade->GetBlocks()[i].driftAngle;
        EXPECT_TRUE(differs);
    }
}

TEST(BlockFadeTest, HalfWayThroughItsTimeABlockIsThreeQuartersGoneInPlace) {
    for (const char* direction : {"up", "down", "left", "right", ""}) {
        // A block whose duration halves evenly.
        ref_ptr<SfBlockFade> fade;
        // Tries seeds until block 3, the bottom right of four, has an even duration. With an odd
        // one, duration / 2 would fall short of the exact middle.
        for (std::uint32_t seed = 1; !fade || fade->GetBlocks()[3].duration % 2 != 0; ++seed) {
            platform::SeedRandom15(seed);
            fade = Restarted(20, 20, 1000, 10, 1.0, direction, 100, 80);
        }
        const SfBlockFade::Block& probe = fade->GetBlocks()[3];
        // Positive even with a negative start: the jitter is at most 49 and the duration at least
        // 840, so the sum is at least 371 before the cast.
        const auto elapsed = static_cast<std::uint32_t>(probe.start + probe.duration / 2);
        fade->Step(1000, elapsed, nullptr);
        const SfBlockFade::Block& block = fade->GetBlocks()[3];
        // Drift and sweep are both eased: at half the time they stand at 0.75 of their way, so the
        // move of 100 counts as 75 pixels below.
        const float distance = 0.75f * static_cast<float>(block.driftDistance);
        const float angle = static_cast<float>(block.driftAngle);
        // Sine goes to x and cosine to y, so an angle of 0 drifts straight down. The drift is cut
        // to whole pixels before the sweep is added.
        std::int32_t dx = static_cast<std::int32_t>(std::sin(angle) * distance);
        std::int32_t dy = static_cast<std::int32_t>(std::cos(angle) * distance);
        const std::string word = direction;
        if (word == "up") dy += -75;
        if (word == "down") dy += 75;
        if (word == "left") dx += -75;
        if (word == "right") dx += 75;
        EXPECT_EQ(block.drawn[0].x, block.x + dx) << direction;
        EXPECT_EQ(block.drawn[0].y, block.y + dy) << direction;
        // The fade follows the plain half of the time. With the eased 0.75 it would be cos(3 pi /
        // 8) x 255, about 97.
        EXPECT_EQ(block.alpha, 180) << direction;  // cos(pi / 4) x 255
    }
}

TEST(BlockFadeTest, BeforeItsStartABlockIsUnmovedAndAfterItsEndNotDrawn) {
    auto fade = ref_ptr<SfBlockFade>::New(8, 50, 50, 0.5, false, "down");
    ref_ptr<IKBg> old = Gradient(64, 36, 1);
    ref_ptr<IKBg> current = Gradient(64, 36, 2);
    ref_ptr<IKBg> target = Blank(64, 36);
    StartByHand(*fade, 1000, old.Get(), current.Get());
    // Before the last row starts every block of it shows the old picture.
    DrawAt(*fade, 1000, 0, *target, current.Get());
    ASSERT_TRUE(SameColourRows(*old, *target, 32, 36));
    // At the end every block is gone: the new scene alone.
    DrawAt(*fade, 1000, 1000, *target, current.Get());
    // The last row starts by 400 ms and lasts at most 500, so it has ended by 900.
    EXPECT_TRUE(SameColours(*current, *target));
}

TEST(BlockFadeTest, ASpinningBlockTurnsLinearlyAboutItsCentre) {
    platform::SeedRandom15(9);
    // Move and drift are 0, so any change of the corners comes from the turning alone.
    ref_ptr<SfBlockFade> fade = Restarted(40, 40, 1000, 10, 1.0, "", 0, 0, true);
    // Column 1, row 1 of the 4 x 4 grid. It is a copy, so the timing read here stays fixed while
    // Step updates the block.
    const SfBlockFade::Block probe = fade->GetBlocks()[5];
    const std::int32_t t = probe.duration / 4;
    fade->Step(1000, static_cast<std::uint32_t>(probe.start + t), nullptr);
    const SfBlockFade::Block& block = fade->GetBlocks()[5];
    const double angle = probe.spin * t / probe.duration;  // not eased
    // The angle is narrowed to float before the cosine and sine. The corners are cut to whole
    // pixels, where a tiny difference could move one by a pixel.
    const double c = std::cos(static_cast<float>(angle));
    const double s = std::sin(static_cast<float>(angle));
    const double cx = block.x + 5;
    const double cy = block.y + 5;
    const double offsets[4][2] = {{-5, -5}, {5, -5}, {-5, 5}, {5, 5}};
    for (int i = 0; i < 4; ++i) {
        // The usual rotation of an offset, with the centre added before the cut to a whole number.
        // The corners follow the order of the source corners.
        EXPECT_EQ(block.drawn[i].x, static_cast<std::int32_t>(offsets[i][0] * c - offsets[i][1] * s + cx)) << i;
        EXPECT_EQ(block.drawn[i].y, static_cast<std::int32_t>(offsets[i][0] * s + offsets[i][1] * c + cy)) << i;
    }
    // Past its end it has turned by the whole spin, and is gone.
    fade->Step(1000, 1000, nullptr);
    EXPECT_EQ(fade->GetBlocks()[5].alpha, 0);
}

// The quad mapping reads one row below its corners: cut one row up, a
// spinning block that has not started lies exactly in place.
TEST(BlockFadeTest, ASpinningBlockBeforeItsStartLiesInPlace) {
    // Block time 100 and spare 900 over four rows make 225 ms a row. The jitter range is 100 / 20
    // = 5, so the last row starts no earlier than 671 ms.
    auto fade = ref_ptr<SfBlockFade>::New(8, 0, 0, 0.1, true, "down");
    ref_ptr<IKBg> old = Gradient(32, 32, 3);
    ref_ptr<IKBg> current = Solid(32, 32, 0);
    ref_ptr<IKBg> target = Blank(32, 32);
    StartByHand(*fade, 1000, old.Get(), current.Get());
    DrawAt(*fade, 1000, 0, *target, current.Get());
    // The last row of blocks waits 675 ms.
    ASSERT_TRUE(SameColourRows(*old, *target, 24, 32));
}

}  // namespace

// The levels of a status record from the bytes at a play position: samples
// by their real width and stride, whole frames only, eight channels at most.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "device/sound/pcm_levels.h"

namespace {

using Levels = std::array<std::int32_t, 8>;

// One row of the table: the bytes and format handed to FillPcmLevels, and what four of the status
// arrays must hold afterwards, one entry per channel.
struct LevelCase {
    const char* name;
    std::vector<std::uint8_t> bytes;  // exactly what was copied
    std::uint32_t width;
    std::uint32_t channels;
    // Signed samples of the first whole frame. Entries beyond the real channels keep their old
    // value here, while in the averages and peaks they become 0.
    Levels current;
    // Sum of magnitudes over the first 10 frames, divided by 10 even when fewer exist: 1000 + 3000
    // + 5 = 4005 gives 400, and over 100 it gives 40.
    Levels average10;
    Levels average100;
    // Largest magnitude, kept wider than 16 bits because a sample of -32768 counts as 32768.
    Levels peak50;
};

// Differs from 0 and from every expected level, so an entry that was skipped can be told from one
// that was cleared.
constexpr std::int32_t kUntouched = 777;

// Asks for all three groups. peak10 and peak100 stay 0 from the initialiser, so only the four
// arrays the table compares can reveal a missing write.
KLibPcmStatus Sentinel() {
    KLibPcmStatus status{};
    status.flags = KLibPcmStatus::kCurrent | KLibPcmStatus::kAverage | KLibPcmStatus::kPeak;
    for (int c = 0; c < 8; ++c) {
        status.current[c] = kUntouched;
        status.average10[c] = status.average100[c] = status.peak50[c] = kUntouched;
    }
    return status;
}

// Taking the array by reference keeps its length of 8 in the type, and the copy lets EXPECT_EQ
// compare and print all channels at once.
Levels AsLevels(const std::int32_t (&values)[8]) {
    Levels levels{};
    for (int c = 0; c < 8; ++c) levels[static_cast<std::size_t>(c)] = values[c];
    return levels;
}

constexpr std::int32_t U = kUntouched;

// The 8-bit row is unsigned around 0x80 and scaled by 256: 0x00 becomes -32768, 0xFF becomes 127 *
// 256 = 32512, and 0x80 is silence.
TEST(PcmLevels, ReadSamplesByTheirWidthAndStrideOverWholeFramesOnly) {
    const LevelCase cases[] = {
        // Three stereo frames (1000, -2000), (-3000, 4000), (5, -6) and half a
        // frame that is not read.
        {"16-bit",
         {0xE8, 0x03, 0x30, 0xF8, 0x48, 0xF4, 0xA0, 0x0F, 0x05, 0x00, 0xFA, 0xFF, 0x11},
         2,
         2,
         {1000, -2000, U, U, U, U, U, U},
         {400, 600, 0, 0, 0, 0, 0, 0},
         {40, 60, 0, 0, 0, 0, 0, 0},
         {3000, 4000, 0, 0, 0, 0, 0, 0}},
        {"8-bit",
         {0x00, 0xFF, 0x80},
         1,
         1,
         {-32768, U, U, U, U, U, U, U},
         {(32768 + 32512) / 10, 0, 0, 0, 0, 0, 0, 0},
         {(32768 + 32512) / 100, 0, 0, 0, 0, 0, 0, 0},
         {32768, 0, 0, 0, 0, 0, 0, 0}},
        {"24-bit by its top two bytes",
         {0x99, 0x34, 0x12},
         3,
         1,
         {0x1234, U, U, U, U, U, U, U},
         {0x1234 / 10, 0, 0, 0, 0, 0, 0, 0},
         {0x1234 / 100, 0, 0, 0, 0, 0, 0, 0},
         {0x1234, 0, 0, 0, 0, 0, 0, 0}},
        {"32-bit by its top two bytes",
         {0x12, 0x34, 0x00, 0x80},
         4,
         1,
         {-32768, U, U, U, U, U, U, U},
         {3276, 0, 0, 0, 0, 0, 0, 0},
         {327, 0, 0, 0, 0, 0, 0, 0},
         {32768, 0, 0, 0, 0, 0, 0, 0}},
        {"less than a frame: only the groups asked for are cleared",
         {0x01},
         2,
         1,
         {U, U, U, U, U, U, U, U},
         {0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"no channels: nothing",
         {0x01, 0x02},
         2,
         0,
         {U, U, U, U, U, U, U, U},
         {U, U, U, U, U, U, U, U},
         {U, U, U, U, U, U, U, U},
         {U, U, U, U, U, U, U, U}},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        KLibPcmStatus status = Sentinel();
        // An exact copy: ASan reports any read beyond it.
        const std::vector<std::uint8_t> copied = c.bytes;
        FillPcmLevels(status, copied.data(), copied.size(), c.width, c.channels);
        EXPECT_EQ(AsLevels(status.current), c.current);
        EXPECT_EQ(AsLevels(status.average10), c.average10);
        EXPECT_EQ(AsLevels(status.average100), c.average100);
        EXPECT_EQ(AsLevels(status.peak50), c.peak50);
    }
}

TEST(PcmLevels, ReportEightOfMoreChannelsWithTheRealStride) {
    // Ten channels: channel c of frame f holds (f + 1) * 100 + c.
    std::vector<std::uint8_t> bytes;
    for (int f = 0; f < 100; ++f)
        for (int c = 0; c < 10; ++c) {
            // Values rise with the frame and end at 10009, which still fits a signed 16-bit
            // sample. The last digit names the channel, so a wrong stride shows up at once.
            const int value = (f + 1) * 100 + c;
            // Low byte first, as the samples are read.
            bytes.push_back(static_cast<std::uint8_t>(value));
            bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        }
    KLibPcmStatus status = Sentinel();
    FillPcmLevels(status, bytes.data(), bytes.size(), 2, 10);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(status.current[c], 100 + c);
        // On a rising ramp the peak is the last frame of its window, so this pins the window's
        // length: the tenth frame holds 1000 + c.
        EXPECT_EQ(status.peak10[c], 1000 + c);
        EXPECT_EQ(status.peak100[c], 10000 + c);
        // Frames 1 ... 10 of channel c: 100 x 55 + 10 c, over 10.
        EXPECT_EQ(status.average10[c], 550 + c);
    }
    // Only the parts asked for are written.
    KLibPcmStatus onlyPeaks{};
    onlyPeaks.flags = KLibPcmStatus::kPeak;
    onlyPeaks.average10[0] = kUntouched;
    onlyPeaks.current[0] = kUntouched;
    FillPcmLevels(onlyPeaks, bytes.data(), bytes.size(), 2, 10);
    EXPECT_EQ(onlyPeaks.average10[0], kUntouched);
    EXPECT_EQ(onlyPeaks.current[0], kUntouched);
    // The fiftieth frame of channel 0 holds 50 * 100 + 0.
    EXPECT_EQ(onlyPeaks.peak50[0], 5000);
}

}  // namespace

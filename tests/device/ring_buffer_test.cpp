// The decoder's byte ring: wrapping in and out, a partial add when nearly
// full, and the overflow message when full.
#include <gtest/gtest.h>

#include <vector>

#include "device/sound/ring_buffer.h"
#include "platform/message_boxes/message_box.h"

namespace {

TEST(RingBuffer, WrapsAroundItsEndBothWays) {
    KLibRingBuffer ring(8);
    const std::uint8_t in[6] = {1, 2, 3, 4, 5, 6};
    std::uint8_t out[8] = {};
    EXPECT_EQ(ring.AddData(in, 6), 6);
    EXPECT_EQ(ring.GetData(out, 4), 4);
    // Six bytes from position 6: two at the end, four at the start.
    EXPECT_EQ(ring.AddData(in, 6), 6);
    EXPECT_EQ(ring.GetCount(), 8);
    EXPECT_EQ(ring.GetData(out, 8), 8);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 8), (std::vector<std::uint8_t>{5, 6, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ring.GetData(out, 8), 0);
}

TEST(RingBuffer, TakesWhatFitsAndReportsAFullRing) {
    platform::ClearRecordedMessageBoxes();
    KLibRingBuffer ring(4);
    const std::uint8_t in[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ring.AddData(in, 6), 4);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
    EXPECT_EQ(ring.AddData(in, 1), 0);
    const auto boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "KLibRingBuffer::AddData :Buffer Overflow");
    ring.Reset();
    EXPECT_EQ(ring.GetCount(), 0);
    std::uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(ring.GetData(out, 4), 0);
    EXPECT_EQ(ring.AddData(in + 2, 2), 2);
    EXPECT_EQ(ring.GetData(out, 4), 2);
    EXPECT_EQ(out[0], 3);
}

// A ring reads only what was added since it was made or reset: nothing at
// first, then exactly the bytes added, wherever the reset left the positions.
TEST(RingBuffer, ReadsOnlyWhatWasAddedSinceItWasMadeOrReset) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> addedBefore;
        int takenBefore;
        bool reset;
    };
    const Case cases[] = {
        {"fresh", {}, 0, false},
        {"reset while holding bytes across its end", {1, 2, 3, 4, 5, 6, 7}, 5, true},
        {"reset when full", {1, 2, 3, 4, 5, 6, 7, 8}, 0, true},
    };
    for (const Case& c : cases) {
        KLibRingBuffer ring(8);
        std::uint8_t scratch[8] = {};
        ring.AddData(c.addedBefore.data(), static_cast<std::int32_t>(c.addedBefore.size()));
        ring.GetData(scratch, c.takenBefore);
        ring.AddData(c.addedBefore.data(), c.takenBefore);
        if (c.reset) ring.Reset();

        std::uint8_t out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(ring.GetCount(), 0) << c.name;
        EXPECT_EQ(ring.GetData(out, 8), 0) << c.name;
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + 8), std::vector<std::uint8_t>(8, 0xEE)) << c.name;
        const std::uint8_t in[8] = {21, 22, 23, 24, 25, 26, 27, 28};
        EXPECT_EQ(ring.AddData(in, 8), 8) << c.name;
        EXPECT_EQ(ring.GetData(out, 8), 8) << c.name;
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + 8), std::vector<std::uint8_t>(in, in + 8)) << c.name;
    }
}

}  // namespace

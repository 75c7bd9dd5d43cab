/*
 * Checks DeflateBuffer, InflateBuffer and DeflateToVector, which pack and unpack memory in the
 * zlib format. Both buffer functions have two modes: a null destination measures the output, a
 * real one receives it and needs a capacity. 0 is their failure result. Running out of room also
 * shows a message box, while bad input fails without one, so the tests read the platform's
 * recorded boxes to tell the two apart.
 */
#include "data/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/message_boxes/message_box.h"
#include "tests/data/test_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kChunk = 102400;

Bytes Deflated(const Bytes& input) {
    const auto n = static_cast<std::uint32_t>(input.size());
    // The measuring call gives the exact size, and the second call must succeed with no byte to
    // spare. An empty input may have a null data pointer, which has to be accepted with length 0
    // although it is refused with length 10.
    const std::uint32_t size = DeflateBuffer(input.data(), n, nullptr, 0);
    Bytes packed(size);
    EXPECT_EQ(DeflateBuffer(input.data(), n, packed.data(), size), size);
    return packed;
}

// Compressible text with a little noise, so sizes on both sides vary.
Bytes Sample(std::size_t n, std::uint32_t seed) {
    // Each fifth byte stays random. The others hold a letter that changes every 7 bytes and runs
    // from a to m, so byte 8 becomes b.
    Bytes bytes = RandomBytes(n, seed);
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 5 != 0) bytes[i] = static_cast<std::uint8_t>('a' + (i / 7) % 13);
    }
    return bytes;
}

class DeflateTest : public ::testing::Test {
protected:
    // The recorded boxes live outside the fixture and would carry over between tests;
    // NoRoomWasShown needs exactly one, so the record is cleared on both sides.
    void SetUp() override { platform::ClearRecordedMessageBoxes(); }
    void TearDown() override { platform::ClearRecordedMessageBoxes(); }

    static bool NoRoomWasShown() {
        const auto boxes = platform::RecordedMessageBoxes();
        return boxes.size() == 1 && boxes[0].text == "データ出力先メモリが不足しています。" &&
               boxes[0].caption == "エラー";
    }
};

TEST_F(DeflateTest, RoundTripsAcrossTheChunkSize) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{kChunk - 1},
                          std::size_t{kChunk}, std::size_t{kChunk + 1}, std::size_t{300000}}) {
        for (const Bytes& input : {Sample(n, 1), RandomBytes(n, 2)}) {
            const Bytes packed = Deflated(input);
            ASSERT_FALSE(packed.empty()) << n;
            const auto packedSize = static_cast<std::uint32_t>(packed.size());
            EXPECT_EQ(InflateBuffer(packed.data(), packedSize, nullptr, 0), n);
            // An exact capacity is enough.
            auto out = std::make_unique<std::uint8_t[]>(n + 1);
            // A real destination with capacity 0 is refused, so n = 0 passes 1 instead; n = 1000
            // passes exactly 1000.
            EXPECT_EQ(InflateBuffer(packed.data(), packedSize, out.get(), static_cast<std::uint32_t>(n + (n == 0))),
                      n);
            EXPECT_TRUE(std::equal(input.begin(), input.end(), out.get())) << n;
            // zlib itself reads what we wrote.
            uLongf size = static_cast<uLongf>(n);
            Bytes check(n + 1);
            EXPECT_EQ(uncompress(check.data(), &size, packed.data(), packed.size()), Z_OK);
            EXPECT_EQ(size, n);
        }
    }
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(DeflateTest, MeasuringWritesNothing) {
    const Bytes input = Sample(250000, 3);
    const Bytes packed = Deflated(input);
    EXPECT_EQ(InflateBuffer(packed.data(), static_cast<std::uint32_t>(packed.size()), nullptr, 0), input.size());
    // A capacity still limits a measuring call.
    EXPECT_EQ(InflateBuffer(packed.data(), static_cast<std::uint32_t>(packed.size()), nullptr, 1000), 0u);
    EXPECT_TRUE(NoRoomWasShown());
}

TEST_F(DeflateTest, TooSmallACapacityShowsTheBoxAndFails) {
    // All output in one working chunk, and output over several.
    for (std::size_t n : {std::size_t{5000}, std::size_t{3 * kChunk}}) {
        platform::ClearRecordedMessageBoxes();
        const Bytes packed = Deflated(Sample(n, 4));
        const auto capacity = static_cast<std::uint32_t>(n - 1);
        auto out = std::make_unique<std::uint8_t[]>(capacity);
        EXPECT_EQ(InflateBuffer(packed.data(), static_cast<std::uint32_t>(packed.size()), out.get(), capacity), 0u)
            << n;
        EXPECT_TRUE(NoRoomWasShown()) << n;

        // Cleared again because a second box would break the count of exactly one. Random bytes do
        // not compress, so 100 bytes cannot hold the result.
        platform::ClearRecordedMessageBoxes();
        const Bytes input = RandomBytes(n, 5);
        auto small = std::make_unique<std::uint8_t[]>(100);
        EXPECT_EQ(DeflateBuffer(input.data(), static_cast<std::uint32_t>(n), small.get(), 100), 0u);
        EXPECT_TRUE(NoRoomWasShown()) << n;
    }
}

TEST_F(DeflateTest, DestinationWithoutCapacityIsRefused) {
    const Bytes packed = Deflated(Sample(100, 6));
    // Capacity 0 asks for a measurement only together with a null pointer. With a real destination
    // both calls fail without writing a byte, and no box appears.
    std::uint8_t out[200] = {};
    EXPECT_EQ(InflateBuffer(packed.data(), static_cast<std::uint32_t>(packed.size()), out, 0), 0u);
    EXPECT_EQ(DeflateBuffer(packed.data(), static_cast<std::uint32_t>(packed.size()), out, 0), 0u);
    for (std::uint8_t byte : out) ASSERT_EQ(byte, 0);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

// Every cut and many corruptions of a deflated stream fail quietly: 0, no box.
TEST_F(DeflateTest, DamagedInputFails) {
    const Bytes input = Sample(3000, 7);
    const Bytes packed = Deflated(input);
    const auto n = static_cast<std::uint32_t>(input.size());
    auto out = std::make_unique<std::uint8_t[]>(n);
    // Each proper prefix must fail, even one that lacks only part of the 4-byte checksum at the
    // end, when the data itself is already complete.
    for (std::size_t cut = 0; cut < packed.size(); ++cut) {
        EXPECT_EQ(InflateBuffer(packed.data(), static_cast<std::uint32_t>(cut), out.get(), n), 0u) << cut;
        EXPECT_EQ(InflateBuffer(packed.data(), static_cast<std::uint32_t>(cut), nullptr, 0), 0u) << cut;
    }
    for (std::size_t at = 0; at < packed.size(); ++at) {
        Bytes damaged = packed;
        // 0x5A has four bits set, so the byte is sure to change.
        damaged[at] ^= 0x5A;
        const std::uint32_t result =
            InflateBuffer(damaged.data(), static_cast<std::uint32_t>(damaged.size()), out.get(), n);
        // A flip may still decode (zlib's check catches nearly all); never more than n.
        EXPECT_LE(result, n);
    }
    for (std::uint32_t seed = 0; seed < 50; ++seed) {
        const Bytes garbage = RandomBytes(1 + seed * 37, seed);
        EXPECT_EQ(InflateBuffer(garbage.data(), static_cast<std::uint32_t>(garbage.size()), nullptr, 0), 0u);
    }
    EXPECT_EQ(InflateBuffer(nullptr, 10, nullptr, 0), 0u);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

// The one-pass deflate into a vector gives exactly the measured-then-written
// bytes, whether its output fills less than a working chunk, exactly one or
// several, and replaces what the vector held.
TEST_F(DeflateTest, DeflateToVectorGivesDeflateBuffersBytes) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{kChunk}, std::size_t{kChunk + 1},
                          std::size_t{300000}}) {
        for (const Bytes& input : {Sample(n, 8), RandomBytes(n, 9)}) {
            // The seven marker bytes would show up in the comparison if the output were appended
            // instead of replacing them.
            Bytes packed(7, 0xEE);
            ASSERT_TRUE(DeflateToVector(input.data(), static_cast<std::uint32_t>(n), packed)) << n;
            EXPECT_EQ(packed, Deflated(input)) << n;
        }
    }
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(DeflateTest, DeflateToVectorLeavesTheVectorOnFailure) {
    Bytes packed(7, 0xEE);
    // A null source with a length is refused, and the marker bytes show that the vector is not
    // cleared first.
    EXPECT_FALSE(DeflateToVector(nullptr, 10, packed));
    EXPECT_EQ(packed, Bytes(7, 0xEE));
}

}  // namespace

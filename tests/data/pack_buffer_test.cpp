// PackToBuffer and UnpackToBuffer: LZSS between a block of bytes and a buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "data/copy_stream.h"
#include "data/lzss.h"
#include "tests/data/test_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the contents out as a vector, so that they can be compared as a whole. A buffer of size 0
// gives an empty vector.
Bytes BufferBytes(IKBuffer& buffer) {
    const auto* first = static_cast<const std::uint8_t*>(buffer.GetPointer());
    return Bytes(first, first + buffer.GetSize());
}

// The packed bytes in a heap block of exactly their length, so that a read
// past it is caught by the address sanitizer.
std::unique_ptr<std::uint8_t[]> ExactCopy(const Bytes& bytes) {
    auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
}

TEST(PackToBufferTest, PacksExactlyAsTheCoderAndUnpacksBack) {
    // A single byte, text that repeats every three letters, one long run, bytes with hardly a
    // repeat, and picture-like data, so that both well and badly packing input is covered.
    for (const Bytes& input : {Bytes{7}, BytesOf(std::string("abcabcabcabcabcabcabc")), Bytes(5000, 0),
                               RandomBytes(3001, 4), PictureLikeBytes(97, 31, 9)}) {
        ref_ptr<IKBuffer> packed = PackToBuffer(input.data(), static_cast<std::uint32_t>(input.size()));
        ASSERT_TRUE(packed);

        KLibLZSS coder;
        std::uint8_t* expected = nullptr;
        std::uint32_t expectedLength = 0;
        ASSERT_EQ(coder.Encode(input.data(), static_cast<std::uint32_t>(input.size()), &expected, &expectedLength,
                               true),
                  S_OK);
        EXPECT_EQ(BufferBytes(*packed), Bytes(expected, expected + expectedLength)) << input.size();
        // Encode hands over an array that the caller must free with delete[]. Its bytes were
        // copied for the comparison above.
        delete[] expected;

        const Bytes packedBytes = BufferBytes(*packed);
        const auto exact = ExactCopy(packedBytes);
        // The unpacked length is given once exactly and once as 0, which has the size measured
        // from the packed data. Both ways must return the same bytes.
        for (std::uint32_t given : {static_cast<std::uint32_t>(input.size()), 0u}) {
            ref_ptr<IKBuffer> unpacked = UnpackToBuffer(exact.get(), packed->GetSize(), given);
            ASSERT_TRUE(unpacked) << input.size() << " given " << given;
            EXPECT_EQ(BufferBytes(*unpacked), input);
        }
    }
}

TEST(PackToBufferTest, NoBytesPackAndUnpackToAnEmptyBuffer) {
    ref_ptr<IKBuffer> packed = PackToBuffer(nullptr, 0);
    // No input is a success: the pointer is set and the buffer has size 0. Failure is told by a
    // null pointer, not by the size.
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->GetSize(), 0u);
    ref_ptr<IKBuffer> unpacked = UnpackToBuffer(nullptr, 0, 0);
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(unpacked->GetSize(), 0u);
}

// Packed data that does not decode to exactly the size asked for, within
// exactly its own bytes, is damaged: no buffer, nothing read or written
// outside either length.
TEST(UnpackToBufferTest, RefusesDataThatDoesNotFitTheLengths) {
    const Bytes input = PictureLikeBytes(40, 20, 3);
    const auto size = static_cast<std::uint32_t>(input.size());
    ref_ptr<IKBuffer> packedBuffer = PackToBuffer(input.data(), size);
    ASSERT_TRUE(packedBuffer);
    const Bytes packed = BufferBytes(*packedBuffer);
    const auto length = static_cast<std::uint32_t>(packed.size());

    // Complete packed data with two bytes behind it. It decodes to the right size, so only the
    // unused input can give it away.
    Bytes withTail = packed;
    withTail.push_back(0xFF);
    withTail.push_back(0x41);
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint32_t unpackedLength;
    };
    // In the last two cases the length is 0, so there is no asked size to disagree with and the
    // refusal must come from the data ending too early.
    const Case cases[] = {
        {"cut short", Bytes(packed.begin(), packed.end() - 3), size},
        {"asked for more", packed, size + 1},
        {"asked for less", packed, size - 1},
        {"bytes after the end", withTail, size},
        {"a reference cut in half, size measured", Bytes{0x00, 0x12}, 0},
        {"only a flag byte, size measured", Bytes{0xFF}, 0},
    };
    for (const Case& c : cases) {
        const auto exact = ExactCopy(c.bytes);
        EXPECT_FALSE(UnpackToBuffer(exact.get(), static_cast<std::uint32_t>(c.bytes.size()), c.unpackedLength))
            << c.what;
    }
    // The undamaged data still unpacks with its true length, so the refusals above come from the
    // damage and not from the setup. The temporary copy lives until the whole expression is done.
    EXPECT_TRUE(UnpackToBuffer(ExactCopy(packed).get(), length, size));
}

}  // namespace

/*
 * Compares KLibStreamCrc with zlib's crc32 over streams of two kinds: memory streams, checked in
 * place, and others, whose bytes pass through a chunk buffer. StreamOf builds either kind at
 * position 0, and a checker starts from the position its stream has when the checker is made. Step
 * then takes one chunk and returns its byte count, while Run goes on until a step reads nothing.
 * Since a step returns 0 both at the end and after a failure, Failed is what tells the two apart.
 */
#include "data/stream_crc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "data/mem_stream.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"
#include "tests/data/failing_buffers.h"
#include "tests/data/test_bytes.h"

namespace stream_crc_test {

using Bytes = std::vector<std::uint8_t>;

// A stream that is no memory stream (so its bytes are copied out to be
// checked); it may claim `extra` bytes more than it gives.
class OtherStream : public KLibCounted<IKStream> {
public:
    OtherStream(const Bytes& bytes, std::uint32_t extra) : m_bytes(bytes), m_extra(extra) {}
    std::uint32_t Read(void* destination, std::uint32_t n) override {
        // Seek accepts positions past the end, so the comparison has to come before the
        // subtraction: with 100 bytes and position 500, 100 - 500 would wrap round to a huge
        // unsigned count.
        const std::uint32_t count = m_position < m_bytes.size()
                                        ? std::min<std::uint32_t>(n, static_cast<std::uint32_t>(m_bytes.size()) - m_position)
                                        : 0;
        std::copy_n(m_bytes.begin() + m_position, count, static_cast<std::uint8_t*>(destination));
        m_position += count;
        return count;
    }
    std::uint32_t Write(const void*, std::uint32_t) override { return 0; }
    // The position is not cut to the size. The tests that start at 90000 of 70000 bytes depend on
    // Tell giving 90000 back.
    std::uint32_t Seek(std::uint32_t position) override { return m_position = position; }
    std::uint32_t GetSize() override { return static_cast<std::uint32_t>(m_bytes.size()) + m_extra; }
    std::uint32_t Tell() override { return m_position; }

private:
    Bytes m_bytes;
    std::uint32_t m_extra;
    std::uint32_t m_position = 0;
};

// A memory stream that claims `extra` bytes more than it holds.
class LongerClaimingStream : public KLibMemStream {
public:
    explicit LongerClaimingStream(std::uint32_t extra) : m_extra(extra) {}
    // The class still derives from KLibMemStream, so a checker treats it as memory and the
    // early-end test covers the in-place path as well.
    std::uint32_t GetSize() override { return KLibMemStream::GetSize() + m_extra; }

private:
    std::uint32_t m_extra;
};

// Picks the stream class, and with it which of the checker's two ways of reading is tested.
enum class Kind { Memory, Other };

ref_ptr<IKStream> StreamOf(const Bytes& bytes, Kind kind, std::uint32_t extra = 0) {
    if (kind == Kind::Other) return ref_ptr<OtherStream>::New(bytes, extra);
    auto stream = ref_ptr<LongerClaimingStream>::New(extra);
    stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // Writing leaves the position behind the last byte. A checker made there would find nothing
    // left to cover.
    stream->Seek(0);
    return stream;
}

std::uint32_t ZlibCrc(const std::uint8_t* data, std::size_t n) {
    return static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(n)));
}

class StreamCrcTest : public ::testing::TestWithParam<Kind> {};

TEST_P(StreamCrcTest, CheckValue) {
    auto stream = StreamOf(BytesOf("123456789"), GetParam());
    // 0xCBF43926 is the published check value of CRC-32 for these nine digits, so this test does
    // not lean on zlib for its expected result.
    EXPECT_EQ(KLibStreamCrc(stream.Get(), 0, 0x100000).Run(), 0xCBF43926u);
}

TEST_P(StreamCrcTest, ChunkSizeDoesNotChangeTheResult) {
    const Bytes data = RandomBytes(3 * 1024 * 1024 + 11, 1);
    const Bytes small(data.begin(), data.begin() + 100000);  // for the one-byte chunks
    // The full data is 3145739 bytes, which neither 7 nor 0x100000 divides: the last chunk is 2
    // bytes in one case and 11 in the other. The final size takes everything in a single step.
    for (std::uint32_t chunk : {1u, 7u, 0x100000u, static_cast<std::uint32_t>(data.size())}) {
        const Bytes& bytes = chunk == 1 ? small : data;
        auto stream = StreamOf(bytes, GetParam());
        KLibStreamCrc checker(stream.Get(), 0, chunk);
        EXPECT_EQ(checker.Run(), ZlibCrc(bytes.data(), bytes.size())) << chunk;
        EXPECT_EQ(checker.GetRemaining(), 0u);
        // A step after the end returns 0 and leaves the stream where it was, as the Tell below
        // confirms.
        EXPECT_EQ(checker.Step(), 0u);
        EXPECT_EQ(stream->Tell(), bytes.size());
    }
}

TEST_P(StreamCrcTest, CoversTheStretchFromThePosition) {
    const Bytes data = RandomBytes(70000, 2);
    struct Case {
        std::uint32_t position;
        std::uint32_t length;
        std::uint32_t covered;
    };
    // Length 0 means up to the end of the stream. A length that is too large is cut: from 1234,
    // 99999 becomes 70000 - 1234 = 68766. Starting at or past the end covers nothing.
    const Case cases[] = {
        {1234, 0, 70000 - 1234}, {1234, 100, 100}, {1234, 99999, 70000 - 1234}, {70000, 0, 0}, {90000, 0, 0},
    };
    for (const Case& c : cases) {
        auto stream = StreamOf(data, GetParam());
        stream->Seek(c.position);
        KLibStreamCrc checker(stream.Get(), c.length, 0x100000);
        EXPECT_EQ(checker.GetLength(), c.covered);
        const std::uint32_t crc = checker.Run();
        // The condition also keeps data.data() + 90000, a pointer far outside the vector, from
        // being formed.
        EXPECT_EQ(crc, c.covered ? ZlibCrc(data.data() + c.position, c.covered) : 0u) << c.position;
        EXPECT_EQ(stream->Tell(), c.position + c.covered);
    }
}

TEST_P(StreamCrcTest, StepsReportProgress) {
    const Bytes data = RandomBytes(25000, 3);
    auto stream = StreamOf(data, GetParam());
    KLibStreamCrc checker(stream.Get(), 0, 10000);
    EXPECT_EQ(checker.Step(), 10000u);
    // GetCrc is valid between steps: it gives the finished CRC of the bytes taken so far, not an
    // inner state.
    EXPECT_EQ(checker.GetCrc(), ZlibCrc(data.data(), 10000));
    EXPECT_EQ(checker.Step(), 10000u);
    EXPECT_EQ(checker.GetRemaining(), 5000u);
    EXPECT_EQ(checker.Step(), 5000u);
    EXPECT_EQ(checker.Step(), 0u);
    EXPECT_EQ(checker.GetCrc(), ZlibCrc(data.data(), data.size()));
}

TEST_P(StreamCrcTest, NothingToRead) {
    auto stream = StreamOf(RandomBytes(100, 4), GetParam());
    // With a chunk size of 0 a step takes nothing and leaves the stream in place, yet the checker
    // is still usable. Asking for 1000 then returns 100, cut to the bytes there are, and the next
    // step takes them all.
    KLibStreamCrc noChunk(stream.Get(), 0, 0);
    EXPECT_EQ(noChunk.Step(), 0u);
    EXPECT_EQ(stream->Tell(), 0u);
    EXPECT_EQ(noChunk.SetChunkSize(1000), 100u);
    EXPECT_EQ(noChunk.Step(), 100u);

    // Must come before the checker is made, since the length is worked out from the position at
    // that moment.
    stream->Seek(500);
    KLibStreamCrc pastEnd(stream.Get(), 0, 0x100000);
    EXPECT_EQ(pastEnd.GetLength(), 0u);
    EXPECT_EQ(pastEnd.Step(), 0u);
}

// The stream claims 1000 bytes more than it gives: the run stops at the
// first step that reads nothing, with the CRC of what was read.
TEST_P(StreamCrcTest, StreamEndingEarlyStopsTheRun) {
    const Bytes data = RandomBytes(300000, 5);
    auto stream = StreamOf(data, GetParam(), 1000);
    // 300000 bytes are exactly three chunks, so the fourth step is the one that reads nothing, and
    // the 1000 bytes claimed in excess stay in GetRemaining.
    KLibStreamCrc checker(stream.Get(), 0, 100000);
    EXPECT_EQ(checker.GetLength(), 301000u);
    EXPECT_EQ(checker.Run(), ZlibCrc(data.data(), data.size()));
    EXPECT_EQ(checker.GetRemaining(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(StreamKinds, StreamCrcTest, ::testing::Values(Kind::Memory, Kind::Other),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return info.param == Kind::Memory ? std::string("Memory") : std::string("Other");
                         });

// Without its chunk buffer the check cannot go on, and says so: its CRC covers
// nothing and must not pass for the stream's. Memory streams need no buffer.
class StreamCrcBufferFailureTest : public ::testing::TestWithParam<BufferFailure> {};

TEST_P(StreamCrcBufferFailureTest, TheCheckFails) {
    const Bytes data = RandomBytes(300000, 6);
    auto other = StreamOf(data, Kind::Other);
    auto memory = StreamOf(data, Kind::Memory);
    // Comes after both streams are built, so that the failure hits the checkers and not the
    // preparation.
    const FailingBuffers failing(GetParam());

    KLibStreamCrc checker(other.Get(), 0, 0x100000);
    // The constructor does not report a failure; it shows at the first step, when the buffer is
    // needed. Later calls to Step and Run do not clear it.
    EXPECT_FALSE(checker.Failed());
    EXPECT_EQ(checker.Step(), 0u);
    EXPECT_TRUE(checker.Failed());
    EXPECT_EQ(checker.Step(), 0u);
    checker.Run();
    EXPECT_TRUE(checker.Failed());

    KLibStreamCrc inPlace(memory.Get(), 0, 0x100000);
    // The same failure is still in force here, and the full CRC comes out all the same because the
    // bytes are read where they lie.
    EXPECT_EQ(inPlace.Run(), ZlibCrc(data.data(), data.size()));
    EXPECT_FALSE(inPlace.Failed());
}

INSTANTIATE_TEST_SUITE_P(Failures, StreamCrcBufferFailureTest,
                         ::testing::Values(BufferFailure::kNoInterfaceMng, BufferFailure::kNoMemory),
                         [](const auto& info) { return BufferFailureName(info.param); });

// A null stream is accepted and behaves like an empty one. The chunk size of 100 is cut to the 0
// bytes available.
TEST(StreamCrcWithoutStreamTest, ReadsNothing) {
    KLibStreamCrc checker(nullptr, 0, 0x100000);
    EXPECT_EQ(checker.Step(), 0u);
    EXPECT_EQ(checker.Run(), 0u);
    EXPECT_EQ(checker.SetChunkSize(100), 0u);
    EXPECT_EQ(checker.GetLength(), 0u);
}

}  // namespace stream_crc_test

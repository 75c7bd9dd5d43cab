/*
 * Exercises a block-based memory stream that either grows its own storage or views a caller's
 * memory, then a resizable buffer and the two helpers that copy from one stream to another. A
 * stream has one position for reading and writing, so a test seeks back after a write before it
 * compares contents, mostly through ReadBack. Tests build their own streams and share no state.
 * The checks come in pairs: what a call reports, and what size, position, block count or memory it
 * leaves behind.
 */
#include "data/mem_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "data/buffer.h"
#include "data/copy_stream.h"
#include "kernel/ref_ptr.h"
#include "tests/data/forwarding_stream.h"
#include "tests/data/test_bytes.h"
#include "tests/fixtures/short_write_stream.h"

namespace {

// Sizes tied to this constant keep their block edges if the block size changes; the plain numbers
// in other tests do not.
constexpr std::uint32_t kBlock = KLibMemStream::kBlockSize;

ref_ptr<KLibMemStream> Growable() { return ref_ptr<KLibMemStream>::New(); }

// Seeks to from, reads up to n bytes and trims the vector to the count Read reports, so a short
// read shows as a shorter vector. Asking for more than the stream should hold therefore also
// proves that nothing follows the expected bytes. It moves the position, so Tell has to be checked
// before this is called.
std::vector<std::uint8_t> ReadBack(IKStream* stream, std::uint32_t from, std::uint32_t n) {
    std::vector<std::uint8_t> bytes(n);
    stream->Seek(from);
    bytes.resize(stream->Read(bytes.data(), n));
    return bytes;
}

TEST(MemStreamTest, WritingOneWholeBlockAlsoMakesTheNextOne) {
    auto stream = Growable();
    const auto data = RandomBytes(kBlock, 1);
    EXPECT_EQ(stream->Write(data.data(), kBlock), kBlock);
    EXPECT_EQ(stream->GetSize(), kBlock);
    EXPECT_EQ(stream->Tell(), kBlock);
    // The second block exists as soon as the position reaches the boundary, before any byte goes
    // into it. Size counts only stored bytes and stays at kBlock.
    EXPECT_EQ(stream->BlockCountForTesting(), 2u);
    EXPECT_EQ(ReadBack(stream.Get(), 0, kBlock), data);
}

TEST(MemStreamTest, ViewStoresOnlyUpToItsSizeAndNeverTouchesMemoryBeyond) {
    // The 64 bytes behind the view hold a value that the data does not use, so even one byte
    // written too far is noticed.
    std::vector<std::uint8_t> memory(25000 + 64, 0xAB);
    auto view = ref_ptr<KLibMemStream>::New(memory.data(), 25000u);
    EXPECT_TRUE(view->IsView());
    // This count depends on the block size: 25000 bytes span three blocks only while a block holds
    // from 8334 to 12499 bytes.
    EXPECT_EQ(view->BlockCountForTesting(), 3u);

    const std::vector<std::uint8_t> data(100, 0x11);
    view->Seek(24950);
    // From 24950 there is room for 25000 - 24950 = 50 bytes, so the write is cut short and reports
    // 50 instead of failing as a whole.
    EXPECT_EQ(view->Write(data.data(), 100), 50u);
    EXPECT_EQ(view->GetSize(), 25000u);
    EXPECT_EQ(view->Tell(), 25000u);
    for (std::size_t i = 24950; i < 25000; ++i) ASSERT_EQ(memory[i], 0x11) << i;
    for (std::size_t i = 25000; i < memory.size(); ++i) ASSERT_EQ(memory[i], 0xAB) << i;
}

TEST(MemStreamTest, ViewReadsTheCallersBytesAcrossBlocks) {
    auto memory = RandomBytes(3 * kBlock + 7, 2);
    auto view = ref_ptr<KLibMemStream>::New(memory.data(), static_cast<std::uint32_t>(memory.size()));
    // The read crosses three block edges and ends in a block of which 7 bytes are used. The extra
    // 100 bytes asked for must not appear in the result.
    EXPECT_EQ(ReadBack(view.Get(), 0, static_cast<std::uint32_t>(memory.size()) + 100), memory);
    // A view of length 0 has no block at all, even though its pointer is valid.
    EXPECT_EQ(ref_ptr<KLibMemStream>::New(memory.data(), 0u)->BlockCountForTesting(), 0u);
}

TEST(MemStreamTest, GapBeforeAWritePastTheEndReadsAsZero) {
    auto stream = Growable();
    const auto head = RandomBytes(100, 3);
    stream->Write(head.data(), 100);
    stream->Seek(30000);
    const std::uint8_t one = 0x5A;
    // The write, not the seek, extends the stream: its size becomes 30000 + 1. Bytes 100 to 29999
    // were never written and must not show old heap contents.
    EXPECT_EQ(stream->Write(&one, 1), 1u);
    EXPECT_EQ(stream->GetSize(), 30001u);

    const auto all = ReadBack(stream.Get(), 0, 30001);
    ASSERT_EQ(all.size(), 30001u);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), all.begin()));
    for (std::size_t i = 100; i < 30000; ++i) ASSERT_EQ(all[i], 0) << i;
    EXPECT_EQ(all[30000], 0x5A);
}

TEST(MemStreamTest, ReadAtOrPastTheEndMovesNothing) {
    std::vector<std::uint8_t> memory(50, 1);
    ref_ptr<KLibMemStream> growable = Growable();
    growable->Write(memory.data(), 50);
    ref_ptr<KLibMemStream> view = ref_ptr<KLibMemStream>::New(memory.data(), 50u);
    for (KLibMemStream* stream : {growable.Get(), view.Get()}) {
        // The end itself, one byte past it, and a place far beyond it. The position must stay
        // where it was put, neither pulled back to the end nor moved on by the failed read.
        for (std::uint32_t position : {50u, 51u, 100000u}) {
            stream->Seek(position);
            std::uint8_t byte = 0;
            EXPECT_EQ(stream->Read(&byte, 1), 0u);
            EXPECT_EQ(stream->Tell(), position);
            EXPECT_EQ(stream->GetSize(), 50u);
        }
    }
}

TEST(MemStreamTest, SeekReturnsZeroAndSetsAnyPosition) {
    auto stream = Growable();
    // The result is 0 although the new position is 12345, so a caller who needs the position has
    // to ask Tell. Seeking past the end does not change the size either.
    EXPECT_EQ(stream->Seek(12345), 0u);
    EXPECT_EQ(stream->Tell(), 12345u);
    EXPECT_EQ(stream->GetSize(), 0u);
}

TEST(MemStreamTest, ClearTurnsAViewIntoAnEmptyGrowableStream) {
    std::vector<std::uint8_t> memory(300, 0xCD);
    auto stream = ref_ptr<KLibMemStream>::New(memory.data(), 200u);
    stream->Seek(10);
    stream->Clear();
    EXPECT_FALSE(stream->IsView());
    EXPECT_EQ(stream->GetSize(), 0u);
    EXPECT_EQ(stream->Tell(), 0u);

    const std::vector<std::uint8_t> data(250, 0x01);
    // 250 bytes exceed the old view's 200, so a full count shows that the view's limit is gone as
    // well.
    EXPECT_EQ(stream->Write(data.data(), 250), 250u);
    EXPECT_EQ(ReadBack(stream.Get(), 0, 250), data);
    // Had the stream kept the caller's pointer, the write above would have turned the first bytes
    // into 0x01.
    for (std::uint8_t byte : memory) ASSERT_EQ(byte, 0xCD);
}

// A write whose end would pass the largest 32-bit position stores nothing.
TEST(MemStreamTest, WriteNearTheTopOfThePositionRange) {
    struct Case {
        std::uint32_t position;
        std::uint32_t n;
        std::uint32_t stored;
    };
    // A plain 32-bit sum cannot decide these cases: 0xFFFFFFF0 + 32 wraps to 0x10, which looks
    // like a small and valid end.
    const Case cases[] = {
        {0xFFFFFFF0u, 32, 0},
        {0xFFFFFFF0u, 16, 0},  // would end at 2^32
        {0xFFFFFFFFu, 1, 0},
        {0xFFFFFFF0u, 15, 15},  // ends exactly at the top
    };
    for (const Case& c : cases) {
        auto stream = Growable();
        const auto data = RandomBytes(c.n, c.n);
        stream->Seek(c.position);
        EXPECT_EQ(stream->Write(data.data(), c.n), c.stored) << c.position << "+" << c.n;
        if (c.stored == 0) {
            EXPECT_EQ(stream->GetSize(), 0u);
            EXPECT_EQ(stream->Tell(), c.position);
            // The refusal has to come before any block is made, so a write that stores nothing
            // also costs no memory.
            EXPECT_EQ(stream->BlockCountForTesting(), 0u);
        } else {
            // The size becomes 0xFFFFFFFF from only 15 stored bytes; everything below position
            // 0xFFFFFFF0 is a gap.
            EXPECT_EQ(stream->GetSize(), c.position + c.n);
            EXPECT_EQ(ReadBack(stream.Get(), c.position, c.n), data);
        }
    }
}

TEST(MemStreamTest, PiecesOfAnySizeReadBackAsWritten) {
    auto stream = Growable();
    const auto data = RandomBytes(5 * kBlock + 123, 4);
    std::uint32_t at = 0;
    // The pieces grow as 1, 4, 13, 40, 121 and so on, so writes start and end at ever different
    // offsets within the blocks. The last piece is cut to what is left.
    for (std::uint32_t piece = 1; at < data.size(); piece = piece * 3 + 1) {
        const auto n = std::min<std::uint32_t>(piece, static_cast<std::uint32_t>(data.size()) - at);
        ASSERT_EQ(stream->Write(data.data() + at, n), n);
        at += n;
    }
    stream->Seek(0);
    std::vector<std::uint8_t> back;
    std::uint8_t piece[7777];
    // Reads of 7777 bytes meet the block edges at other places than the writes did. A count of 0
    // marks the end and stops the loop.
    for (std::uint32_t n; (n = stream->Read(piece, sizeof(piece))) > 0;) back.insert(back.end(), piece, piece + n);
    EXPECT_EQ(back, data);
}

TEST(MemStreamTest, PeekShowsTheBytesUpToTheBlockEndWithoutMoving) {
    const auto data = RandomBytes(2 * kBlock + 10, 8);
    auto stream = Growable();
    stream->Write(data.data(), static_cast<std::uint32_t>(data.size()));
    struct Case {
        std::uint32_t position;
        std::uint32_t n;
        std::uint32_t shown;
    };
    // The count shown is the smallest of n, the bytes left in the block and the bytes left in the
    // stream. At kBlock - 5 the block edge cuts 100 to 5; at 2 * kBlock + 4 the stream's end cuts
    // it to 6. A caller who wants more has to move on and peek again.
    const Case cases[] = {
        {0, 100, 100}, {kBlock - 5, 100, 5}, {kBlock, 3 * kBlock, kBlock}, {2 * kBlock + 4, 100, 6},
        {2 * kBlock + 10, 100, 0}, {3 * kBlock, 1, 0},
    };
    for (const Case& c : cases) {
        stream->Seek(c.position);
        const std::uint8_t* bytes = nullptr;
        EXPECT_EQ(stream->Peek(&bytes, c.n), c.shown) << c.position;
        EXPECT_EQ(stream->Tell(), c.position);
        // With nothing shown, the pointer is not looked at, since no value is promised for it.
        if (c.shown) {
            EXPECT_TRUE(std::equal(bytes, bytes + c.shown, data.begin() + c.position));
        }
    }
}

TEST(BufferTest, ResizeKeepsTheFirstBytesAndReallocatesOnlyToGrow) {
    ref_ptr<IKBuffer> buffer = CreateBuffer(100);
    ASSERT_TRUE(buffer);
    auto* bytes = static_cast<std::uint8_t*>(buffer->GetPointer());
    for (int i = 0; i < 100; ++i) bytes[i] = static_cast<std::uint8_t>(i);

    EXPECT_EQ(buffer->Resize(10), S_OK);
    EXPECT_EQ(buffer->GetSize(), 10u);
    // Shrinking only lowers the size and keeps the same memory, so pointers taken earlier stay
    // usable.
    EXPECT_EQ(buffer->GetPointer(), bytes);

    EXPECT_EQ(buffer->Resize(200), S_OK);
    EXPECT_EQ(buffer->GetSize(), 200u);
    // Growing beyond the allocation moves the contents, so an earlier pointer is stale from here
    // on; bytes is compared but no longer followed.
    EXPECT_NE(buffer->GetPointer(), bytes);
    auto* grown = static_cast<std::uint8_t*>(buffer->GetPointer());
    // Only 10 bytes are compared, because the shrink gave up bytes 10 to 99 and nothing is
    // promised about them after growth.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(grown[i], i);

    EXPECT_EQ(buffer->Free(), S_OK);
    EXPECT_EQ(buffer->GetPointer(), nullptr);
    EXPECT_EQ(buffer->GetSize(), 0u);
}

TEST(BufferTest, IsMadeThroughTheInterfaceManager) {
    ref_ptr<IKBuffer> buffer = CreateBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetSize(), 0u);
    EXPECT_EQ(buffer->GetPointer(), nullptr);
    // The cast shows which class stands behind the interface pointer that CreateBuffer returns.
    EXPECT_NE(dynamic_cast<KLibBuffer*>(buffer.Get()), nullptr);
}

// CopyStream from a 5000-byte source; the destination is growable unless a
// view size is given.
TEST(CopyStreamTest, CopiesTheAskedStretch) {
    struct Case {
        std::uint32_t from;
        std::uint32_t count;
        std::uint32_t viewSize;  // 0: growable destination
        std::uint32_t copied;
    };
    const Case cases[] = {
        {1000, 0, 0, 4000},     // count 0: to the end
        {0, 300, 0, 300},       // less than the smallest chunk
        {0, 10000, 0, 5000},    // beyond the source
        {5000, 0, 0, 0},        // at the end
        {6000, 0, 0, 0},        // past the end
        {0, 0, 100, 100},       // a full destination stops the copy
    };
    const auto data = RandomBytes(5000, 5);
    for (const Case& c : cases) {
        // The view works on a copy made for this case, which leaves data untouched as the
        // reference to compare with.
        std::vector<std::uint8_t> sourceMemory = data;
        auto source = ref_ptr<KLibMemStream>::New(sourceMemory.data(), 5000u);
        source->Seek(c.from);
        std::vector<std::uint8_t> viewMemory(c.viewSize);
        auto destination = c.viewSize ? ref_ptr<KLibMemStream>::New(viewMemory.data(), c.viewSize)
                                      : ref_ptr<KLibMemStream>::New();
        EXPECT_EQ(CopyStream(destination.Get(), source.Get(), c.count), c.copied) << c.from << " " << c.count;
        EXPECT_EQ(destination->Tell(), c.copied);
        const auto copied = ReadBack(destination.Get(), 0, c.copied);
        ASSERT_EQ(copied.size(), c.copied);
        // The offset is held at 5000 because an iterator formed at data.begin() + 6000 would be
        // undefined, even with no bytes to compare.
        EXPECT_TRUE(std::equal(copied.begin(), copied.end(), data.begin() + std::min(c.from, 5000u)));
    }
}

TEST(CopyStreamTest, LargeCopyGoesThroughManyChunks) {
    auto source = Growable();
    const auto data = RandomBytes(350000, 6);
    source->Write(data.data(), static_cast<std::uint32_t>(data.size()));
    // Writing left the position at the end, where a copy would find nothing to read.
    source->Seek(0);
    auto destination = Growable();
    EXPECT_EQ(CopyStream(destination.Get(), source.Get(), 0), data.size());
    EXPECT_EQ(ReadBack(destination.Get(), 0, 400000), data);
    EXPECT_EQ(CopyStream(nullptr, source.Get(), 0), 0u);
}

// The whole-stream copy from a 5000-byte source into a destination that
// already holds 10 bytes and stands at `at`: one read of the source's size
// from its position, one write of what arrived, whose count is the result.
TEST(CopyWholeStreamTest, WritesWhatOneReadOfTheSourcesSizeDelivers) {
    struct Case {
        const char* name;
        std::uint32_t sourceSize;
        std::uint32_t from;
        std::uint32_t room;  // the most the destination takes; 0: no limit
        std::uint32_t at;
        std::uint32_t written;
    };
    // The read asks for the source's full size wherever it stands, so from 1200 it delivers 5000 -
    // 1200 = 3800 bytes. With room for 310 bytes and 10 already there, 300 of 5000 are written.
    const Case cases[] = {
        {"whole", 5000, 0, 0, 10, 5000},
        {"at the destination's position", 5000, 0, 0, 4, 5000},
        {"empty source", 0, 0, 0, 10, 0},
        {"source not at its start", 5000, 1200, 0, 10, 3800},
        {"source at its end", 5000, 5000, 0, 10, 0},
        {"destination takes less", 5000, 0, 310, 10, 300},
    };
    const auto data = RandomBytes(5000, 8);
    const auto prefix = RandomBytes(10, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> sourceBytes(data.begin(), data.begin() + c.sourceSize);
        // Not a memory stream: the copy must not depend on one.
        auto source = ref_ptr<ForwardingStream>::New(sourceBytes);
        source->Seek(c.from);
        ref_ptr<KLibMemStream> destination =
            c.room ? ref_ptr<ShortWriteStream>::New(c.room) : ref_ptr<KLibMemStream>::New();
        destination->Write(prefix.data(), 10);
        destination->Seek(c.at);
        EXPECT_EQ(CopyWholeStream(destination.Get(), source.Get()), c.written);
        EXPECT_EQ(destination->Tell(), c.at + c.written);
        std::vector<std::uint8_t> expected(prefix.begin(), prefix.begin() + c.at);
        expected.insert(expected.end(), data.begin() + c.from, data.begin() + c.from + c.written);
        // The prefix bytes behind the copy survive only if it ended before byte 10. At position 4
        // with 5000 bytes written, bytes 4 to 9 are overwritten and the total is 5004.
        if (expected.size() < 10) expected.insert(expected.end(), prefix.begin() + expected.size(), prefix.end());
        EXPECT_EQ(ReadBack(destination.Get(), 0, 10000), expected);
    }
}

TEST(CopyWholeStreamTest, WithoutAStreamNothingIsCopied) {
    auto stream = Growable();
    stream->Write("abc", 3);
    stream->Seek(0);
    EXPECT_EQ(CopyWholeStream(nullptr, stream.Get()), 0u);
    EXPECT_EQ(CopyWholeStream(stream.Get(), nullptr), 0u);
    // With no destination, the source must not even be read, so its position has not moved.
    EXPECT_EQ(stream->Tell(), 0u);
}

}  // namespace

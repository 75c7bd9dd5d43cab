/*
 * Checks KLibLZSS from three sides: packed vectors worked out by hand, a slow byte-at-a-time model
 * decoder, and round trips over varied inputs. Encoded, DecodeInto and DecodeBoundedInto each make
 * a fresh coder and turn its raw pointer interface into values the tests can compare. The two
 * decoding helpers give the coder a prefilled heap block of the exact capacity, so wrong bytes and
 * overruns both show. Decode takes a stream that ends between items as complete, while
 * DecodeBounded has to fill the whole output length; much of the expected results follows from
 * that difference.
 */
#include "data/lzss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/data/test_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The decoding model as written down for the format: a ring window of 4096
// zero bytes, write index 4078, references read by absolute window position.
// Returns nullopt when the stream ends inside a reference.
std::optional<Bytes> ModelDecode(const Bytes& packed) {
    std::uint8_t window[4096] = {};
    unsigned r = 4078;
    Bytes out;
    std::size_t i = 0;
    for (;;) {
        // Running out here or before an item is a regular end, because the last group need not use
        // all eight of its flag bits.
        if (i == packed.size()) return out;
        unsigned flags = packed[i++];
        // Flag bits are taken from the lowest up, a set bit meaning a literal: 0x06 is a
        // reference, two literals, then references if more bytes follow.
        for (int item = 0; item < 8; ++item, flags >>= 1) {
            if (i == packed.size()) return out;
            if (flags & 1) {
                out.push_back(window[r] = packed[i++]);
                r = (r + 1) & 4095;
                continue;
            }
            // A reference takes two bytes and just one is left.
            if (i + 1 == packed.size()) return std::nullopt;
            // The second byte gives the position's top four bits in its high nibble and the
            // length, counted down from 18, in its low one. EE FF gives position 0xFEE and length
            // 18 - 15 = 3; a low nibble of 0 gives the longest, 18.
            const unsigned position = packed[i] | ((packed[i + 1] & 0xF0u) << 4);
            const unsigned length = 18 - (packed[i + 1] & 0x0Fu);
            i += 2;
            for (unsigned k = 0; k < length; ++k) {
                // Copying one byte at a time matters: a source that overlaps the write index reads
                // bytes this same reference has just written, which is how a single byte becomes a
                // run. The mask wraps a copy that crosses the window's end.
                out.push_back(window[r] = window[(position + k) & 4095]);
                r = (r + 1) & 4095;
            }
        }
    }
}

// Packs a non-empty input with the coder allocating the output, which is released here with
// delete[] after copying. An empty input fails the expectation, since Encode answers it with
// S_FALSE.
Bytes Encoded(const Bytes& input) {
    KLibLZSS coder;
    std::uint8_t* out = nullptr;
    std::uint32_t length = 0;
    EXPECT_EQ(coder.Encode(input.data(), static_cast<std::uint32_t>(input.size()), &out, &length, true), S_OK);
    Bytes packed(out, out + length);
    delete[] out;
    return packed;
}

// Decodes into a heap block of exactly `capacity` bytes, so that any write
// past it is caught by the address sanitizer.
struct Decoded {
    HRESULT result;
    // What Decode left in its length argument; after a bounded decode, simply the capacity.
    std::uint32_t length;
    // Can hold 0xCD filler past the decoded bytes when a decode stopped early.
    Bytes bytes;
};

// The block starts filled with 0xCD, so that bytes a decoder should have
// produced but read from the wrong place show.
std::unique_ptr<std::uint8_t[]> OutputBlock(std::uint32_t capacity) {
    auto block = std::make_unique<std::uint8_t[]>(capacity);
    std::fill(block.get(), block.get() + capacity, 0xCD);
    return block;
}

// Decodes into the caller's block, with the length argument carrying the capacity in and the
// output length back.
Decoded DecodeInto(const Bytes& packed, std::uint32_t capacity) {
    KLibLZSS coder;
    auto block = OutputBlock(capacity);
    std::uint8_t* out = block.get();
    std::uint32_t length = capacity;
    const HRESULT result =
        coder.Decode(packed.data(), static_cast<std::uint32_t>(packed.size()), &out, &length, false);
    // The minimum keeps this copy inside the block even if a decoder reports more than the
    // capacity.
    return {result, length, Bytes(block.get(), block.get() + std::min(length, capacity))};
}

// The bounded decoder takes the capacity by value and reports no output length, so the whole block
// is returned and callers compare just the part they expect. The count of source bytes read goes
// to `consumed` when one is given.
Decoded DecodeBoundedInto(const Bytes& packed, std::uint32_t capacity, std::uint32_t* consumed = nullptr) {
    KLibLZSS coder;
    auto block = OutputBlock(capacity);
    std::uint8_t* out = block.get();
    const HRESULT result = coder.DecodeBounded(packed.data(), static_cast<std::uint32_t>(packed.size()), &out,
                                               capacity, false, consumed);
    return {result, capacity, Bytes(block.get(), block.get() + capacity)};
}

TEST(LzssTest, EncodesTheKnownVectors) {
    struct Case {
        Bytes input;
        Bytes packed;
    };
    Bytes ab;
    for (int i = 0; i < 20; ++i) ab.insert(ab.end(), {'a', 'b'});
    // Eighteen zeros become one reference to 0xFDC, 18 bytes before the start index 0xFEE, so it
    // reads the window's initial zeros. Of twenty zeros two remain, fewer than the shortest
    // reference of 3, and go out as literals. For the 40 bytes of "abab...", flags 0x33 mean two
    // literals, two references of 18 and two literals: 2 + 36 + 2. The second reference starts at
    // position 0 because the write index has by then wrapped to 2.
    const Case cases[] = {
        {BytesOf("abc"), {0x07, 0x61, 0x62, 0x63}},
        {Bytes(18, 0), {0x00, 0xDC, 0xF0}},
        {Bytes(20, 0), {0x06, 0xDC, 0xF0, 0x00, 0x00}},
        {ab, {0x33, 0x61, 0x62, 0xEE, 0xF0, 0x00, 0x00, 0x61, 0x62}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encoded(c.input), c.packed);
        KLibLZSS coder;
        EXPECT_EQ(coder.GetEncodedSize(c.input.data(), static_cast<std::uint32_t>(c.input.size())),
                  c.packed.size());
        EXPECT_EQ(DecodeInto(c.packed, static_cast<std::uint32_t>(c.input.size())).bytes, c.input);
    }
}

TEST(LzssTest, DecodesReferencesByWindowPosition) {
    struct Case {
        const char* what;
        Bytes packed;
        Bytes output;
    };
    const Case cases[] = {
        // 'x' lands at window position 0xFEE; EE FF copies 3 bytes from there,
        // each one produced before it is read again.
        {"EE FF after a literal", {0x01, 'x', 0xEE, 0xFF}, BytesOf("xxxx")},
        {"reference into the initial zeros", {0x00, 0x00, 0x0F}, Bytes(3, 0)},
        {"FF and two literals", {0xFF, 'p', 'q'}, BytesOf("pq")},
        {"reference of 18", {0x01, 'z', 0xEE, 0xF0}, Bytes(19, 'z')},
    };
    for (const Case& c : cases) {
        // A capacity of 64 exceeds each expected output, so the decoded length comes from where
        // the stream ends and not from a full block.
        const Decoded decoded = DecodeInto(c.packed, 64);
        EXPECT_EQ(decoded.result, S_OK) << c.what;
        EXPECT_EQ(decoded.bytes, c.output) << c.what;
        EXPECT_EQ(ModelDecode(c.packed), c.output) << c.what;
    }
}

// Window position r itself is the byte written 4096 bytes earlier, or an
// initial zero while fewer have been written.
TEST(LzssTest, ReferenceToTheWriteIndexReadsAWholeWindowBack) {
    const Bytes literals = RandomBytes(4096, 10);
    // With 0 or 8 bytes written the position at r still holds an initial zero; with 4096 the
    // window has been overwritten once and r, back at 0xFEE, holds the first literal.
    for (std::size_t head : {std::size_t{0}, std::size_t{8}, std::size_t{4096}}) {
        Bytes packed;
        // Each group is a full flag byte with eight literals, so `head` has to be a multiple of 8.
        for (std::size_t i = 0; i < head; i += 8) {
            packed.push_back(0xFF);
            packed.insert(packed.end(), literals.begin() + i, literals.begin() + i + 8);
        }
        // r is 0xFEE + head; a reference to it, then one to its neighbour.
        const unsigned r = (0xFEE + head) & 0xFFF;
        // Both low nibbles are 0, so each reference copies 18 bytes. The first moves the write
        // index to r + 18, which puts the second one's source 17 bytes back: its last byte is the
        // first one it wrote itself.
        packed.insert(packed.end(), {0x00, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>((r >> 4) & 0xF0),
                                     static_cast<std::uint8_t>((r + 1) & 0xFF),
                                     static_cast<std::uint8_t>((((r + 1) & 0xFFF) >> 4) & 0xF0)});
        // The flag byte 0x00 above covers eight items, so the first twelve of these bytes are read
        // as six references of 3 bytes from 0xFFF, and literal groups begin after them.
        packed.insert(packed.end(), 32, 0xFF);  // padding literals keep the fast path in play
        const auto expected = ModelDecode(packed);
        ASSERT_TRUE(expected);
        const auto size = static_cast<std::uint32_t>(expected->size());
        EXPECT_EQ(DecodeInto(packed, size).bytes, *expected) << head;
        EXPECT_EQ(DecodeBoundedInto(packed, size).bytes, *expected) << head;
    }
}

TEST(LzssTest, DecodeBoundedStopsExactlyAtTheOutputLength) {
    const Bytes packed = {0x00, 0xDC, 0xF0, 0x00, 0xDC, 0xF0};
    // The block is 5 bytes: a single byte more would be seen by the sanitizer.
    std::uint32_t consumed = 0;
    // Five bytes end inside the first reference, which would give 18.
    const Decoded decoded = DecodeBoundedInto(packed, 5, &consumed);
    EXPECT_EQ(decoded.result, S_OK);
    EXPECT_EQ(decoded.bytes, Bytes(5, 0));
    // The flag byte and both bytes of the cut reference count as read, although 13 of its bytes
    // were not produced.
    EXPECT_EQ(consumed, 3u);

    KLibLZSS coder;
    std::uint8_t* untouched = nullptr;
    // An output length of 0 gives S_FALSE and no block, even though allocation is asked for.
    EXPECT_EQ(coder.DecodeBounded(packed.data(), 6, &untouched, 0, true), S_FALSE);
    EXPECT_EQ(untouched, nullptr);
}

TEST(LzssTest, DecodeBoundedSourceEndingEarlyFailsWithWhatItProduced) {
    const Bytes packed = {0x07, 'a', 'b', 'c'};
    std::uint32_t consumed = 0;
    // Decode accepts this same stream with a length of 3; here ten bytes were asked for, so the
    // early end is a failure. The source still counts as fully read.
    const Decoded decoded = DecodeBoundedInto(packed, 10, &consumed);
    EXPECT_EQ(decoded.result, E_FAIL);
    EXPECT_EQ(Bytes(decoded.bytes.begin(), decoded.bytes.begin() + 3), BytesOf("abc"));
    EXPECT_EQ(consumed, 4u);
    // A source length of 0 is an early end too.
    EXPECT_EQ(DecodeBoundedInto(Bytes(), 1).result, E_FAIL);
}

TEST(LzssTest, DecodeEndings) {
    struct Case {
        const char* what;
        Bytes packed;
        std::uint32_t capacity;
        HRESULT result;
        std::uint32_t length;  // output length afterwards
    };
    // The length is rewritten when the stream ends after a whole item. In the other endings it
    // stays at the capacity: after a lone flag byte it is 20, with S_OK, though eight bytes were
    // decoded. The last case needs 1 + 18 = 19 bytes where 10 fit.
    const Case cases[] = {
        {"after a whole item", {0x07, 'a', 'b', 'c'}, 10, S_OK, 3},
        {"exactly at the output length", {0x07, 'a', 'b', 'c'}, 3, S_OK, 3},
        {"right after a flag byte", {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x01}, 20, S_OK, 20},
        {"after a reference's first byte", {0x01, 'a', 0xEE}, 20, E_FAIL, 20},
        {"literal past the output length", {0x07, 'a', 'b', 'c'}, 2, E_FAIL, 2},
        {"reference past the output length", {0x01, 'a', 0xEE, 0xF0}, 10, E_FAIL, 10},
    };
    for (const Case& c : cases) {
        const Decoded decoded = DecodeInto(c.packed, c.capacity);
        EXPECT_EQ(decoded.result, c.result) << c.what;
        EXPECT_EQ(decoded.length, c.length) << c.what;
    }
    KLibLZSS coder;
    std::uint8_t byte = 0;
    std::uint8_t* out = &byte;
    std::uint32_t length = 1;
    // An empty source fails, unlike in the model, which returns an empty output for it.
    EXPECT_EQ(coder.Decode("x", 0, &out, &length, false), E_FAIL);
    length = 0;
    // With no output room the first literal already fails.
    EXPECT_EQ(coder.Decode("\x01x", 2, &out, &length, false), E_FAIL);
}

TEST(LzssTest, DecodeMeasuresAndAllocatesOnlyWhatTheStreamDecodesTo) {
    const Bytes input = PictureLikeBytes(64, 16, 1);
    const Bytes packed = Encoded(input);
    KLibLZSS coder;
    EXPECT_EQ(coder.GetDecodedSize(packed.data(), static_cast<std::uint32_t>(packed.size())), input.size());

    std::uint8_t* out = nullptr;
    std::uint32_t length = 0;
    // A length of 0 going in does not limit the output when the coder allocates the block.
    ASSERT_EQ(coder.Decode(packed.data(), static_cast<std::uint32_t>(packed.size()), &out, &length, true), S_OK);
    EXPECT_EQ(Bytes(out, out + length), input);
    delete[] out;

    // Ends right after a flag byte: the size cannot be told, nothing is made.
    const Bytes cut = {0x07, 'a', 'b', 'c', 0x00};
    // The group opened by 0x07 has five items left after its three literals, so the closing 0x00
    // is read as the first byte of a reference that lacks its second.
    EXPECT_EQ(coder.GetDecodedSize(cut.data(), 5), 0u);
    out = nullptr;
    length = 0;
    EXPECT_EQ(coder.Decode(cut.data(), 5, &out, &length, true), E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(coder.GetDecodedSize("\x00\xEE", 2), 0u);
}

TEST(LzssTest, EncodeToOfOneByteReachesItsCapacity) {
    KLibLZSS coder;
    std::uint8_t* out = nullptr;
    std::uint32_t length = 0;
    // One byte packs to two, a flag byte and a literal, which is exactly twice the source length.
    // The result is S_FALSE whether the bytes are written or merely counted, as in the call with a
    // null destination below.
    EXPECT_EQ(coder.EncodeTo("x", &out, 1, &length, true), S_FALSE);
    delete[] out;
    EXPECT_EQ(coder.EncodeTo("x", nullptr, 1, &length, false), S_FALSE);

    out = nullptr;
    length = 0;
    // Encode has no such trouble with the same byte.
    EXPECT_EQ(coder.Encode("x", 1, &out, &length, true), S_OK);
    EXPECT_EQ(Bytes(out, out + length), (Bytes{0x01, 'x'}));
    delete[] out;
}

TEST(LzssTest, EncodeToCountsOrWritesTheSameBytes) {
    const Bytes input = PictureLikeBytes(100, 20, 2);
    KLibLZSS coder;
    std::uint32_t counted = 0;
    // A null destination without allocation makes this a counting run.
    EXPECT_EQ(coder.EncodeTo(input.data(), nullptr, static_cast<std::uint32_t>(input.size()), &counted, false),
              S_OK);
    std::uint8_t* out = nullptr;
    std::uint32_t written = 0;
    EXPECT_EQ(coder.EncodeTo(input.data(), &out, static_cast<std::uint32_t>(input.size()), &written, true), S_OK);
    EXPECT_EQ(counted, written);
    EXPECT_EQ(Bytes(out, out + written), Encoded(input));
    delete[] out;

    // Noise packs into literals: one flag byte more for every eight bytes.
    const Bytes noise = RandomBytes(4000, 3);
    EXPECT_GT(coder.GetEncodedSize(noise.data(), 4000), 4000u);
}

TEST(LzssTest, NoInputTouchesNothing) {
    KLibLZSS coder;
    // The marker's address and the 77 are sentinels: they show that the S_FALSE return leaves both
    // output arguments alone, even with allocation asked for.
    std::uint8_t marker = 0;
    std::uint8_t* out = &marker;
    std::uint32_t length = 77;
    EXPECT_EQ(coder.Encode("", 0, &out, &length, true), S_FALSE);
    EXPECT_EQ(coder.EncodeTo("", &out, 0, &length, true), S_FALSE);
    EXPECT_EQ(out, &marker);
    EXPECT_EQ(length, 77u);
    EXPECT_EQ(coder.GetEncodedSize("", 0), 0u);
}

TEST(LzssTest, EncodeWithoutRoomFails) {
    const Bytes input = RandomBytes(100, 4);
    KLibLZSS coder;
    std::uint8_t* out = nullptr;
    // A length other than 0 caps the block the coder may allocate. A hundred bytes stored as
    // literals need 113, thirteen of them flag bytes.
    std::uint32_t length = 50;  // allocated here, too small
    EXPECT_EQ(coder.Encode(input.data(), 100, &out, &length, true), E_FAIL);
    // The failed call hands back no block, so there is nothing to delete.
    EXPECT_EQ(out, nullptr);

    auto block = std::make_unique<std::uint8_t[]>(60);
    out = block.get();
    length = 60;  // the caller's block, too small: kept, never overrun
    EXPECT_EQ(coder.Encode(input.data(), 100, &out, &length, false), E_FAIL);
    EXPECT_EQ(out, block.get());
}

TEST(LzssTest, RoundTrips) {
    std::vector<std::pair<std::string, Bytes>> inputs;
    // These lengths run up to the longest match, so the whole input fits in the encoder's first
    // look ahead.
    for (std::size_t n = 1; n <= 18; ++n) inputs.push_back({"random " + std::to_string(n), RandomBytes(n, 5)});
    // Longer than the 4096-byte window, so the write index wraps.
    inputs.push_back({"random 5000", RandomBytes(5000, 6)});
    inputs.push_back({"long run", Bytes(100000, 0x42)});
    inputs.push_back({"zeros", Bytes(9000, 0)});
    Bytes text;
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "line " + std::to_string(i % 97) + " of the script\r\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    inputs.push_back({"text", text});
    inputs.push_back({"picture 1 MiB", PictureLikeBytes(512, 512, 7)});
    // Repeats of every short period: references that overlap what they produce.
    for (std::size_t period = 1; period <= 20; ++period) {
        const Bytes pattern = RandomBytes(period, static_cast<std::uint32_t>(period));
        Bytes repeated = RandomBytes(50, 11);
        for (int i = 0; i < 300; ++i) repeated.insert(repeated.end(), pattern.begin(), pattern.end());
        inputs.push_back({"period " + std::to_string(period), repeated});
    }
    for (const auto& [what, input] : inputs) {
        const auto n = static_cast<std::uint32_t>(input.size());
        const Bytes packed = Encoded(input);
        KLibLZSS coder;
        EXPECT_EQ(coder.GetEncodedSize(input.data(), n), packed.size()) << what;
        EXPECT_EQ(coder.GetDecodedSize(packed.data(), static_cast<std::uint32_t>(packed.size())), n) << what;
        EXPECT_EQ(ModelDecode(packed), input) << what;
        const Decoded decoded = DecodeInto(packed, n);
        EXPECT_EQ(decoded.result, S_OK) << what;
        EXPECT_EQ(decoded.bytes, input) << what;
        std::uint32_t consumed = 0;
        const Decoded bounded = DecodeBoundedInto(packed, n, &consumed);
        EXPECT_EQ(bounded.result, S_OK) << what;
        EXPECT_EQ(bounded.bytes, input) << what;
        // The output fills with the last item, so a smaller count would mean that the encoder left
        // spare bytes at the end.
        EXPECT_EQ(consumed, packed.size()) << what;
    }
}

// Every prefix of a packed stream: both decoders stay inside their bounds and
// agree with the model on the bytes they produce.
TEST(LzssTest, TruncatedStreams) {
    const Bytes input = PictureLikeBytes(40, 10, 8);
    const Bytes packed = Encoded(input);
    const auto n = static_cast<std::uint32_t>(input.size());
    // The full stream is left out, so each prefix lacks at least part of an item and cannot fill n
    // bytes; that is why the bounded decode has to fail at each cut.
    for (std::size_t cut = 0; cut < packed.size(); ++cut) {
        const Bytes prefix(packed.begin(), packed.begin() + cut);
        const Decoded bounded = DecodeBoundedInto(prefix, n);
        EXPECT_EQ(bounded.result, E_FAIL) << cut;
        const auto model = ModelDecode(prefix);
        const Decoded decoded = DecodeInto(prefix, n);
        // The empty prefix is tested apart because the model accepts it and Decode does not.
        if (cut == 0 || !model) {
            EXPECT_EQ(decoded.result, E_FAIL) << cut;
        } else {
            EXPECT_EQ(decoded.result, S_OK) << cut;
            // Compared over the model's length: after a prefix that ends on a flag byte Decode
            // reports n, and the rest of the block is filler.
            EXPECT_TRUE(std::equal(model->begin(), model->end(), decoded.bytes.begin())) << cut;
            EXPECT_TRUE(std::equal(model->begin(), model->end(), bounded.bytes.begin())) << cut;
        }
    }
}

// Random bytes as packed streams: every result is one of the defined ones,
// nothing is written past the output, and what is written is the model's.
TEST(LzssTest, RandomStreamsNeverLeaveTheirBounds) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(9);
    for (int round = 0; round < 400; ++round) {
        const Bytes packed = RandomBytes(random() % 300, static_cast<std::uint32_t>(random()));
        const auto model = ModelDecode(packed);
        const std::uint32_t capacity = random() % 600;
        // Zero capacity has results of its own, checked in the tests above.
        if (capacity == 0) continue;
        const Decoded decoded = DecodeInto(packed, capacity);
        EXPECT_TRUE(decoded.result == S_OK || decoded.result == E_FAIL);
        const Decoded bounded = DecodeBoundedInto(packed, capacity);
        EXPECT_TRUE(bounded.result == S_OK || bounded.result == E_FAIL);
        if (model) {
            // The model has no output limit, so it may run past the capacity; the shared beginning
            // is what can be compared.
            const std::size_t common = std::min<std::size_t>(model->size(), capacity);
            EXPECT_TRUE(std::equal(model->begin(), model->begin() + common, bounded.bytes.begin())) << round;
            EXPECT_TRUE(std::equal(model->begin(), model->begin() + common, decoded.bytes.begin())) << round;
            // For a stream the model reads to a regular end, success means exactly that it yields
            // enough bytes. Without a model result nothing can be said, since the output may fill
            // before the broken reference is reached.
            EXPECT_EQ(bounded.result == S_OK, model->size() >= capacity) << round;
        }
        KLibLZSS coder;
        const std::uint32_t size = coder.GetDecodedSize(packed.data(), static_cast<std::uint32_t>(packed.size()));
        // A size of 0 stands both for a stream whose size cannot be told and for one that yields
        // nothing, so neither goes on to the allocating decode.
        if (size > 0) {
            std::uint8_t* out = nullptr;
            std::uint32_t length = 0;
            EXPECT_EQ(coder.Decode(packed.data(), static_cast<std::uint32_t>(packed.size()), &out, &length, true),
                      S_OK);
            EXPECT_EQ(length, size);
            delete[] out;
        }
    }
}

}  // namespace

/*
 * Checks KLibSecureBf, a Blowfish cipher that works on 8-byte blocks and leaves a shorter tail
 * plain. BufferOf and BytesOf carry bytes into and out of buffers, and the local Encode gives the
 * reference result for several tests. The published vectors fix the byte order; the tests after
 * them cover lengths, the four-way split and the key limit. The last two tests use the vectors
 * again, mixed with other keys, to check the schedules that objects share, first in one thread and
 * then in four.
 */
#include "data/secure_bf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "data/buffer.h"
#include "kernel/ref_ptr.h"
#include "tests/data/test_bytes.h"

namespace {

ref_ptr<IKBuffer> BufferOf(const std::vector<std::uint8_t>& bytes) {
    ref_ptr<IKBuffer> buffer = CreateBuffer(static_cast<std::uint32_t>(bytes.size()));
    // An empty vector's data() may be null, and memcpy must not be given a null pointer even for 0
    // bytes.
    if (!bytes.empty()) std::memcpy(buffer->GetPointer(), bytes.data(), bytes.size());
    return buffer;
}

// The buffer must not be null. Encode and Decode return null on failure, so a caller that expects
// failure tests the pointer instead.
std::vector<std::uint8_t> BytesOf(const ref_ptr<IKBuffer>& buffer) {
    const auto* p = static_cast<const std::uint8_t*>(buffer->GetPointer());
    return std::vector<std::uint8_t>(p, p + buffer->GetSize());
}

// Length 0 takes the whole source. Each call makes its own object, so the result owes nothing to
// earlier calls on the object under test.
std::vector<std::uint8_t> Encode(const std::string& key, const std::vector<std::uint8_t>& plain) {
    return BytesOf(ref_ptr<KLibSecureBf>::New(key)->Encode(BufferOf(plain), 0));
}

struct PublishedVector {
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> plain;
    std::vector<std::uint8_t> cipher;
};

// Published Blowfish vectors; each 32-bit half goes in and comes out
// little-endian, so a published block 0x0123456789ABCDEF is the bytes
// 67 45 23 01 EF CD AB 89 here.
std::vector<PublishedVector> PublishedVectors() {
    // The halves are swapped but the key is not: key 0123456789ABCDEF stays 01 23 ... EF, while
    // the half 01A1D6D0 of the last plain block becomes D0 D6 A1 01. Keep the order of the
    // entries, since the neighbours further down are matched to them by index.
    return {
        {std::vector<std::uint8_t>(8, 0x00), std::vector<std::uint8_t>(8, 0x00),
         {0x45, 0x97, 0xF9, 0x4E, 0x78, 0xDD, 0x98, 0x61}},
        {std::vector<std::uint8_t>(8, 0xFF), std::vector<std::uint8_t>(8, 0xFF),
         {0xD5, 0x6F, 0x86, 0x51, 0x8A, 0xCB, 0x5E, 0xB8}},
        // key 0123456789ABCDEF, plain 1111111111111111, cipher 61F9C3802281B096
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, std::vector<std::uint8_t>(8, 0x11),
         {0x80, 0xC3, 0xF9, 0x61, 0x96, 0xB0, 0x81, 0x22}},
        // key 7CA110454A1A6E57, plain 01A1D6D039776742, cipher 59C68245EB05282B
        {{0x7C, 0xA1, 0x10, 0x45, 0x4A, 0x1A, 0x6E, 0x57},
         {0xD0, 0xD6, 0xA1, 0x01, 0x42, 0x67, 0x77, 0x39},
         {0x45, 0x82, 0xC6, 0x59, 0x2B, 0x28, 0x05, 0xEB}},
    };
}

// Whether a fresh object made with the vector's key enciphers and deciphers
// its block as published.
bool CiphersAsPublished(const PublishedVector& vector) {
    auto cipher = ref_ptr<KLibSecureBf>::New(vector.key.data(), static_cast<std::uint32_t>(vector.key.size()));
    return BytesOf(cipher->Encode(BufferOf(vector.plain), 8)) == vector.cipher &&
           BytesOf(cipher->Decode(BufferOf(vector.cipher), 8)) == vector.plain;
}

TEST(SecureBfTest, PublishedVectorsWithLittleEndianHalves) {
    for (const PublishedVector& c : PublishedVectors()) {
        auto cipher = ref_ptr<KLibSecureBf>::New(c.key.data(), static_cast<std::uint32_t>(c.key.size()));
        EXPECT_EQ(BytesOf(cipher->Encode(BufferOf(c.plain), 8)), c.cipher);
        EXPECT_EQ(BytesOf(cipher->Decode(BufferOf(c.cipher), 8)), c.plain);
    }
}

TEST(SecureBfTest, TailShorterThanABlockStaysPlain) {
    const auto seven = RandomBytes(7, 1);
    EXPECT_EQ(Encode("key", seven), seven);

    // 15 bytes are one block and a tail of 7. The block must change and the tail must not, and the
    // block must come out as it does alone, so the tail has no influence on it.
    const auto fifteen = RandomBytes(15, 2);
    const auto sealed = Encode("key", fifteen);
    ASSERT_EQ(sealed.size(), 15u);
    EXPECT_NE(std::vector<std::uint8_t>(sealed.begin(), sealed.begin() + 8),
              std::vector<std::uint8_t>(fifteen.begin(), fifteen.begin() + 8));
    EXPECT_EQ(std::vector<std::uint8_t>(sealed.begin() + 8, sealed.end()),
              std::vector<std::uint8_t>(fifteen.begin() + 8, fifteen.end()));
    const std::vector<std::uint8_t> firstBlock(fifteen.begin(), fifteen.begin() + 8);
    EXPECT_EQ(std::vector<std::uint8_t>(sealed.begin(), sealed.begin() + 8), Encode("key", firstBlock));
}

TEST(SecureBfTest, DecodeUndoesEncodeAndNeverChangesTheSource) {
    std::vector<std::size_t> lengths;
    // Lengths 0 to 40 pass through each remainder modulo 8 and cross the 32 bytes at which the
    // four-way split begins to use tasks.
    for (std::size_t n = 0; n <= 40; ++n) lengths.push_back(n);
    lengths.push_back(1000);
    lengths.push_back((1u << 20) + 5);
    auto cipher = ref_ptr<KLibSecureBf>::New(std::string("PellamSeal"));
    for (std::size_t n : lengths) {
        const auto plain = RandomBytes(n, static_cast<std::uint32_t>(n));
        ref_ptr<IKBuffer> source = BufferOf(plain);
        ref_ptr<IKBuffer> sealed = cipher->Encode(source, 0);
        ASSERT_TRUE(sealed) << n;
        EXPECT_NE(sealed.Get(), source.Get());
        EXPECT_EQ(BytesOf(source), plain) << n;
        ref_ptr<IKBuffer> opened = cipher->Decode(sealed, 0);
        EXPECT_EQ(BytesOf(sealed).size(), n);
        EXPECT_EQ(BytesOf(opened), plain) << n;
    }
}

// Blocks are enciphered independently, without chaining. That is also what allows the four-way
// split to work on separate parts at the same time.
TEST(SecureBfTest, EqualBlocksGiveEqualCiphertext) {
    auto block = RandomBytes(8, 3);
    std::vector<std::uint8_t> plain = block;
    plain.insert(plain.end(), block.begin(), block.end());
    const auto sealed = Encode("k", plain);
    EXPECT_TRUE(std::equal(sealed.begin(), sealed.begin() + 8, sealed.begin() + 8));
}

TEST(SecureBfTest, LengthBeyondTheSourceTakesTheWholeSourceAndShorterTakesAPrefix) {
    const auto plain = RandomBytes(20, 4);
    auto cipher = ref_ptr<KLibSecureBf>::New(std::string("k"));
    EXPECT_EQ(BytesOf(cipher->Encode(BufferOf(plain), 1000)), Encode("k", plain));
    // 9 bytes are one enciphered block and one plain byte; the result has the requested size, not
    // the source's 20.
    const auto prefix = BytesOf(cipher->Encode(BufferOf(plain), 9));
    EXPECT_EQ(prefix.size(), 9u);
    EXPECT_EQ(prefix, Encode("k", std::vector<std::uint8_t>(plain.begin(), plain.begin() + 9)));
}

TEST(SecureBfTest, FourWaySplitGivesExactlyTheSerialResult) {
    auto cipher = ref_ptr<KLibSecureBf>::New(std::string("split key"));
    // under 32 bytes: no tasks; 1000: four tasks of 248 bytes and one block left.
    for (std::size_t n : {24u, 1000u, (1u << 20) + 5u}) {
        const auto plain = RandomBytes(n, static_cast<std::uint32_t>(n));
        // Both vectors start as zeros and only whole blocks are ciphered, so the 5 tail bytes of
        // the largest case stay 0 in both. Encode copies the tail, so the comparison with it stops
        // at whole.
        std::vector<std::uint8_t> serial(n), split(n);
        const std::size_t whole = n - n % 8;
        cipher->EncipherBlocks(plain.data(), serial.data(), whole);
        cipher->EncipherBlocksFourWay(plain.data(), split.data(), whole);
        EXPECT_EQ(serial, split) << n;
        const auto encoded = Encode("split key", plain);
        EXPECT_TRUE(std::equal(serial.begin(), serial.begin() + whole, encoded.begin())) << n;
    }
}

TEST(SecureBfTest, OnlyTheFirst72KeyBytesCount) {
    const auto key80 = RandomBytes(80, 5);
    const std::vector<std::uint8_t> key72(key80.begin(), key80.begin() + 72);
    auto changed71 = key72;
    // Blowfish mixes the key into 18 subkeys of 4 bytes, 72 in total, so index 71 is the last byte
    // that counts. A flipped bit there must show, while the 8 extra bytes of key80 must not.
    changed71[71] ^= 1;
    const auto plain = RandomBytes(64, 6);
    auto encodeWith = [&plain](const std::vector<std::uint8_t>& key) {
        auto cipher = ref_ptr<KLibSecureBf>::New(key.data(), static_cast<std::uint32_t>(key.size()));
        return BytesOf(cipher->Encode(BufferOf(plain), 0));
    };
    EXPECT_EQ(encodeWith(key80), encodeWith(key72));
    EXPECT_NE(encodeWith(changed71), encodeWith(key72));
}

TEST(SecureBfTest, WithoutAKeyEverythingFails) {
    auto cipher = ref_ptr<KLibSecureBf>::New(std::string());
    EXPECT_FALSE(cipher->HasKey());
    const auto plain = RandomBytes(16, 7);
    EXPECT_FALSE(cipher->Encode(BufferOf(plain), 0));
    EXPECT_FALSE(cipher->Decode(BufferOf(plain), 0));

    // The object that failed without a key works once it is given one, and then matches an object
    // made with that key. A null source still gives null.
    cipher->SetKey("k", 1);
    EXPECT_TRUE(cipher->HasKey());
    EXPECT_EQ(BytesOf(cipher->Encode(BufferOf(plain), 0)), Encode("k", plain));
    EXPECT_FALSE(cipher->Encode(ref_ptr<IKBuffer>(), 0));
}

// Schedules are kept per key and shared: a key is used after keys that differ
// from it only in length or past a zero byte, after enough other keys to push
// its schedule out, and again at once; each time it must cipher as itself.
TEST(SecureBfTest, EveryKeyCiphersAsItselfWhateverKeysCameBefore) {
    struct Neighbour {
        std::vector<std::uint8_t> key;
        const char* differs;
    };
    const std::vector<PublishedVector> vectors = PublishedVectors();
    // One neighbour per published key, in the same order.
    const Neighbour neighbours[] = {
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, "only past a zero byte"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, "in its last bit"},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}, "by one byte less"},
        {{0x7C, 0xA1, 0x10, 0x45, 0x4A, 0x1A, 0x6E, 0x57, 0x7C}, "by one byte more"},
    };
    // The loop uses one index for both tables, so a shorter one would be read past its end. The
    // nine-byte neighbour adds the 7C that repeating the eight-byte key would also give; the two
    // differ only from the tenth byte on, 7C against A1.
    ASSERT_EQ(std::size(neighbours), vectors.size());
    std::vector<std::vector<std::uint8_t>> others;
    // At 16 bytes these keys cannot equal a published key or a neighbour, which have 7 to 9 bytes.
    for (std::size_t k = 0; k < KLibSecureBf::kKeptSchedules; ++k)
        others.push_back(RandomBytes(16, 100 + static_cast<std::uint32_t>(k)));
    const auto useEveryOtherKey = [&others] {
        for (const auto& key : others)
            ref_ptr<KLibSecureBf>::New(key.data(), static_cast<std::uint32_t>(key.size()))->Encode(
                BufferOf(RandomBytes(8, 9)), 0);
    };

    // The second pass begins after the other keys have run, so the published keys must cipher
    // correctly once their schedules have been pushed out.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < vectors.size(); ++i) {
            const PublishedVector& vector = vectors[i];
            const Neighbour& neighbour = neighbours[i];
            auto near = ref_ptr<KLibSecureBf>::New(neighbour.key.data(),
                                                   static_cast<std::uint32_t>(neighbour.key.size()));
            // A neighbour that was handed the published key's schedule would give the published
            // cipher here; the check after it catches the opposite mix-up.
            EXPECT_NE(BytesOf(near->Encode(BufferOf(vector.plain), 8)), vector.cipher)
                << "key " << i << ", neighbour differing " << neighbour.differs;
            EXPECT_TRUE(CiphersAsPublished(vector)) << "key " << i << " after its neighbour, pass " << pass;
            EXPECT_TRUE(CiphersAsPublished(vector)) << "key " << i << " again at once, pass " << pass;
        }
        useEveryOtherKey();
    }
}

TEST(SecureBfTest, ThreadsUsingKeysInTurnEachGetTheirKeysResults) {
    const std::vector<PublishedVector> vectors = PublishedVectors();
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The vectors and the counter
        // are captured by reference, so they must outlive the threads, which the join below
        // ensures.
        threads.emplace_back([&vectors, &wrong, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Each thread its own order, with keys of its own in between
                // that keep pushing kept schedules out.
                const PublishedVector& vector = vectors[(round + t) % vectors.size()];
                if (!CiphersAsPublished(vector)) ++wrong;
                // With round below 50, the numbers 1000 * t + round do not overlap between
                // threads: 0 to 49, 1000 to 1049 and so on.
                const auto own = RandomBytes(12, static_cast<std::uint32_t>(1000 * t + round));
                ref_ptr<KLibSecureBf>::New(own.data(), static_cast<std::uint32_t>(own.size()))->Decode(
                    BufferOf(vector.cipher), 8);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

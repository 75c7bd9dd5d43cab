// KLibAlphaMap: built from pictures, created and cleared, saved and loaded as
// "AMAP" files, and refusing damaged files without changing.
#include "image/alpha_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "data/copy_stream.h"
#include "data/mem_stream.h"
#include "tests/fixtures/short_write_stream.h"
#include "tests/image/picture_test_support.h"

namespace alpha_map_test {

using Bytes = std::vector<std::uint8_t>;

// A null reference comes back when the class is not registered. The check is an EXPECT because
// gtest's ASSERT macros return from the function without a value and so cannot stand in one that
// returns a map.
ref_ptr<IKAlphaMap> NewAlphaMap() {
    ref_ptr<IKAlphaMap> map;
    EXPECT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibAlphaMap, map.GetOutAddress()), S_OK);
    return map;
}

// Reads width x height bytes in one run, which is right as long as the pitch equals the width; the
// tests check the pitch beside it. The width is widened before the multiplication so that the
// product is not formed in 32 bits. A map without pixels gives an empty vector.
Bytes BytesOf(IKAlphaMap& map) {
    const KLibSize extent = *map.GetExtent();
    const std::uint8_t* first = map.GetPixels();
    return first ? Bytes(first, first + std::size_t(extent.width) * extent.height) : Bytes{};
}

// The whole stream is read from its start, wherever the position was, so the caller's position is
// lost.
Bytes StreamBytes(KLibMemStream& stream) {
    Bytes bytes(stream.GetSize());
    stream.Seek(0);
    stream.Read(bytes.data(), stream.GetSize());
    return bytes;
}

// The write leaves the position behind the last byte, so the stream is rewound; a load would
// otherwise find nothing to read.
ref_ptr<KLibMemStream> StreamOf(const Bytes& bytes) {
    auto stream = ref_ptr<KLibMemStream>::New();
    stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    stream->Seek(0);
    return stream;
}

// The same size and seed give the same bytes on every run, since std::mt19937 has a fixed
// sequence, so a failing case can be repeated.
ref_ptr<IKAlphaMap> RandomMap(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    ref_ptr<IKAlphaMap> map = NewAlphaMap();
    EXPECT_EQ(map->Create(width, height), S_OK);
    std::mt19937 random(seed);
    // Runs of a value, as rule pictures have, and some noise.
    std::uint8_t* p = map->GetPixels();
    // About one byte in four is noise; the others hold i / 7, which gives runs of up to seven
    // equal bytes. The value is cut to 8 bits, so it starts again from 0 at i = 1792. Packing thus
    // meets both repeats and bytes that do not repeat.
    for (std::int32_t i = 0; i < width * height; ++i)
        p[i] = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : i / 7);
    return map;
}

Bytes SavedFile(IKAlphaMap& map) {
    auto stream = ref_ptr<KLibMemStream>::New();
    EXPECT_EQ(map.Save(stream.Get()), S_OK);
    return StreamBytes(*stream);
}

TEST(AlphaMapTest, GreyValuesFromAPicture) {
    struct Case {
        const char* what;
        bool hasAlpha;
        std::uint32_t pixel;
        std::uint8_t expected;
    };
    // White does not reach 255, because its factor is 1023 and the shift divides by 1024: 1023 *
    // 255 >> 10 is 254. With alpha the result is scaled once more, 1023 * 255 * 255 >> 18, which
    // is 253. Red alone gives 306 * 255 >> 10 = 76, and the grey at alpha 128 gives 63. The
    // fractions are cut off, not rounded.
    const Case cases[] = {
        {"white without alpha", false, 0x00FFFFFFu, 254},
        {"white with alpha 255", true, 0xFFFFFFFFu, 253},
        {"any colour at alpha 0", true, 0x00FFFFFFu, 0},
        {"red without alpha", false, 0x00FF0000u, (306 * 255) >> 10},
        {"grey at alpha 128", true, 0x80808080u, ((1023 * 128 * 128) >> 18)},
    };
    for (const Case& c : cases) {
        ref_ptr<IKBg> picture = PictureOf(5, 3, c.hasAlpha, c.pixel);
        ref_ptr<IKAlphaMap> map = NewAlphaMap();
        ASSERT_EQ(map->CreateFromBg(picture.Get()), S_OK) << c.what;
        EXPECT_EQ(map->GetExtent()->width, 5);
        EXPECT_EQ(map->GetExtent()->height, 3);
        EXPECT_EQ(map->GetPitch(), 5);
        // 5 x 3 pixels make 15 bytes with no padding between the rows.
        EXPECT_EQ(BytesOf(*map), Bytes(15, c.expected)) << c.what;
    }
    EXPECT_EQ(NewAlphaMap()->CreateFromBg(nullptr), E_FAIL);
}

TEST(AlphaMapTest, CreateReplacesTheBytesWithZerosOrRefusesAndEmpties) {
    ref_ptr<IKAlphaMap> map = RandomMap(9, 4, 1);
    ASSERT_EQ(map->Create(6, 7), S_OK);
    // The old map held random bytes, so 42 zeros show that Create clears the new block and keeps
    // nothing of the old one.
    EXPECT_EQ(BytesOf(*map), Bytes(42, 0));
    EXPECT_EQ(map->GetPitch(), 6);

    // INT32_MAX x 3 has two positive sides, but their product does not fit in 32 bits, so a check
    // of the signs alone would let it through. A refused Create leaves the map empty instead of
    // keeping the old 3 x 3 bytes; a refused Load, tested further down, does the opposite.
    for (const auto& [width, height] : {std::pair{-1, 5}, std::pair{5, -1}, std::pair{INT32_MAX, 3}}) {
        ref_ptr<IKAlphaMap> refused = RandomMap(3, 3, 2);
        EXPECT_EQ(refused->Create(width, height), E_FAIL) << width << " x " << height;
        EXPECT_EQ(refused->GetPixels(), nullptr);
        EXPECT_EQ(refused->GetExtent()->width, 0);
        EXPECT_EQ(refused->GetPitch(), 0);
    }
}

TEST(AlphaMapTest, SaveThenLoadGivesEveryByteBack) {
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{31, 17}, std::pair{320, 180}}) {
        ref_ptr<IKAlphaMap> map = RandomMap(width, height, 7);
        const Bytes file = SavedFile(*map);
        ASSERT_GE(file.size(), 20u);
        // The header is little-endian. The top byte is made unsigned before it is shifted, because
        // a value of 128 or more shifted by 24 would run into the sign bit of an int.
        const std::uint32_t packedSize = file[12] | file[13] << 8 | file[14] << 16 | std::uint32_t(file[15]) << 24;
        // A file is a header of 20 bytes and the packed bytes, with nothing behind them.
        EXPECT_EQ(file.size(), 20u + packedSize);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'A', 'M', 'A', 'P'}));
        // For the width 320 the two bytes are 0x40 and 0x01, so the third size also proves that
        // the high byte is written.
        EXPECT_EQ(file[4] | file[5] << 8, width);
        EXPECT_EQ(file[6] | file[7] << 8, height);
        EXPECT_EQ(file[8] | file[9] << 8, 8);
        EXPECT_EQ(file[10] | file[11] << 8, 0);
        // Three of the four bytes of the unpacked size are enough here: the largest case has 320 *
        // 180 = 57600 bytes.
        EXPECT_EQ(file[16] | file[17] << 8 | file[18] << 16, width * height);

        // The target already holds a 4 x 4 map, so the load has to replace both the size and the
        // bytes.
        ref_ptr<IKAlphaMap> loaded = RandomMap(4, 4, 3);
        ref_ptr<KLibMemStream> stream = StreamOf(file);
        ASSERT_EQ(loaded->Load(stream.Get()), S_OK);
        EXPECT_EQ(loaded->GetExtent()->width, width);
        EXPECT_EQ(loaded->GetExtent()->height, height);
        EXPECT_EQ(loaded->GetPitch(), width);
        EXPECT_EQ(BytesOf(*loaded), BytesOf(*map));
        // Load must stop right behind its own data, so that whatever follows in the same stream
        // can be read next.
        EXPECT_EQ(stream->Tell(), file.size());
    }
}

// A map no file can hold back is not written at all (a 16-bit side would be
// cut, and the loader refuses sides beyond the picture limits).
TEST(AlphaMapTest, SaveRefusesWhatCannotBeReadBackAndShortWrites) {
    // 70000 does not fit in the 16-bit width field and would be stored as 4464. 40000 would fit,
    // but the loader refuses it. Create accepts 0 x 0, while a file with a side of 0 is refused by
    // Load.
    for (const auto& [width, height] : {std::pair{70000, 1}, std::pair{1, 40000}, std::pair{0, 0}}) {
        ref_ptr<IKAlphaMap> map = NewAlphaMap();
        ASSERT_EQ(map->Create(width, height), S_OK);
        auto stream = ref_ptr<KLibMemStream>::New();
        EXPECT_EQ(map->Save(stream.Get()), E_FAIL) << width << " x " << height;
        // The sizes have to be checked before the first write; otherwise a refused save would
        // leave a header behind.
        EXPECT_EQ(stream->GetSize(), 0u);
    }
    ref_ptr<IKAlphaMap> map = RandomMap(50, 50, 5);
    // Room for 10 bytes runs out inside the 20-byte header, and room for 25 runs out five bytes
    // into the packed data, so both writes have their result checked.
    for (const std::uint32_t room : {10u, 25u}) {
        auto stream = ref_ptr<ShortWriteStream>::New(room);
        EXPECT_EQ(map->Save(stream.Get()), E_FAIL) << room;
    }
    EXPECT_EQ(map->Save(nullptr), E_FAIL);
}

TEST(AlphaMapTest, CanLoadLooksAtTheHeaderAndKeepsThePosition) {
    const Bytes file = SavedFile(*RandomMap(8, 8, 9));
    // Three foreign bytes in front show that the header is looked for at the stream's current
    // position and that the position is put back there, not to 0.
    Bytes prefixed{1, 2, 3};
    prefixed.insert(prefixed.end(), file.begin(), file.end());
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint32_t position;
        bool expected;
    };
    Bytes otherMagic = file;
    otherMagic[3] = 'Q';
    // 19 bytes are one short of a whole header. The magic differs in its last letter, so all four
    // letters have to be compared.
    const Case cases[] = {
        {"a file", file, 0, true},
        {"a file after three bytes", prefixed, 3, true},
        {"19 bytes", Bytes(file.begin(), file.begin() + 19), 0, false},
        {"another magic", otherMagic, 0, false},
    };
    ref_ptr<IKAlphaMap> map = NewAlphaMap();
    for (const Case& c : cases) {
        ref_ptr<KLibMemStream> stream = StreamOf(c.bytes);
        stream->Seek(c.position);
        EXPECT_EQ(map->CanLoad(stream.Get()), c.expected) << c.what;
        EXPECT_EQ(stream->Tell(), c.position) << c.what;
    }
    EXPECT_FALSE(map->CanLoad(nullptr));
}

// Stores the value low byte first, as the header does: 40 * 30 = 1200 becomes 0xB0, 0x04, 0, 0.
// The vector must already reach past at + 3, since nothing is checked here.
void SetU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
// Bits above the sixteenth are dropped, so the value must stay below 65536.
void SetU16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

TEST(AlphaMapTest, DamagedFilesAreRefusedAndTheMapStaysAsItWas) {
    const Bytes file = SavedFile(*RandomMap(40, 30, 11));
    const auto packedSize = static_cast<std::uint32_t>(file.size() - 20);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Each edit works on a fresh copy of the good file, so one case does not carry the damage of
    // another.
    auto changed = [&](const char* what, auto edit) {
        Bytes bytes = file;
        edit(bytes);
        cases.push_back({what, bytes});
    };
    changed("another magic", [](Bytes& b) { b[0] = 'X'; });
    cases.push_back({"a short header", Bytes(file.begin(), file.begin() + 12)});
    changed("packed size past the stream", [&](Bytes& b) { SetU32(b, 12, packedSize + 1); });
    // Adding the 20 header bytes to 0xFFFFFFF0 in 32 bits wraps round to 4, which would pass a
    // plain comparison with the stream's size.
    changed("packed size 4 GiB", [](Bytes& b) { SetU32(b, 12, 0xFFFFFFF0u); });
    changed("unpacked size one less", [](Bytes& b) { SetU32(b, 16, 40 * 30 - 1); });
    changed("unpacked size one more", [](Bytes& b) { SetU32(b, 16, 40 * 30 + 1); });
    // Width and unpacked size are changed together, so the header agrees with itself: 41 * 30 =
    // 1230. What gives the damage away is that the packed data yields just 1200 bytes.
    changed("width not matching the data", [](Bytes& b) {
        SetU16(b, 4, 41);
        SetU32(b, 16, 41 * 30);
    });
    changed("width 0", [](Bytes& b) {
        SetU16(b, 4, 0);
        SetU32(b, 16, 0);
    });
    // The unpacked size fits the new width here too, so the refusal has to come from the limit on
    // the sides or from the data, not from a mismatch inside the header.
    changed("width past the picture limit", [](Bytes& b) {
        SetU16(b, 4, 40000);
        SetU32(b, 16, 40000u * 30);
    });
    Bytes cut(file.begin(), file.end() - 5);
    // The packed size is lowered along with the cut, so the stream seems complete and the shortage
    // shows up only while unpacking.
    SetU32(cut, 12, packedSize - 5);
    cases.push_back({"packed data ending early", cut});
    // The packed size and the stream agree on two bytes more, yet the map is already full when
    // they are reached. Data left over counts as damage just as missing data does.
    changed("bytes after the packed data counted in", [&](Bytes& b) {
        SetU32(b, 12, packedSize + 2);
        b.push_back(0xFF);
        b.push_back(0x20);
    });
    // The map holds 5 x 6 bytes while the files speak of other sizes, so a size or a byte taken
    // over before the failure would show. Load therefore has to finish unpacking before it changes
    // the map.
    for (const Case& c : cases) {
        ref_ptr<IKAlphaMap> map = RandomMap(5, 6, 13);
        const Bytes before = BytesOf(*map);
        ref_ptr<KLibMemStream> stream = StreamOf(c.bytes);
        EXPECT_EQ(map->Load(stream.Get()), E_FAIL) << c.what;
        EXPECT_EQ(map->GetExtent()->width, 5) << c.what;
        EXPECT_EQ(map->GetExtent()->height, 6) << c.what;
        EXPECT_EQ(BytesOf(*map), before) << c.what;
    }
}

}  // namespace alpha_map_test

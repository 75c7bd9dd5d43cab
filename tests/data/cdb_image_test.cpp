// Tree images: layout, round trips, and damaged images, which must be refused
// without a crash and without touching the node they were loaded into.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "tests/data/cdb_test_support.h"
#include "tests/data/test_bytes.h"

namespace cdb_image_test {

using Bytes = std::vector<std::uint8_t>;

// A tree with every kind of value, Shift-JIS and empty names.
ref_ptr<KLibCDBNode> RichTree() {
    auto tree = NewTree();
    tree->SetLong("count", -7);
    tree->SetString("title", "\x83\x65\x83\x58\x83\x67");  // テスト
    tree->SetString("empty", "");
    tree->SetLong("", 42);
    // Appending twice to one path builds a single array, here 1 and -2, so the tree holds arrays
    // beside its single values.
    tree->AppendLong("flags", 1);
    tree->AppendLong("flags", -2);
    tree->AppendString("lines", "one");
    tree->AppendString("lines", "");
    tree->AppendString("lines", "\x95\x5C");
    const Bytes big = RandomBytes(300000, 5);
    tree->GetOrCreateBinary("page/picture")->SetData(big.data(), static_cast<std::uint32_t>(big.size()));
    tree->GetOrCreateBinary("page/none");
    // The second byte of this two-byte name is 0x5C, the backslash code, so the path splits
    // properly only if it is read character by character.
    tree->SetLong("page/\x95\x5C/z", 3);
    tree->CreateChild("");
    // These two are created against alphabetical order, so an image that sorted its nodes would
    // not match one that keeps insertion order.
    tree->GetOrCreateNode("later");
    tree->GetOrCreateNode("earlier");
    return tree;
}

TEST(CDBImageTest, EmptyRootIsFortyOneBytes) {
    auto empty = NewTree();
    const Bytes image = SaveImage(*empty);
    // The 41 bytes are a 16-byte header, one 24-byte entry and the single zero byte that ends the
    // empty name. The header holds the signature, the entry count, the size of entries plus names
    // (24 + 1 = 25) and the size of the value data (0).
    ASSERT_EQ(image.size(), 41u);
    EXPECT_EQ(std::memcmp(image.data(), "KSDB", 4), 0);
    EXPECT_EQ(GetU32(image, 4), 1u);
    EXPECT_EQ(GetU32(image, 8), 25u);
    EXPECT_EQ(GetU32(image, 12), 0u);
    EXPECT_EQ(GetU32(image, EntryAt(0) + kParent), 0xFFFFFFFFu);
    EXPECT_EQ(GetU32(image, EntryAt(0) + kType), 0xFFFFFFFFu);

    auto target = NewTree();
    target->SetLong("a/b", 1);
    target->SetLong("x", 1);
    // Loading replaces what the node held and does not add to it: after an empty image both the
    // child a and the value x are gone.
    EXPECT_EQ(LoadImage(*target, image), 41u);
    EXPECT_EQ(target->GetNodeCount(), 0u);
    EXPECT_EQ(target->GetDataCount(), 0u);
}

TEST(CDBImageTest, SavedNodeIsWrittenAsTheTopWithItsOwnName) {
    auto tree = NewTree();
    IKCDBNode* inner = tree->GetOrCreateNode("outer/inner");
    inner->SetLong("v", 5);
    const Bytes image = SaveImage(*inner);
    EXPECT_EQ(GetU32(image, EntryAt(0) + kParent), 0xFFFFFFFFu);
    // The names start after the header and the entries, at 16 + 24 * 2 = 64 for this node and its
    // one value. The first field of an entry is the offset of its name within that pool.
    const std::size_t pool = 16 + 24 * GetU32(image, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[pool + GetU32(image, EntryAt(0))])), "inner");

    auto target = NewTree();
    IKCDBNode* named = target->GetOrCreateNode("other");
    // The name stored for the top entry does not rename the node being loaded: it stays "other"
    // and takes over only the contents of "inner".
    EXPECT_EQ(LoadImage(*named, image), image.size());
    EXPECT_STREQ(named->GetName(), "other");
    EXPECT_EQ(named->GetLong("v"), 5);
}

TEST(CDBImageTest, ValueDataLayout) {
    auto tree = NewTree();
    tree->SetString("t", "abc");
    tree->GetOrCreateBinary("b");
    const Bytes image = SaveImage(*tree);
    // The value data follows the entries and names, and the data offsets in the entries count from
    // this point, not from the start of the image.
    const std::size_t data = 16 + GetU32(image, 8);
    // Entries: the node, then its values in insertion order.
    EXPECT_EQ(GetU32(image, EntryAt(1) + kType), 0x10u);
    EXPECT_EQ(GetU32(image, EntryAt(1) + kParent), 0u);
    // A text is stored as a four-byte length and its bytes with no ending zero: 4 + 3 = 7 for
    // "abc". A binary value without a buffer still takes four bytes, a length of 0.
    EXPECT_EQ(GetU32(image, EntryAt(1) + kDataLength), 7u);
    const std::size_t text = data + GetU32(image, EntryAt(1) + kDataOffset);
    EXPECT_EQ(Bytes(image.begin() + static_cast<long>(text), image.begin() + static_cast<long>(text) + 7),
              (Bytes{3, 0, 0, 0, 'a', 'b', 'c'}));
    EXPECT_EQ(GetU32(image, EntryAt(2) + kType), 0x100u);
    EXPECT_EQ(GetU32(image, EntryAt(2) + kDataLength), 4u);
    EXPECT_EQ(GetU32(image, data + GetU32(image, EntryAt(2) + kDataOffset)), 0u);
}

TEST(CDBImageTest, EntriesArePreOrder) {
    auto tree = NewTree();
    // Paths create the missing nodes on the way. A node's values come right after it and before
    // its children, each child is followed by its whole subtree, and the parent field is an entry
    // index: y is entry 5 and names entry 4, the node b.
    tree->SetLong("v", 1);
    tree->SetLong("a/x", 1);
    tree->SetLong("a/b/y", 1);
    tree->GetOrCreateNode("c");
    const Bytes image = SaveImage(*tree);
    // root, v, a, x, b, y, c
    const std::vector<std::pair<std::int32_t, std::int32_t>> parentAndType{
        {-1, -1}, {0, 1}, {0, -1}, {2, 1}, {2, -1}, {4, 1}, {0, -1}};
    ASSERT_EQ(GetU32(image, 4), parentAndType.size());
    for (std::size_t i = 0; i < parentAndType.size(); ++i) {
        // The cast turns the stored 0xFFFFFFFF back into -1, which marks the top in the parent
        // field and a node in the type field.
        EXPECT_EQ(static_cast<std::int32_t>(GetU32(image, EntryAt(i) + kParent)), parentAndType[i].first) << i;
        EXPECT_EQ(static_cast<std::int32_t>(GetU32(image, EntryAt(i) + kType)), parentAndType[i].second) << i;
    }
}

TEST(CDBImageTest, RoundTripKeepsEverythingAndTheOrder) {
    auto tree = RichTree();
    const Bytes image = SaveImage(*tree);
    auto loaded = NewTree();
    ASSERT_EQ(LoadImage(*loaded, image), image.size());
    // The dump sorts by name, so equal dumps prove equal contents but not equal order. Saving the
    // loaded tree again and comparing the bytes covers the order.
    EXPECT_EQ(DumpText(*loaded), DumpText(*tree));
    EXPECT_EQ(SaveImage(*loaded), image);  // same order, same bytes
    EXPECT_EQ(loaded->FindNode("page")->GetParent(), loaded.Get());
}

TEST(CDBImageTest, BufferRoundTrip) {
    auto tree = RichTree();
    IKBuffer* buffer = nullptr;
    // SaveToBuffer hands over a buffer that the caller must release, and returns the same size
    // that the buffer reports. A null buffer gives 0 both when saving and when loading.
    const std::uint32_t size = tree->SaveToBuffer(&buffer);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetSize(), size);
    auto loaded = NewTree();
    EXPECT_EQ(loaded->LoadFromBuffer(buffer), size);
    EXPECT_EQ(DumpText(*loaded), DumpText(*tree));
    buffer->Release();
    EXPECT_EQ(loaded->LoadFromBuffer(nullptr), 0u);
    EXPECT_EQ(tree->SaveToBuffer(nullptr), 0u);
}

TEST(CDBImageTest, ImageMidStreamLoadsAndLeavesTheStreamAfterIt) {
    auto tree = RichTree();
    auto stream = ref_ptr<KLibMemStream>::New();
    stream->Write("prefix", 6);
    const std::uint32_t size = tree->Save(stream.Get());
    stream->Write("suffix", 6);
    // The image now starts at position 6, so its offsets must count from its own start. Loading
    // must also stop after size bytes, as the header says, and leave "suffix" unread.
    stream->Seek(6);
    auto loaded = NewTree();
    EXPECT_EQ(loaded->Load(stream.Get()), size);
    EXPECT_EQ(stream->Tell(), 6 + size);
    EXPECT_EQ(DumpText(*loaded), DumpText(*tree));
}

TEST(CDBImageTest, NodeEntriesMayComeBeforeTheirAncestors) {
    const std::vector<ImageEntry> ordered{
        {"top", -1, -1, {}}, {"a", 0, -1, {}}, {"b", 1, -1, {}}, {"c", 2, -1, {}}, {"v", 3, 1, LongData(4)}};
    // The grandchild c first, then its ancestors, the value last.
    const std::vector<ImageEntry> shuffled{
        {"c", 2, -1, {}}, {"top", -1, -1, {}}, {"b", 3, -1, {}}, {"a", 1, -1, {}}, {"v", 0, 1, LongData(4)}};
    // In the shuffled list c names entry 2 (b), b names entry 3 (a) and a names entry 1 (top). The
    // loader therefore has to find the top by its parent of -1, not by its place, and cannot
    // expect a parent to exist before its child.
    auto first = NewTree();
    auto second = NewTree();
    ASSERT_NE(LoadImage(*first, MakeImage(ordered)), 0u);
    ASSERT_NE(LoadImage(*second, MakeImage(shuffled)), 0u);
    EXPECT_EQ(DumpText(*second), DumpText(*first));
    EXPECT_EQ(second->GetLong("a/b/c/v"), 4);
}

TEST(CDBImageTest, HandMadeDuplicatesMerge) {
    const std::vector<ImageEntry> entries{
        {"", -1, -1, {}},
        {"n", 0, -1, {}},
        {"n", 0, -1, {}},                           // the same node again
        {"list", 1, 2, LongArrayData({1, 2, 3})},
        {"list", 2, 2, LongArrayData({9})},         // rewrites element 0 only
        {"v", 1, 1, LongData(1)},
        {"v", 2, 0x10, TextData("now text")},       // another kind replaces
        {"ignored", 1, 0, {}},                      // no data: nothing made
    };
    auto tree = NewTree();
    ASSERT_NE(LoadImage(*tree, MakeImage(entries)), 0u);
    EXPECT_EQ(tree->GetNodeCount(), 1u);
    IKCDBNode* n = tree->FindNode("n");
    EXPECT_EQ(n->GetDataCount(), 2u);
    // The second "list" holds one element and overwrites only index 0, so {1, 2, 3} becomes {9, 2,
    // 3}. The zero-length "ignored" entry is skipped without failing the load, which is why n has
    // two values and not three.
    IKCDBDataLongArray* list = n->GetOrCreateLongArray("list");
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->Get(0), 9);
    EXPECT_EQ(list->Get(2), 3);
    EXPECT_STREQ(n->GetString("v"), "now text");
}

TEST(CDBImageTest, TextsEndAtTheirFirstZeroByte) {
    std::string withZero("ab\0c", 4);
    const std::vector<ImageEntry> entries{
        {"", -1, -1, {}}, {"t", 0, 0x10, TextData(withZero)}, {"l", 0, 0x20, TextArrayData({withZero, "x"})}};
    auto tree = NewTree();
    ASSERT_NE(LoadImage(*tree, MakeImage(entries)), 0u);
    EXPECT_STREQ(tree->GetString("t"), "ab");
    EXPECT_STREQ(tree->GetStringAt("l", 0), "ab");
    // The first element's stored length covers all four bytes, although its text ends at "ab".
    // Finding "x" shows that the loader steps on by the stored length and not by the shortened
    // text.
    EXPECT_STREQ(tree->GetStringAt("l", 1), "x");
}

// The base of the damaged images: valid as it stands.
std::vector<ImageEntry> BaseEntries() {
    // The damage cases address these entries by index, from 0 for the top to 5 for "texts", and
    // some count on the value data too: "n" fills the first four bytes, so the element count of
    // "list" sits at offset 4. Adding or moving an entry means adjusting those cases.
    return {{"", -1, -1, {}},
            {"node", 0, -1, {}},
            {"n", 1, 1, LongData(5)},
            {"list", 1, 2, LongArrayData({1, 2, 3})},
            {"text", 0, 0x10, TextData("abc")},
            {"texts", 0, 0x20, TextArrayData({"x", "yz"})}};
}

struct DamageCase {
    const char* what;
    std::function<void(Bytes&)> damage;
};

// The field is a byte offset inside the 24-byte entry. Only the stored number changes, so the
// image keeps its length and the other fields their values.
void SetField(Bytes& image, std::size_t entry, EntryField field, std::uint32_t value) {
    SetU32(image, EntryAt(entry) + field, value);
}

// The header field at 8 covers entries and names together, so adding the 16 header bytes gives the
// first byte of value data. The byte just before it is the last name's ending zero.
std::size_t DataStart(const Bytes& image) { return 16 + GetU32(image, 8); }

class CDBDamagedImageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(CDBDamagedImageTest, IsRefusedAndTheTargetStaysAsItWas) {
    Bytes image = MakeImage(BaseEntries());
    {
        // Loading the undamaged image first ties the later refusal to the damage: a base image
        // that was already invalid would let every case pass.
        auto check = NewTree();
        ASSERT_EQ(LoadImage(*check, image), image.size()) << "the base image must load";
    }
    GetParam().damage(image);

    auto target = NewTree();
    // The target holds a nested and a direct value, so the dump would reveal a load that cleared
    // or half filled the tree before it found the damage.
    target->SetLong("keep/me", 11);
    target->SetString("title", "kept");
    const std::string before = DumpText(*target);
    EXPECT_EQ(LoadImage(*target, image), 0u);
    EXPECT_EQ(DumpText(*target), before);

    auto buffer = ref_ptr<KLibBuffer>::New();
    buffer->Alloc(static_cast<std::uint32_t>(image.size()));
    // The "empty" case leaves no bytes, and memcpy must not be given a null pointer even for a
    // length of zero, which an empty vector may return.
    if (!image.empty()) std::memcpy(buffer->GetPointer(), image.data(), image.size());
    EXPECT_EQ(target->LoadFromBuffer(buffer.Get()), 0u);
    EXPECT_EQ(DumpText(*target), before);
}

// Several numbers sit right at a limit. With six entries, parent 6 is the first invalid index. An
// array of 3 needs 4 + 3 * 4 = 16 bytes, so 12 is too short. Others aim at 32-bit overflow: offset
// 0xFFFFFFFE plus length 4 wraps to 2, a count of 0x40000000 times 4 wraps to 0, and a T of
// 0xFFFFFFF0 plus the 16 header bytes wraps to 0, so a plain check of the sum or product would let
// them through.
INSTANTIATE_TEST_SUITE_P(
    Damage, CDBDamagedImageTest,
    ::testing::Values(
        DamageCase{"signature", [](Bytes& i) { i[0] = 'k'; }},
        DamageCase{"empty", [](Bytes& i) { i.clear(); }},
        DamageCase{"short header", [](Bytes& i) { i.erase(i.begin() + 15, i.end()); }},
        DamageCase{"unknown type", [](Bytes& i) { SetField(i, 2, kType, 3); }},
        DamageCase{"unknown negative type", [](Bytes& i) { SetField(i, 1, kType, 0xFFFFFFFE); }},
        DamageCase{"parent out of range", [](Bytes& i) { SetField(i, 2, kParent, 6); }},
        DamageCase{"parent below -1", [](Bytes& i) { SetField(i, 1, kParent, 0xFFFFFFFE); }},
        DamageCase{"parent cycle", [](Bytes& i) { SetField(i, 1, kParent, 1); }},
        DamageCase{"two-node cycle",
                   [](Bytes& i) {
                       // Entries 0 and 1 now name each other as parent. No entry with parent -1 is
                       // left, and following parents upwards would not end.
                       SetField(i, 0, kParent, 1);
                       SetField(i, 1, kParent, 0);
                   }},
        DamageCase{"value under a value", [](Bytes& i) { SetField(i, 3, kParent, 2); }},
        DamageCase{"node under a value", [](Bytes& i) { SetField(i, 1, kParent, 2); }},
        DamageCase{"value without parent", [](Bytes& i) { SetField(i, 2, kParent, 0xFFFFFFFF); }},
        DamageCase{"name offset outside the pool", [](Bytes& i) { SetField(i, 2, kNameOffset, 0x7FFFFFFF); }},
        DamageCase{"name offset at the pool's end",
                   [](Bytes& i) { SetField(i, 2, kNameOffset, GetU32(i, 8) - 24 * GetU32(i, 4)); }},
        DamageCase{"name without its zero",
                   [](Bytes& i) {
                       // The pool's last byte is the last name's zero.
                       i[DataStart(i) - 1] = 'x';
                   }},
        DamageCase{"name with a separator", [](Bytes& i) {
                       const std::size_t pool = 16 + 24 * GetU32(i, 4);
                       // This turns "node" into "/ode". Lengths and offsets stay valid, so only
                       // the rule on names can refuse the image.
                       i[pool + GetU32(i, EntryAt(1) + kNameOffset)] = '/';
                   }},
        DamageCase{"data outside the area", [](Bytes& i) { SetField(i, 5, kDataOffset, GetU32(i, 12)); }},
        DamageCase{"data offset wraps", [](Bytes& i) { SetField(i, 2, kDataOffset, 0xFFFFFFFE); }},
        DamageCase{"integer of 3 bytes", [](Bytes& i) { SetField(i, 2, kDataLength, 3); }},
        DamageCase{"array count beyond its length", [](Bytes& i) { SetU32(i, DataStart(i) + 4, 4); }},
        DamageCase{"array length 12 with count 3", [](Bytes& i) { SetField(i, 3, kDataLength, 12); }},
        DamageCase{"huge array count", [](Bytes& i) { SetU32(i, DataStart(i) + 4, 0x40000000); }},
        DamageCase{"text length beyond the entry",
                   [](Bytes& i) { SetU32(i, DataStart(i) + GetU32(i, EntryAt(4) + kDataOffset), 4); }},
        DamageCase{"text array count beyond",
                   [](Bytes& i) { SetU32(i, DataStart(i) + GetU32(i, EntryAt(5) + kDataOffset), 0xFFFFFFFF); }},
        DamageCase{"text array element beyond",
                   [](Bytes& i) { SetU32(i, DataStart(i) + GetU32(i, EntryAt(5) + kDataOffset) + 4, 100); }},
        DamageCase{"text array with bytes left over",
                   [](Bytes& i) { SetU32(i, DataStart(i) + GetU32(i, EntryAt(5) + kDataOffset), 1); }},
        DamageCase{"entry table larger than T", [](Bytes& i) { SetU32(i, 4, 1000); }},
        DamageCase{"huge entry count", [](Bytes& i) { SetU32(i, 4, 0xFFFFFFFF); }},
        DamageCase{"T beyond the stream", [](Bytes& i) { SetU32(i, 8, 0xFFFFFFF0); }},
        DamageCase{"D beyond the stream", [](Bytes& i) { SetU32(i, 12, GetU32(i, 12) + 1); }},
        DamageCase{"cut short", [](Bytes& i) { i.pop_back(); }}),
    [](const ::testing::TestParamInfo<DamageCase>& info) {
        // gtest accepts only letters, digits and underscores here and needs each name to be
        // unique. "parent below -1" becomes parent_below__1, so two descriptions must not differ
        // in punctuation alone.
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(CDBImageTest, EveryTruncationIsRefused) {
    // The tree lives until the end of this statement, long enough for SaveImage to copy it out.
    // Its 15 entries take 360 bytes, so the one-byte steps below 2000 cut through the header,
    // every entry and every name.
    const Bytes image = SaveImage(*RichTree());
    auto target = NewTree();
    target->SetLong("x", 1);
    // Cutting inside the large binary value: a few lengths there are enough.
    for (std::size_t length = 0; length < image.size(); length += (length < 2000 ? 1 : 9973)) {
        EXPECT_EQ(LoadImage(*target, Bytes(image.begin(), image.begin() + static_cast<long>(length))), 0u) << length;
    }
    // One target serves all the cuts, so these checks at the end show that none of the refused
    // loads changed it.
    EXPECT_EQ(target->GetLong("x"), 1);
    EXPECT_EQ(target->GetDataCount(), 1u);
}

TEST(CDBImageTest, RandomCorruptionNeverCrashes) {
    auto tree = NewTree();
    tree->SetLong("a/b/c", 1);
    tree->AppendString("a/list", "xyz");
    tree->AppendLong("n", 3);
    tree->GetOrCreateBinary("a/bin")->SetData("12345", 5);
    const Bytes image = SaveImage(*tree);
    // The fixed seed repeats the same damage in each run, so a failing round can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = image;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
        auto target = NewTree();
        target->SetLong("keep", 1);
        const std::uint32_t result = LoadImage(*target, damaged);
        // Both results are allowed, because a changed byte may fall inside a value or a name and
        // leave a valid image. A refusal must leave the single "keep" value alone, and a success
        // may not claim more bytes than the image has.
        if (result == 0) {
            EXPECT_EQ(target->GetDataCount(), 1u);
            EXPECT_EQ(target->GetNodeCount(), 0u);
        } else {
            EXPECT_LE(result, damaged.size());
        }
    }
}

// A stream that stores at most `room` bytes in all.
class ShortStream final : public KLibCounted<IKStream> {
public:
    explicit ShortStream(std::uint32_t room) : m_room(room) {}
    std::uint32_t Read(void*, std::uint32_t) override { return 0; }
    std::uint32_t Write(const void*, std::uint32_t n) override {
        // With room for 100, two writes of 60 store 60 and then 40, and later ones store 0. Seek
        // moves the position but gives no room back.
        const std::uint32_t stored = n < m_room ? n : m_room;
        m_room -= stored;
        m_position += stored;
        return stored;
    }
    std::uint32_t Seek(std::uint32_t position) override {
        m_position = position;
        return 0;
    }
    std::uint32_t GetSize() override { return m_position; }
    std::uint32_t Tell() override { return m_position; }

private:
    std::uint32_t m_room;
    std::uint32_t m_position = 0;
};

TEST(CDBImageTest, SaveToAShortStreamGivesZero) {
    auto tree = RichTree();
    // The 100 bytes run out long before the 300000-byte picture is written, so Save has to notice
    // a short write and answer 0 instead of a partial size.
    auto stream = ref_ptr<ShortStream>::New(100u);
    EXPECT_EQ(tree->Save(stream.Get()), 0u);
    EXPECT_EQ(tree->Save(nullptr), 0u);
    EXPECT_EQ(tree->Load(nullptr), 0u);
}

}  // namespace cdb_image_test

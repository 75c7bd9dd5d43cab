// The picture's info entries and the settings-tree node of the entry "info".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "tests/image/picture_test_support.h"

namespace {

// An empty string gives a buffer of size 0, and the copy is skipped so that memcpy is not handed
// that buffer's pointer.
ref_ptr<IKBuffer> BufferOf(const std::string& bytes) {
    ref_ptr<IKBuffer> buffer = CreateBuffer(static_cast<std::uint32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(buffer->GetPointer(), bytes.data(), bytes.size());
    return buffer;
}

// The length comes from the buffer and not from a closing zero, so zeros inside the data are kept
// and can be compared.
std::string BytesOf(IKBuffer* buffer) {
    return std::string(static_cast<const char*>(buffer->GetPointer()), buffer->GetSize());
}

// GetInfo's copy as text; "<fail>" when it fails.
std::string InfoText(IKBg& picture, const char* name) {
    ref_ptr<IKBuffer> copy;
    IKBuffer* out = nullptr;
    // GetInfo hands out a reference of its own. ResetCom takes a second one, and the Release after
    // it gives the first back, so the buffer goes away with the local reference.
    if (picture.GetInfo(name, &out) != S_OK) return "<fail>";
    copy.ResetCom(out);
    out->Release();
    return BytesOf(copy.Get());
}

// A settings-tree image holding the layer and pattern values the sprites read.
ref_ptr<IKBuffer> InfoImage() {
    ref_ptr<KLibCDBNode> tree = ref_ptr<KLibCDBNode>::New();
    tree->SetString("LayerInfo/body/0/option", "face");
    tree->SetLong("PgxInfo/width", 64);
    IKBuffer* image = nullptr;
    EXPECT_GT(tree->SaveToBuffer(&image), 0u);
    ref_ptr<IKBuffer> held;
    held.ResetCom(image);
    image->Release();
    return held;
}

std::int32_t CountOf(IKBg& picture) {
    // Starts at -1, so a GetNumInfo that succeeds without writing its output is not taken for an
    // empty list.
    std::int32_t count = -1;
    EXPECT_EQ(picture.GetNumInfo(&count), S_OK);
    return count;
}

TEST(PictureInfoTest, EntriesShareTheCallersBufferAndHandOutCopies) {
    ref_ptr<IKBg> picture = NewPicture();
    ref_ptr<IKBuffer> stored = BufferOf("abc");
    EXPECT_EQ(picture->SetInfo("a", stored.Get()), S_OK);
    // The caller's buffer is changed after it was handed over, and the entry shows the change:
    // SetInfo keeps a reference to the buffer, not a copy of its bytes.
    static_cast<char*>(stored->GetPointer())[0] = 'X';
    EXPECT_EQ(InfoText(*picture, "a"), "Xbc");

    IKBuffer* copy = nullptr;
    ASSERT_EQ(picture->GetInfo("a", &copy), S_OK);
    EXPECT_NE(copy, stored.Get());
    // Writing into the buffer from GetInfo must not reach the entry, which still reads "Xbc"
    // afterwards.
    static_cast<char*>(copy->GetPointer())[1] = 'Y';
    copy->Release();
    EXPECT_EQ(InfoText(*picture, "a"), "Xbc");
    EXPECT_EQ(InfoText(*picture, "b"), "<fail>");
}

TEST(PictureInfoTest, ASecondSetOfANameReplacesItsBuffer) {
    ref_ptr<IKBg> picture = NewPicture();
    picture->SetInfo("a", BufferOf("first").Get());
    picture->SetInfo("a", BufferOf("second").Get());
    EXPECT_EQ(CountOf(*picture), 1);
    EXPECT_EQ(InfoText(*picture, "a"), "second");
}

TEST(PictureInfoTest, EntriesAreVisitedInByteOrderWithTheirNamesZeroEnded) {
    // The entries are set in another order than they are visited in, and each holds its expected
    // place as text from "1" to "4". The last name begins with 0x81, which would come first if the
    // bytes were compared as signed characters.
    ref_ptr<IKBg> picture = NewPicture();
    picture->SetInfo("ab", BufferOf("3").Get());
    picture->SetInfo("a", BufferOf("2").Get());
    picture->SetInfo("B", BufferOf("1").Get());
    picture->SetInfo("\x81\x40", BufferOf("4").Get());  // a byte above 0x7F sorts last
    // The lengths count the closing zero, so "B" is two bytes long; GetInfoAt gives the name in a
    // buffer that includes it.
    const std::vector<std::string> names = {std::string("B", 2), std::string("a", 2), std::string("ab", 3),
                                            std::string("\x81\x40", 3)};
    for (std::int32_t i = 0; i < 4; ++i) {
        IKBuffer* name = nullptr;
        IKBuffer* data = nullptr;
        ASSERT_EQ(picture->GetInfoAt(i, &name, &data), S_OK);
        EXPECT_EQ(BytesOf(name), names[std::size_t(i)]);
        EXPECT_EQ(BytesOf(data), std::to_string(i + 1));
        name->Release();
        data->Release();
    }
}

// An entry without a buffer still counts as one, yet reading it at index 0 fails just like the
// indexes -1 and 1 on either side.
TEST(PictureInfoTest, OutOfRangeAndBufferlessEntriesFailWithoutTouchingTheOutputs) {
    ref_ptr<IKBg> picture = NewPicture();
    picture->SetInfo("x", nullptr);
    EXPECT_EQ(CountOf(*picture), 1);
    // An address that is only compared and not followed. It tells an output left alone from one
    // that was set to null.
    IKBuffer* const untouched = reinterpret_cast<IKBuffer*>(0x10);
    for (std::int32_t index : {-1, 0, 1}) {
        IKBuffer* name = untouched;
        IKBuffer* data = untouched;
        EXPECT_EQ(picture->GetInfoAt(index, &name, &data), E_FAIL) << index;
        EXPECT_EQ(name, untouched);
        EXPECT_EQ(data, untouched);
    }
    IKBuffer* data = untouched;
    EXPECT_EQ(picture->GetInfo("x", &data), E_FAIL);
    EXPECT_EQ(data, untouched);
}

TEST(PictureInfoTest, TheInfoEntryGivesAFreshNodeThatOutlivesClearInfo) {
    ref_ptr<IKBg> picture = NewPicture();
    EXPECT_EQ(picture->SetInfo("info", InfoImage().Get()), S_OK);
    IKCDBNode* node = picture->GetInfoNode();
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->GetString("LayerInfo/body/0/option"), "face");
    EXPECT_EQ(node->GetLong("PgxInfo/width"), 64);

    // The node is changed in place, and then the entry is set again with the same image. A width
    // of 64 instead of 1 shows that the second SetInfo read the image anew and did not keep the
    // changed tree.
    node->SetLong("PgxInfo/width", 1);
    EXPECT_EQ(picture->SetInfo("info", InfoImage().Get()), S_OK);
    EXPECT_EQ(picture->GetInfoNode()->GetLong("PgxInfo/width"), 64);

    EXPECT_EQ(picture->ClearInfo(), S_OK);
    EXPECT_EQ(CountOf(*picture), 0);
    // ClearInfo removes the entries but not the tree read from them, so code that reads the node
    // goes on working.
    ASSERT_NE(picture->GetInfoNode(), nullptr);
    EXPECT_EQ(picture->GetInfoNode()->GetLong("PgxInfo/width"), 64);
}

TEST(PictureInfoTest, ADamagedInfoImageIsStoredAndLeavesTheNodeAsTheReaderDoes) {
    ref_ptr<IKBg> picture = NewPicture();
    ref_ptr<IKBuffer> image = InfoImage();
    const std::string whole = BytesOf(image.Get());
    // Half an image, four bare letters and no bytes at all: the reading breaks off at different
    // depths.
    for (const std::string& damaged : {whole.substr(0, whole.size() / 2), std::string("KSDB"), std::string()}) {
        ref_ptr<IKBuffer> bytes = BufferOf(damaged);
        EXPECT_EQ(picture->SetInfo("info", bytes.Get()), S_OK);
        EXPECT_EQ(InfoText(*picture, "info"), damaged);
        // A second reader loads the same bytes, and the counts are compared with its own. The test
        // thus follows what the tree reader makes of damaged data and does not fix the numbers
        // itself.
        ref_ptr<KLibCDBNode> reader = ref_ptr<KLibCDBNode>::New();
        reader->LoadFromBuffer(bytes.Get());
        ASSERT_NE(picture->GetInfoNode(), nullptr);
        EXPECT_EQ(picture->GetInfoNode()->GetNodeCount(), reader->GetNodeCount());
        EXPECT_EQ(picture->GetInfoNode()->GetDataCount(), reader->GetDataCount());
    }
    // An entry set without a buffer gives an empty tree, not a null node.
    EXPECT_EQ(picture->SetInfo("info", nullptr), S_OK);
    ASSERT_NE(picture->GetInfoNode(), nullptr);
    EXPECT_EQ(picture->GetInfoNode()->GetNodeCount(), 0u);
}

// Destroy, Create and CopyFrom change the pixels and the size alone. The node must stay the same
// object, as callers may hold its pointer, and CopyFrom must not bring in the source's entries, of
// which there are none here.
TEST(PictureInfoTest, StorageChangesLeaveTheEntriesAndTheNode) {
    ref_ptr<IKBg> picture = NewPicture(2, 2, false);
    picture->SetInfo("info", InfoImage().Get());
    picture->SetInfo("a", BufferOf("kept").Get());
    IKCDBNode* node = picture->GetInfoNode();
    picture->Destroy();
    picture->Create(3, 3, true, false);
    ref_ptr<IKBg> other = NewPicture(5, 5, false);
    picture->CopyFrom(other.Get());
    EXPECT_EQ(picture->GetInfoNode(), node);
    EXPECT_EQ(CountOf(*picture), 2);
    EXPECT_EQ(InfoText(*picture, "a"), "kept");
    EXPECT_EQ(CountOf(*other), 0);
}

}  // namespace

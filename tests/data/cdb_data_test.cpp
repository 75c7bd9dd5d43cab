/*
 * Checks the value objects of a CDB tree at their edges: fresh values, indexes past the end or
 * below zero, binary contents with and without a buffer, and renaming. Each CDBDataTest test
 * starts from its own empty node, while CDBDataKindTest builds its tree in the test body. Values
 * come as plain pointers used without a Release, but a buffer handed out by GetBuffer has to be
 * released.
 */
#include "data/cdb_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/message_boxes/message_box.h"
#include "tests/data/cdb_test_support.h"

namespace {

class CDBDataTest : public ::testing::Test {
protected:
    ref_ptr<KLibCDBNode> node = NewTree();
};

TEST_F(CDBDataTest, NewValuesAreEmpty) {
    EXPECT_EQ(node->GetOrCreateLong("l")->Get(), 0);
    EXPECT_STREQ(node->GetOrCreateString("s")->Get(), "");
    EXPECT_EQ(node->GetOrCreateLongArray("la")->GetCount(), 0);
    EXPECT_EQ(node->GetOrCreateStringArray("sa")->GetCount(), 0);

    IKCDBDataBinary* binary = node->GetOrCreateBinary("b");
    EXPECT_EQ(binary->GetSize(), 0u);
    EXPECT_EQ(binary->GetPointer(), nullptr);
    // The outputs start as 0x1 and 99, so the checks prove that a failing GetBuffer or GetData
    // resets them to null and 0 instead of leaving them alone.
    IKBuffer* buffer = reinterpret_cast<IKBuffer*>(0x1);
    EXPECT_EQ(binary->GetBuffer(&buffer), E_FAIL);
    EXPECT_EQ(buffer, nullptr);
    void* data = reinterpret_cast<void*>(0x1);
    std::uint32_t size = 99;
    EXPECT_EQ(binary->GetData(&data, &size), E_FAIL);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
}

struct KindCase {
    const char* path;
    std::uint32_t type;
};

class CDBDataKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(CDBDataKindTest, GetTypeGivesTheKindsCode) {
    auto tree = NewTree();
    tree->GetOrCreateLong("1");
    tree->GetOrCreateLongArray("2");
    tree->GetOrCreateString("16");
    tree->GetOrCreateStringArray("32");
    tree->GetOrCreateBinary("256");
    // Each value was created under its type code written in decimal, so one string is both the
    // lookup path and the expected name: "256" must find the value of type 256.
    IKCDBData* value = tree->GetData(GetParam().path);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetType(), GetParam().type);
    EXPECT_STREQ(value->GetName(), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CDBDataKindTest,
                         ::testing::Values(KindCase{"1", 1}, KindCase{"2", 2}, KindCase{"16", 16}, KindCase{"32", 32},
                                           KindCase{"256", 256}),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             return "kind" + std::to_string(info.param.type);
                         });

TEST_F(CDBDataTest, ArraysGrowOnSetAndGet) {
    IKCDBDataLongArray* longs = node->GetOrCreateLongArray("l");
    // The value comes first, the index second: storing 7 at index 3 of an empty array gives 0, 0,
    // 0, 7. Reading grows an array too, as Get(2) on the empty text array below leaves three
    // elements.
    longs->Set(7, 3);
    ASSERT_EQ(longs->GetCount(), 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(longs->Get(i), 0);
    EXPECT_EQ(longs->Get(3), 7);

    IKCDBDataStringArray* texts = node->GetOrCreateStringArray("s");
    EXPECT_STREQ(texts->Get(2), "");
    EXPECT_EQ(texts->GetCount(), 3);
    texts->Set("z", 0);
    EXPECT_STREQ(texts->Get(0), "z");
    EXPECT_EQ(texts->GetCount(), 3);  // never shrinks
}

TEST_F(CDBDataTest, NegativeIndexChangesNothing) {
    IKCDBDataLongArray* longs = node->GetOrCreateLongArray("l");
    longs->Set(1, 0);
    // A negative index still answers S_OK, so the result does not tell a caller that nothing was
    // stored. Unlike a read past the end, a negative read does not grow the array.
    EXPECT_EQ(longs->Set(5, -1), S_OK);
    EXPECT_EQ(longs->Get(-1), 0);
    EXPECT_EQ(longs->Get(INT32_MIN), 0);
    EXPECT_EQ(longs->GetCount(), 1);
    EXPECT_EQ(longs->Get(0), 1);

    IKCDBDataStringArray* texts = node->GetOrCreateStringArray("s");
    EXPECT_EQ(texts->Set("x", -1), S_OK);
    EXPECT_STREQ(texts->Get(-1), "");
    EXPECT_EQ(texts->GetCount(), 0);
    EXPECT_EQ(node->GetLongAt("l", -3), 0);
    EXPECT_STREQ(node->GetStringAt("s", -3), "");
}

TEST_F(CDBDataTest, EmptyBinaryDataStillHoldsABuffer) {
    IKCDBDataBinary* binary = node->GetOrCreateBinary("b");
    // Setting zero bytes differs from setting nothing: the size is 0 either way, but GetBuffer now
    // succeeds, where a new value answers E_FAIL.
    EXPECT_EQ(binary->SetData(nullptr, 0), S_OK);
    IKBuffer* buffer = nullptr;
    EXPECT_EQ(binary->GetBuffer(&buffer), S_OK);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetSize(), 0u);
    buffer->Release();
    EXPECT_EQ(binary->GetSize(), 0u);
}

TEST_F(CDBDataTest, BinaryBytesAreCopiedInAndSharedOut) {
    IKCDBDataBinary* binary = node->GetOrCreateBinary("b");
    char bytes[] = {1, 2, 3};
    binary->SetData(bytes, 3);
    bytes[0] = 9;
    ASSERT_EQ(binary->GetSize(), 3u);
    auto* stored = static_cast<char*>(binary->GetPointer());
    EXPECT_EQ(stored[0], 1);
    stored[0] = 5;  // through the pointer: the value changes
    void* data = nullptr;
    std::uint32_t size = 0;
    EXPECT_EQ(binary->GetData(&data, &size), S_OK);
    EXPECT_EQ(static_cast<char*>(data)[0], 5);
    EXPECT_EQ(size, 3u);

    auto other = ref_ptr<KLibBuffer>::New();
    other->Alloc(8);
    // SetBuffer shares the caller's buffer where SetData copies, hence the equal pointers. Setting
    // null drops the value's reference, which leaves only the test's own to be counted.
    binary->SetBuffer(other.Get());
    EXPECT_EQ(binary->GetPointer(), other->GetPointer());
    binary->SetBuffer(nullptr);
    EXPECT_EQ(binary->GetSize(), 0u);
    EXPECT_EQ(other->RefCountForTesting(), 1);
}

TEST_F(CDBDataTest, StringObjectSetStopsAtTheFirstZeroByte) {
    IKCDBDataString* text = node->GetOrCreateString("s");
    text->Set(std::string("ab\0cd", 5));
    EXPECT_STREQ(text->Get(), "ab");
    EXPECT_EQ(std::strlen(text->Get()), 2u);
    text->Set(static_cast<const char*>(nullptr));
    EXPECT_STREQ(text->Get(), "");
}

TEST_F(CDBDataTest, SetNameChecksTheKeyNameRule) {
    platform::ClearRecordedMessageBoxes();
    IKCDBData* value = node->GetOrCreateLong("v");
    EXPECT_EQ(value->SetName("w"), S_OK);
    EXPECT_STREQ(value->GetName(), "w");
    EXPECT_EQ(value->SetName("\x95\x5Cz"), S_OK);  // a double-byte character ending in 0x5C
    // A backslash that is a character of its own is refused with one message box and the earlier
    // name stays, although that name holds the same 0x5C byte as the second half of a character.
    EXPECT_EQ(value->SetName("a\\b"), E_FAIL);
    EXPECT_STREQ(value->GetName(), "\x95\x5Cz");
    EXPECT_EQ(platform::RecordedMessageBoxes().size(), 1u);
}

}  // namespace

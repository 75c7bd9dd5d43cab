/*
 * Holds tree dumps to their exact text: a line for the node, then its values and then its child
 * nodes, each group sorted by name and each level six spaces deeper. The last test calls DebugDump
 * directly with a stream that takes too few bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/cdb_node.h"
#include "tests/data/cdb_test_support.h"

namespace {

TEST(CDBDumpTest, ExampleTree) {
    auto tree = NewTree();
    IKCDBNode* app = tree->CreateChild("app");
    app->SetLong("x", 3);
    app->AppendLong("c/n", 1);
    app->AppendLong("c/n", 2);
    const std::string expected =
        "+/app\n"
        "      - x=3\n"
        "      +/c\n"
        "            - n=1,2\n";
    // The second argument is a depth counted from 1: 0, 1 and -4 all print app at the margin, and
    // 2 shifts the whole text by one step of six spaces.
    EXPECT_EQ(DumpText(*app, 0), expected);
    EXPECT_EQ(DumpText(*app, 1), expected);
    EXPECT_EQ(DumpText(*app, -4), expected);
    EXPECT_EQ(DumpText(*app, 2),
              "      +/app\n"
              "            - x=3\n"
              "            +/c\n"
              "                  - n=1,2\n");
}

TEST(CDBDumpTest, Renderings) {
    auto tree = NewTree();
    tree->GetOrCreateBinary("bin")->SetData("\x0A\xFF", 2);
    tree->GetOrCreateBinary("nobuf");
    tree->SetString("text", "say \"hi\"\\");
    tree->AppendString("texts", "a");
    tree->AppendString("texts", "");
    tree->SetLong("neg", -12);
    tree->GetOrCreateLongArray("emptyarray");
    // A binary prints each byte as two hex digits and a space, so its line ends in a space. Text
    // is quoted, but quotes and backslashes inside it are not escaped.
    const std::string expected =
        "+/\n"
        "      - bin=0a ff \n"
        "      - emptyarray=\n"
        "      - neg=-12\n"
        "      - nobuf=\n"
        "      - text=\"say \"hi\"\\\"\n"
        "      - texts=\"a\",\"\"\n";
    EXPECT_EQ(DumpText(*tree), expected);
}

TEST(CDBDumpTest, ValuesAndChildrenAreSortedByNameBytes) {
    // Bytes compare as unsigned: B (0x42), a (0x61), b (0x62), then 0x82. Compared as signed
    // chars, 0x82 would be negative and sort before the letters.
    auto tree = NewTree();
    // Inserted out of order; high bytes (Shift-JIS) sort after ASCII.
    for (const char* name : {"\x82\xA0", "b", "B", "a", ""}) {
        tree->SetLong(name, 0);
        tree->CreateChild(name);
    }
    const std::string expected =
        "+/\n"
        "      - =0\n"
        "      - B=0\n"
        "      - a=0\n"
        "      - b=0\n"
        "      - \x82\xA0=0\n"
        "      +/\n"
        "      +/B\n"
        "      +/a\n"
        "      +/b\n"
        "      +/\x82\xA0\n";
    EXPECT_EQ(DumpText(*tree), expected);
}

class ShortWrites final : public KLibCounted<IKStream> {
public:
    std::uint32_t Read(void*, std::uint32_t) override { return 0; }
    // A request of one byte or more is always answered with fewer than asked, 10 giving 5 and 1
    // giving 0, which DebugDump must report as E_FAIL.
    std::uint32_t Write(const void*, std::uint32_t n) override { return n / 2; }
    std::uint32_t Seek(std::uint32_t) override { return 0; }
    std::uint32_t GetSize() override { return 0; }
    std::uint32_t Tell() override { return 0; }
};

TEST(CDBDumpTest, ShortWritesAreReported) {
    auto tree = NewTree();
    tree->SetLong("x", 1);
    auto stream = ref_ptr<ShortWrites>::New();
    EXPECT_EQ(tree->DebugDump(stream.Get(), 0), E_FAIL);
    EXPECT_EQ(tree->DebugDump(nullptr, 0), E_FAIL);
}

}  // namespace

/*
 * Exercises a tree of named nodes and values through its public calls: path walks, creation on
 * demand, removal, copying, cursors and repeated reads. The fixture gives each of its tests a
 * fresh root and an empty record of message boxes. Objects come back as raw pointers and are often
 * compared by address, which tells "the same object" from "equal content"; where one must outlive
 * its removal, a ref_ptr holds it first. Whole trees are compared as text or as saved bytes. The
 * last tests repeat the same reads around a change, so that a stale remembered answer would show.
 */
#include "data/cdb_node.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/message_boxes/message_box.h"
#include "tests/data/cdb_test_support.h"

namespace {

// Names are gathered in visiting order, so comparing the vector checks order as well as
// membership. They are copied into strings and stay valid after the nodes are gone.
std::vector<std::string> ChildNames(IKCDBNode* node) {
    std::vector<std::string> names;
    node->ForEachNode([&](IKCDBNode* child) { names.push_back(child->GetName()); });
    return names;
}

std::vector<std::string> ValueNames(IKCDBNode* node) {
    std::vector<std::string> names;
    node->ForEachData([&](IKCDBData* value) { names.push_back(value->GetName()); });
    return names;
}

class CDBNodeTest : public ::testing::Test {
protected:
    // The record is reached through free functions and lives outside the fixture, so boxes from an
    // earlier test would otherwise spoil the size checks.
    void SetUp() override { platform::ClearRecordedMessageBoxes(); }

    // GoogleTest builds a new fixture object for each test, so no tree is shared. Raw pointers
    // taken from this tree last only as long as something holds their object.
    ref_ptr<KLibCDBNode> root = NewTree();
};

// Reading through GetLong creates: "a" and "b" become nodes and "c" becomes a long of 0 inside
// "b". GetData, by contrast, makes nothing.
TEST_F(CDBNodeTest, GetLongMakesTheNodesOnTheWayAndAZeroValue) {
    EXPECT_EQ(root->GetLong("a/b/c"), 0);
    IKCDBNode* b = root->FindNode("a/b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetParent(), root->FindNode("a"));
    EXPECT_EQ(b->GetDataCount(), 1u);
    EXPECT_EQ(b->GetNodeCount(), 0u);
    ASSERT_NE(b->GetData("c"), nullptr);
    EXPECT_EQ(b->GetData("c")->GetType(), CDB_TYPE_LONG);
    EXPECT_STREQ(b->GetData("c")->GetName(), "c");
}

TEST_F(CDBNodeTest, ReadingAsAnotherKindReplacesTheValue) {
    root->SetString("x", "text");
    // The text is not converted. The string gives way to a new long of 0, and reading it as a
    // string again gives an empty one, so a read of the wrong kind loses the value. The count
    // stays 1 because the name is reused.
    EXPECT_EQ(root->GetLong("x"), 0);
    EXPECT_EQ(root->GetData("x")->GetType(), CDB_TYPE_LONG);
    EXPECT_STREQ(root->GetString("x"), "");
    EXPECT_EQ(root->GetData("x")->GetType(), CDB_TYPE_STRING);
    EXPECT_EQ(root->GetDataCount(), 1u);
}

TEST_F(CDBNodeTest, GetOrCreateOfTheSameKindKeepsTheValue) {
    IKCDBDataLong* first = root->GetOrCreateLong("n");
    first->Set(5);
    // The existing object itself must come back, not an equal one: the 5 was set through the first
    // pointer.
    EXPECT_EQ(root->GetOrCreateLong("n"), first);
    EXPECT_EQ(root->GetLong("n"), 5);
}

TEST_F(CDBNodeTest, PathWalks) {
    IKCDBNode* a = root->GetOrCreateNode("a");
    IKCDBNode* ab = root->GetOrCreateNode("a/b");
    IKCDBNode* rootB = root->GetOrCreateNode("b");
    IKCDBNode* deep = root->GetOrCreateNode("a/b/c/d");
    // Both nodes are called "b" and differ in their parent. Several checks below tell them apart
    // and would prove nothing if they were one node.
    ASSERT_NE(ab, rootB);

    // An empty or null path names the node it is asked of, while a leading separator starts at the
    // root however deep that node lies.
    EXPECT_EQ(deep->FindNode(""), deep);
    EXPECT_EQ(deep->FindNode(nullptr), deep);
    EXPECT_EQ(deep->FindNode("/"), root.Get());
    EXPECT_EQ(deep->FindNode("/a/b"), ab);
    EXPECT_EQ(root->FindNode("a//b"), rootB);  // the empty name restarts at the root
    EXPECT_EQ(root->FindNode("a\\b"), ab);
    // One separator at the end adds no empty name, unlike the doubled one in "a//b", where the
    // empty name sends the walk back to the root.
    EXPECT_EQ(root->FindNode("a/b/"), ab);
    EXPECT_EQ(a->FindNode("b"), ab);
    EXPECT_EQ(root->FindNode("missing/b"), nullptr);
    EXPECT_EQ(root->FindNode(".."), nullptr);  // an ordinary name, absent
    // The two are "a" and "b": the failed lookups of "missing" and ".." left no nodes behind.
    EXPECT_EQ(root->GetNodeCount(), 2u);
}

// Paths have no step to the parent or to the node itself. ".." and "." are created, found and
// reported like other names.
TEST_F(CDBNodeTest, DotsAreOrdinaryNames) {
    IKCDBNode* dots = root->CreateChild("..");
    IKCDBNode* dot = root->GetOrCreateNode("a/.");
    EXPECT_EQ(root->FindNode(".."), dots);
    EXPECT_STREQ(dot->GetName(), ".");
    EXPECT_EQ(dot->GetParent(), root->FindNode("a"));
}

TEST_F(CDBNodeTest, SecondByteOfADoubleByteCharacterNeverSeparates) {
    // 0x95 0x5C is one character whose second byte is "\".
    IKCDBNode* node = root->GetOrCreateNode("x\x95\x5Cy");
    EXPECT_EQ(root->GetNodeCount(), 1u);
    // This check matters more than the count. A split at the 0x5C byte would also leave the root
    // with one child, but would return a node called "y" below it.
    EXPECT_STREQ(node->GetName(), "x\x95\x5Cy");
    // Also as the last character of a name.
    IKCDBNode* last = root->GetOrCreateNode("a/\x95\x5C");
    EXPECT_STREQ(last->GetName(), "\x95\x5C");
    EXPECT_EQ(root->FindNode("a/\x95\x5C"), last);
    // Value paths must find their last separator with the same care. Taking the 0x5C byte for it
    // would make a node under "a" holding a value with an empty name, and "a" itself would have no
    // value.
    root->SetLong("a/\x95\x5C", 3);
    EXPECT_EQ(root->FindNode("a")->GetDataCount(), 1u);
    EXPECT_EQ(root->GetLong("a/\x95\x5C"), 3);
}

// A path that ends in the middle of a double-byte character is refused as a whole. Lookup and
// creation give null, while removal reports S_OK and removes nothing.
TEST_F(CDBNodeTest, PathEndingInALoneLeadByteLeadsNowhere) {
    IKCDBNode* a = root->GetOrCreateNode("a");
    EXPECT_EQ(root->FindNode("a\x81"), nullptr);
    EXPECT_EQ(root->GetOrCreateNode("a\x81"), nullptr);
    EXPECT_EQ(root->GetOrCreateNode("a/b\x81"), nullptr);
    EXPECT_EQ(root->RemoveNode("a/\x81"), S_OK);
    EXPECT_EQ(root->RemoveNode("a\x81"), S_OK);
    // "a" surviving shows that "a\x81" was not cut down to "a" for the removal.
    EXPECT_EQ(root->FindNode("a"), a);
    // The refused creation of "a/b\x81" left nothing under "a", neither a "b" nor the broken name.
    EXPECT_EQ(a->GetNodeCount(), 0u);
    EXPECT_EQ(root->GetNodeCount(), 1u);
}

TEST_F(CDBNodeTest, ValuePathsSplitIntoNodePartAndLastName) {
    IKCDBNode* ab = root->GetOrCreateNode("a/b");
    // For a value, the text after the last separator is the name, even when empty: "a/b/" means
    // the value "" in node a/b. As a node path the same text means a/b itself.
    root->GetOrCreateLong("a/b/")->Set(9);
    ASSERT_NE(root->GetData("a/b/"), nullptr);
    EXPECT_STREQ(root->GetData("a/b/")->GetName(), "");
    EXPECT_EQ(ab->GetDataCount(), 1u);

    // The node part of "/top" is the root, so the value lands there although the call is made on
    // a/b.
    ab->SetLong("/top", 1);
    EXPECT_NE(root->GetData("top"), nullptr);
    EXPECT_EQ(root->GetData("a/missing/x"), nullptr);
    EXPECT_EQ(root->FindNode("a/missing"), nullptr);  // GetData makes nothing
    EXPECT_EQ(root->GetData("a/b/nothing"), nullptr);
}

TEST_F(CDBNodeTest, ChildrenAndValuesAreSeparateNameSpaces) {
    root->GetOrCreateNode("same");
    root->SetLong("same", 4);
    EXPECT_EQ(root->GetNodeCount(), 1u);
    EXPECT_EQ(root->GetDataCount(), 1u);
    EXPECT_EQ(root->GetLong("same"), 4);
}

TEST_F(CDBNodeTest, NamesAreCaseSensitive) {
    root->SetLong("Key", 1);
    root->SetLong("key", 2);
    EXPECT_EQ(root->GetDataCount(), 2u);
    EXPECT_EQ(root->GetLong("Key"), 1);
}

TEST_F(CDBNodeTest, CreateChildTwiceWithOneName) {
    IKCDBNode* first = root->CreateChild("n");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetParent(), root.Get());
    // A name already taken gives null here, where GetOrCreateNode would return the existing node.
    EXPECT_EQ(root->CreateChild("n"), nullptr);
    EXPECT_EQ(root->FindChild("n"), first);
    EXPECT_EQ(root->GetNodeCount(), 1u);
    // An empty name is a name like any other.
    EXPECT_NE(root->CreateChild(""), nullptr);
    EXPECT_EQ(root->GetNodeCount(), 2u);
}

TEST_F(CDBNodeTest, RemoveNodeResults) {
    root->GetOrCreateNode("x/y");
    const std::string before = DumpText(*root);
    // The node part "a" does not exist, and that is a failure. RemoveChild and RemoveData report
    // S_OK for an absent name.
    EXPECT_EQ(root->RemoveNode("a/b"), E_FAIL);
    // These three paths all lead to the root: "" is the node asked, "/" is the root, and "x//"
    // goes to "x" and then back through the empty name. Removing the root reports S_OK and changes
    // nothing.
    EXPECT_EQ(root->RemoveNode(""), S_OK);
    EXPECT_EQ(root->RemoveNode("/"), S_OK);
    EXPECT_EQ(root->RemoveNode("x//"), S_OK);
    EXPECT_EQ(DumpText(*root), before);

    EXPECT_EQ(root->RemoveNode("x/y"), S_OK);
    EXPECT_EQ(root->FindNode("x/y"), nullptr);
    EXPECT_NE(root->FindNode("x"), nullptr);
}

TEST_F(CDBNodeTest, RemovingTheNodeItWasCalledOnIsSafe) {
    IKCDBNode* inner = root->GetOrCreateNode("a/b/c");
    // Nothing but the tree holds the inner node, so this call drops the very object it runs on,
    // along with its ancestors "b" and "a". The pointer must not be used afterwards.
    EXPECT_EQ(inner->RemoveNode("/a"), S_OK);
    EXPECT_EQ(root->GetNodeCount(), 0u);
}

TEST_F(CDBNodeTest, RemovedChildKeptByACallerBecomesARoot) {
    ref_ptr<IKCDBNode> kept;
    kept.ResetCom(root->GetOrCreateNode("n"));
    kept->SetLong("m/v", 2);
    EXPECT_EQ(root->RemoveChild("n"), S_OK);
    EXPECT_EQ(root->GetNodeCount(), 0u);
    // Once removed, the node is its own root, so "/" now stops at it. Its subtree goes with it and
    // stays readable.
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(kept->GetRoot(), kept.Get());
    EXPECT_EQ(kept->FindNode("/"), kept.Get());
    EXPECT_EQ(kept->GetLong("m/v"), 2);
    EXPECT_EQ(root->RemoveChild("n"), S_OK);  // absent: nothing happens
}

TEST_F(CDBNodeTest, ChildOutlivingItsParentLosesTheLink) {
    ref_ptr<IKCDBNode> kept;
    {
        auto parent = NewTree();
        // Just "b" is held. When the block ends, the root and "a" go, and the parent link of "b"
        // must be cleared rather than left pointing at a freed node.
        kept.ResetCom(parent->GetOrCreateNode("a/b"));
    }
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(kept->GetRoot(), kept.Get());
    EXPECT_EQ(kept->FindNode("/"), kept.Get());
}

TEST_F(CDBNodeTest, DirectlyGivenNamesWithSeparatorsAreRefused) {
    root->CreateChild("x");
    root->SetLong("v", 1);
    const std::string before = DumpText(*root);

    // These calls take a single name, not a path, so either kind of separator in it is refused,
    // with one message box per call. GetOrCreateNode would read "x/y" as two steps.
    EXPECT_EQ(root->CreateChild("x/y"), nullptr);
    EXPECT_EQ(root->FindChild("x\\"), nullptr);
    EXPECT_EQ(root->RemoveChild("/x"), E_FAIL);
    EXPECT_EQ(root->GetData("v")->SetName("v/w"), E_FAIL);

    EXPECT_EQ(DumpText(*root), before);
    EXPECT_STREQ(root->GetData("v")->GetName(), "v");
    const auto boxes = platform::RecordedMessageBoxes();
    // An assertion that stops the test, because the lines below index up to boxes[3].
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, "キー名として異常です x/y");
    EXPECT_EQ(boxes[0].caption, "エラー");
    EXPECT_EQ(boxes[1].text, "キー名として異常です x\\");
    EXPECT_EQ(boxes[2].text, "キー名として異常です /x");
    EXPECT_EQ(boxes[3].text, "キー名として異常です v/w");
}

TEST_F(CDBNodeTest, NameWithFormatCharactersIsShownAsItIs) {
    // The slash causes the refusal; the rest checks that the name is treated as data. Used as a
    // format string, "%s" and "%n" would ask for arguments that were not passed.
    EXPECT_EQ(root->CreateChild("%s%n/"), nullptr);
    const auto boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "キー名として異常です %s%n/");
}

TEST_F(CDBNodeTest, DoubleByteSeparatorLookalikeIsAValidName) {
    // The check for separators must also step over whole characters, or the 0x5C byte would refuse
    // this name and show a box.
    EXPECT_NE(root->CreateChild("\x95\x5C"), nullptr);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(CDBNodeTest, CopyMakesTheTargetExactlyTheSource) {
    auto source = NewTree();
    source->SetLong("n", 1);
    source->SetString("s", "text");
    source->AppendString("list", "a");
    source->SetLong("c1/deep/v", 7);
    source->GetOrCreateNode("c2");

    IKCDBNode* target = root->GetOrCreateNode("target");
    target->SetLong("old", 3);
    target->GetOrCreateNode("oldchild/x");

    EXPECT_EQ(target->Copy(source.Get()), S_OK);
    EXPECT_STREQ(target->GetName(), "target");
    EXPECT_EQ(target->GetParent(), root.Get());
    // The values are "n", "s" and "list", and the children "c1" and "c2". Merging instead of
    // replacing would keep "old" and "oldchild" and give 4 and 3.
    EXPECT_EQ(target->GetDataCount(), 3u);
    EXPECT_EQ(target->GetNodeCount(), 2u);
    EXPECT_EQ(ContentText(*target), ContentText(*source));
    // Copied nodes must belong to the target's tree: their root is this one, not the root of the
    // source.
    EXPECT_EQ(target->FindNode("c1/deep")->GetRoot(), root.Get());
    EXPECT_EQ(target->Copy(nullptr), E_FAIL);
}

TEST_F(CDBNodeTest, CopyOfItselfAndOfItsOwnChild) {
    root->SetLong("a/b/v", 5);
    root->SetLong("top", 1);
    const std::string before = ContentText(*root);
    // Emptying the target before reading the source would lose everything here, since both are the
    // same node.
    EXPECT_EQ(root->Copy(root.Get()), S_OK);
    EXPECT_EQ(ContentText(*root), before);

    IKCDBNode* a = root->FindNode("a");
    // The source is owned by the target and is dropped by the copy, so its content must be taken
    // before it goes. What was a/b/v is then b/v, and the pointer to "a" must not be used again.
    EXPECT_EQ(root->Copy(a), S_OK);
    EXPECT_EQ(root->GetLong("b/v"), 5);
    EXPECT_EQ(root->GetDataCount(), 0u);  // "top" is gone with the rest
    EXPECT_EQ(root->GetNodeCount(), 1u);
}

TEST_F(CDBNodeTest, AppendGrowsByOne) {
    // Appending to a missing path makes the node "p" and the array before adding the element.
    root->AppendLong("p/list", 7);
    IKCDBDataLongArray* list = root->GetOrCreateLongArray("p/list");
    EXPECT_EQ(list->GetCount(), 1);
    root->AppendLong("p/list", 7);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->Get(1), 7);

    root->AppendString("names", "a");
    root->AppendString("names", "b");
    EXPECT_STREQ(root->GetStringAt("names", 1), "b");
    // The text is read as a decimal number: the leading space is skipped and reading stops at "x",
    // leaving 12.
    root->AppendLongText("t", " 12x");
    EXPECT_EQ(root->GetLongAt("t", 0), 12);
}

TEST_F(CDBNodeTest, IndexedAccess) {
    // The value comes before the index. Writing 5 at index 2 of a missing array grows it to three
    // elements, 0, 0 and 5. String arrays fill the gap with empty strings.
    EXPECT_EQ(root->SetLongAt("a", 5, 2), S_OK);
    EXPECT_EQ(root->GetOrCreateLongArray("a")->GetCount(), 3);
    EXPECT_EQ(root->GetLongAt("a", 2), 5);
    EXPECT_EQ(root->GetLongAt("a", 0), 0);
    root->SetLongAtText("a", "-3", 0);
    EXPECT_EQ(root->GetLongAt("a", 0), -3);
    root->SetStringAt("s", "x", 1);
    EXPECT_STREQ(root->GetStringAt("s", 0), "");
    EXPECT_STREQ(root->GetStringAt("s", 1), "x");
}

struct DecimalCase {
    const char* text;
    std::int32_t value;
};

class CDBDecimalTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(CDBDecimalTest, SetLongTextReadsDecimal) {
    auto node = NewTree();
    // The number must be stored as a long. Had the text been kept as a string, GetLong would
    // replace it with 0 and the cases with other results would fail.
    node->SetLongText("v", GetParam().text);
    EXPECT_EQ(node->GetLong("v"), GetParam().value);
}

// Numbers out of range stop at INT_MAX or INT_MIN instead of wrapping. Leading white space and one
// sign are accepted, reading ends at the first character that is no digit, and a text without
// leading digits gives 0.
INSTANTIATE_TEST_SUITE_P(Texts, CDBDecimalTest,
                         ::testing::Values(DecimalCase{"99999999999", INT_MAX}, DecimalCase{"12ab", 12},
                                           DecimalCase{"", 0}, DecimalCase{"  -5", -5},
                                           DecimalCase{"-99999999999", INT_MIN}, DecimalCase{"+8", 8},
                                           DecimalCase{"-2147483648", INT_MIN}, DecimalCase{"\t\n 42", 42},
                                           DecimalCase{"x1", 0}, DecimalCase{"-", 0}),
                         [](const ::testing::TestParamInfo<DecimalCase>& info) {
                             // GoogleTest wants unique test names of letters, digits and
                             // underscores, so the index is used; the texts hold spaces and signs,
                             // and one is empty.
                             return "text" + std::to_string(info.index);
                         });

TEST_F(CDBNodeTest, StringObjectsAreReadUpToTheirFirstZeroByte) {
    // The explicit length 3 puts the zero byte and what follows into the string objects. The path
    // is then read as "a" and the value as "x".
    root->SetString(std::string("a\0b", 3), std::string("x\0y", 3));
    EXPECT_STREQ(root->GetString("a"), "x");
    EXPECT_EQ(root->GetDataCount(), 1u);
}

TEST_F(CDBNodeTest, RemoveData) {
    root->SetLong("a/x", 1);
    root->SetLong("y", 2);
    EXPECT_EQ(root->RemoveData("a/x"), S_OK);
    EXPECT_EQ(root->FindNode("a")->GetDataCount(), 0u);
    EXPECT_EQ(root->RemoveData("y"), S_OK);
    EXPECT_EQ(root->GetDataCount(), 0u);
    // A missing node part counts as nothing to remove, unlike in RemoveNode, and no node is made
    // on the way.
    EXPECT_EQ(root->RemoveData("missing/z"), S_OK);
    EXPECT_EQ(root->RemoveData("z"), S_OK);
    EXPECT_EQ(root->FindNode("missing"), nullptr);
}

TEST_F(CDBNodeTest, IterationFollowsInsertionOrder) {
    // The names are out of alphabetical order, so a walk over a sorted container would give a, b,
    // c and fail.
    for (const char* name : {"b", "a", "c"}) {
        root->GetOrCreateNode(name);
        root->SetLong(name, 0);
    }
    // Replacing a value keeps its place.
    root->SetString("a", "now a text");
    const std::vector<std::string> expected{"b", "a", "c"};
    EXPECT_EQ(ChildNames(root.Get()), expected);
    EXPECT_EQ(ValueNames(root.Get()), expected);

    std::vector<std::string> seen;
    CDBNodeCursor* cursor = root->BeginNodes();
    root->CreateChild("late");  // after the cursor began: not visited
    while (IKCDBNode* child = root->NextNode(cursor)) seen.push_back(child->GetName());
    // Asking again after the end keeps giving null, and the cursor still has to be handed to
    // EndNodes.
    EXPECT_EQ(root->NextNode(cursor), nullptr);
    EXPECT_EQ(root->EndNodes(cursor), S_OK);
    EXPECT_EQ(seen, expected);

    seen.clear();
    CDBDataCursor* values = root->BeginData();
    while (IKCDBData* value = root->NextData(values)) seen.push_back(value->GetName());
    EXPECT_EQ(root->EndData(values), S_OK);
    EXPECT_EQ(seen, expected);
}

TEST_F(CDBNodeTest, RemovingDuringAWalkIsSafe) {
    for (const char* name : {"a", "b", "c"}) {
        root->GetOrCreateNode(name)->SetLong("v", 1);
        root->SetLong(name, 1);
    }
    std::vector<std::string> seen;
    // The first callback already removes all three children, two of them not yet visited. The walk
    // must hold its own references to visit "b" and "c" all the same; the later removals find
    // nothing.
    root->ForEachNode([&](IKCDBNode* child) {
        seen.push_back(child->GetName());
        root->RemoveChild("a");
        root->RemoveChild("b");
        root->RemoveChild("c");
        EXPECT_EQ(child->GetLong("v"), 1);  // still alive: the walk holds it
    });
    // The inner parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(root->GetNodeCount(), 0u);

    int visited = 0;
    root->ForEachData([&](IKCDBData*) {
        ++visited;
        root->RemoveData("a");
        root->RemoveData("b");
        root->RemoveData("c");
    });
    EXPECT_EQ(visited, 3);

    root->CreateChild("x");
    CDBNodeCursor* cursor = root->BeginNodes();
    // The child goes before the first NextNode, so the cursor must have taken hold of it in
    // BeginNodes. The tree no longer keeps it, which is why its name is read before EndNodes.
    root->RemoveChild("x");
    IKCDBNode* x = root->NextNode(cursor);
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->GetName(), "x");
    root->EndNodes(cursor);
}

TEST_F(CDBNodeTest, WhileFormsStopAtFalse) {
    for (const char* name : {"a", "b", "c"}) {
        root->CreateChild(name);
        root->SetLong(name, 0);
    }
    int calls = 0;
    // The call that returns false still counts: the first gives 1 < 2 and goes on, the second
    // gives 2 < 2 and stops before "c".
    root->ForEachNodeWhile([&](IKCDBNode*) { return ++calls < 2; });
    EXPECT_EQ(calls, 2);
    calls = 0;
    root->ForEachDataWhile([&](IKCDBData*) { return ++calls < 1; });
    EXPECT_EQ(calls, 1);
    // Calling an empty std::function throws, and the exception must pass through the walk to the
    // caller.
    EXPECT_THROW(root->ForEachNode(std::function<void(IKCDBNode*)>()), std::bad_function_call);
}

TEST_F(CDBNodeTest, VeryDeepTreesGoWithoutExhaustingTheStack) {
    // One stack frame per level would make 50000 nested calls. Finding the root, saving, loading
    // and freeing must therefore not recurse by depth.
    constexpr int kDepth = 50000;
    auto tree = NewTree();
    IKCDBNode* node = tree.Get();
    for (int i = 0; i < kDepth; ++i) node = node->CreateChild("d");
    node->SetLong("leaf", 1);
    EXPECT_EQ(node->GetRoot(), tree.Get());

    const std::vector<std::uint8_t> image = SaveImage(*tree);
    auto copy = NewTree();
    EXPECT_EQ(LoadImage(*copy, image), image.size());
    // The loaded copy must save to the same bytes, which compares both trees without a recursive
    // walk in the test.
    EXPECT_EQ(SaveImage(*copy), image);
    // Freeing is part of the test: a node that released its child from its own destructor would
    // nest as deep as the tree.
    tree.Reset();
    copy.Reset();
}

}  // namespace

namespace {

// What the reads of one tree give, in a form a change can be compared by.
struct TreeReads {
    IKCDBData* value;          // GetData("a/b/v")
    std::int32_t number;       // GetLong of it, when it is a number
    IKCDBNode* node;           // FindNode("a/b")
    IKCDBData* fromRoot;       // the value read from a/b by "/a/b/v"
    std::uint32_t valueType;   // 0 when there is no value
};

// The node b is passed in rather than looked up, because it may have left the tree by the second
// round. Its "/a/b/v" then starts from whatever root b has at that time.
TreeReads ReadTree(KLibCDBNode& root, IKCDBNode* b) {
    TreeReads reads{};
    reads.value = root.GetData("a/b/v");
    reads.valueType = reads.value ? reads.value->GetType() : 0;
    // The type is checked before the cast, and -1 marks "no number", a value that no case stores.
    // Calling GetLong on the path would create or replace the value and so alter the tree under
    // observation.
    reads.number = reads.valueType == CDB_TYPE_LONG ? static_cast<IKCDBDataLong*>(reads.value)->Get() : -1;
    reads.node = root.FindNode("a/b");
    reads.fromRoot = b->GetData("/a/b/v");
    return reads;
}

// Reads repeated on an unchanged tree may be answered from memory: each
// change of the tree between two rounds of the same reads must show in the
// second round as in a walk made afresh.
TEST_F(CDBNodeTest, RepeatedReadsFollowEveryChangeOfTheTree) {
    struct Case {
        const char* name;
        // The second parameter lets a change keep a detached node alive until the reads that
        // follow it are done.
        void (*change)(KLibCDBNode& root, ref_ptr<IKCDBNode>& held);
        bool valueKept;  // the same value object
        std::uint32_t valueType;
        std::int32_t number;
        bool nodeKept;  // a/b is the same node
        bool fromRootFound;
    };
    const Case cases[] = {
        {"value set in place", [](KLibCDBNode& r, ref_ptr<IKCDBNode>&) { r.SetLong("a/b/v", 9); }, true,
         CDB_TYPE_LONG, 9, true, true},
        {"value removed", [](KLibCDBNode& r, ref_ptr<IKCDBNode>&) { r.RemoveData("a/b/v"); }, false, 0, -1, true,
         false},
        {"value removed and made again",
         [](KLibCDBNode& r, ref_ptr<IKCDBNode>&) {
             // The path is the same but the object is new. A remembered pointer would still lead
             // to the old value, 7.
             r.RemoveData("a/b/v");
             r.SetLong("a/b/v", 4);
         },
         false, CDB_TYPE_LONG, 4, true, true},
        {"value replaced by another kind",
         [](KLibCDBNode& r, ref_ptr<IKCDBNode>&) { r.GetOrCreateString("a/b/v"); }, false, CDB_TYPE_STRING, -1,
         true, true},
        {"node removed by path", [](KLibCDBNode& r, ref_ptr<IKCDBNode>&) { r.RemoveNode("a/b"); }, false, 0, -1,
         false, false},
        {"node removed by name",
         [](KLibCDBNode& r, ref_ptr<IKCDBNode>&) { r.FindNode("a")->RemoveChild("b"); }, false, 0, -1, false,
         false},
        {"the reading node's root taken away",
         [](KLibCDBNode& r, ref_ptr<IKCDBNode>& held) {
             // Held before the removal, "a" lives on as a root with b and the value below it. From
             // b, "/a/b/v" now starts at "a", which has no child "a", so nothing is found although
             // the value still exists.
             held.ResetCom(r.FindNode("a"));
             r.RemoveNode("a");
         },
         false, 0, -1, false, false},
        {"tree copied over",
         [](KLibCDBNode& r, ref_ptr<IKCDBNode>&) {
             // The source ends with this lambda, so the tree must own what it copied. Its a/b is a
             // new node, and the old b is cut off.
             auto source = NewTree();
             source->SetLong("a/b/v", 3);
             r.Copy(source.Get());
         },
         false, CDB_TYPE_LONG, 3, false, false},
        {"tree loaded over",
         [](KLibCDBNode& r, ref_ptr<IKCDBNode>&) {
             auto source = NewTree();
             source->SetLong("a/b/v", 2);
             IKBuffer* image = nullptr;
             source->SaveToBuffer(&image);
             r.LoadFromBuffer(image);
             // SaveToBuffer hands over a reference through the pointer, which is given back here
             // once loading is done.
             if (image) image->Release();
         },
         false, CDB_TYPE_LONG, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tree = NewTree();
        tree->SetLong("a/b/v", 7);
        ref_ptr<IKCDBNode> b;
        // Holding b keeps it usable after a case removes it, and keeps its address from being
        // reused, so comparing addresses below really tells whether the node was kept.
        b.ResetCom(tree->FindNode("a/b"));
        const TreeReads before = ReadTree(*tree, b.Get());
        // This second round on the unchanged tree must give the same object. It also gives
        // remembered answers a chance to be in use before the change.
        ASSERT_EQ(ReadTree(*tree, b.Get()).value, before.value);
        ASSERT_EQ(before.fromRoot, before.value);
        // Held, so a value or node let go by the tree cannot come back at
        // the same address and pass for the old one.
        ref_ptr<IKCDBData> oldValue;
        oldValue.ResetCom(before.value);
        ref_ptr<IKCDBNode> held;
        c.change(*tree, held);
        const TreeReads after = ReadTree(*tree, b.Get());
        EXPECT_EQ(after.value == before.value, c.valueKept);
        EXPECT_EQ(after.valueType, c.valueType);
        EXPECT_EQ(after.number, c.number);
        EXPECT_EQ(after.node == b.Get(), c.nodeKept);
        // A node not kept is gone with its value, or new with the new tree's.
        if (!c.nodeKept) {
            EXPECT_EQ(after.node != nullptr, c.valueType != 0);
        }
        EXPECT_EQ(after.fromRoot != nullptr, c.fromRootFound);
        if (c.fromRootFound) {
            EXPECT_EQ(after.fromRoot, after.value);
        }
        // GetOrCreate after the change gives the value a walk finds, or a
        // new zero where there is none of its kind.
        IKCDBDataLong* number = tree->GetOrCreateLong("a/b/v");
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->Get(), c.valueType == CDB_TYPE_LONG ? c.number : 0);
        // The calls above make missing nodes or replace a string by 0, so they come after the
        // comparisons. A lookup must see the result at once, even where the same path last gave
        // null.
        EXPECT_EQ(static_cast<IKCDBData*>(number), tree->GetData("a/b/v"));
        EXPECT_EQ(tree->GetOrCreateNode("a/b"), tree->FindNode("a/b"));
    }
}

TEST_F(CDBNodeTest, OnePathReadFromManyNodesGivesEachNodesOwnValue) {
    // More nodes and paths than any memory of recent reads holds, read in
    // rounds: every read still gives its own node's value.
    std::vector<ref_ptr<KLibCDBNode>> trees;
    for (int i = 0; i < 300; ++i) {
        trees.push_back(NewTree());
        trees.back()->SetLong("same/path", i);
        // The seven names repeat across the trees while the numbers differ: tree 9 has own/path2
        // with 1009, and tree 2 has the same path with 1002.
        trees.back()->SetLong("own/path" + std::to_string(i % 7), 1000 + i);
    }
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 300; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(trees[i]->GetLong("same/path"), i);
            EXPECT_EQ(trees[i]->GetLong("own/path" + std::to_string(i % 7)), 1000 + i);
            // Tree 9 is asked for own/path3, which tree 10 has and it does not. An answer
            // remembered by path alone would show here. GetData is used because GetLong would
            // create the value and spoil the next round.
            EXPECT_EQ(trees[i]->GetData(("own/path" + std::to_string((i + 1) % 7)).c_str()), nullptr);
        }
    }
}

}  // namespace

// The data block and the XML reader: block ownership and copies; documents
// with a declaration, attributes, empty elements, text and children;
// Shift-JIS kept whole; the reader's character operations at the end of the
// stream; malformed documents and deep nesting fail without harm.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/data_block.h"
#include "data/mem_stream.h"
#include "data/xml_reader.h"

namespace xml_reader_test {

// KLibData

void Fill(KLibData& data, const char* bytes, std::uint32_t length, std::uint32_t extra) {
    // strlen leaves the terminator out, so the block's size is exactly the text's: "abcdef" gives
    // 6 bytes.
    const auto n = static_cast<std::uint32_t>(std::strlen(bytes));
    std::memcpy(data.Alloc(n), bytes, n);
    // Length is a number of its own, unrelated to the block's size: one test stores 3 bytes with a
    // length of 7, so a mix-up of the two shows.
    data.SetLength(length);
    data.SetExtra(extra);
}

// Takes GetSize() bytes rather than GetLength(), so that "xyz" filled with a length of 7 still
// comes back as 3 characters.
std::string Bytes(const KLibData& data) {
    return std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize());
}

TEST(KLibData, ResizeToASmallerSizeKeepsTheFirstBytesInANewBlock) {
    KLibData data;
    Fill(data, "abcdef", 6, 0);
    const std::uint8_t* before = data.GetData();
    data.Resize(3);
    EXPECT_EQ(Bytes(data), "abc");
    // The old pointer serves as an address to compare and must not be read, since its block may be
    // gone after Resize.
    EXPECT_NE(data.GetData(), before);
    data.Resize(5);
    EXPECT_EQ(data.GetSize(), 5u);
    // Growing from 3 to 5 promises nothing about the two added bytes, so the comparison stops at
    // the third.
    EXPECT_EQ(Bytes(data).substr(0, 3), "abc");
}

TEST(KLibData, ResizeWithoutABlockAllocates) {
    KLibData data;
    ASSERT_NE(data.Resize(4), nullptr);
    EXPECT_EQ(data.GetSize(), 4u);
}

TEST(KLibData, CopyTakesItsOwnBlockOrNoneAndAlwaysLengthAndExtra) {
    KLibData source;
    Fill(source, "xyz", 7, 9);
    KLibData copy;
    // The target starts with a block and with other numbers, so a field that Copy left out would
    // still show its 1.
    Fill(copy, "old", 1, 1);
    copy.Copy(source);
    EXPECT_EQ(Bytes(copy), "xyz");
    EXPECT_NE(copy.GetData(), source.GetData());
    EXPECT_EQ(copy.GetLength(), 7u);
    EXPECT_EQ(copy.GetExtra(), 9u);

    // A source without a block but with numbers: Copy has to drop the target's "xyz" and still
    // take over 3 and 4.
    KLibData empty;
    empty.SetLength(3);
    empty.SetExtra(4);
    copy.Copy(empty);
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(copy.GetSize(), 0u);
    EXPECT_EQ(copy.GetLength(), 3u);
    EXPECT_EQ(copy.GetExtra(), 4u);
}

TEST(KLibData, CopyFromItselfChangesNothingAndClearZeroesEveryField) {
    KLibData data;
    Fill(data, "keep", 2, 3);
    // A Copy that freed the target's block before reading the source would destroy "keep" here, as
    // both are the same object.
    data.Copy(data);
    EXPECT_EQ(Bytes(data), "keep");
    EXPECT_EQ(data.GetLength(), 2u);

    // Nothing was allocated here, so a Clear that returned early for lack of a block would leave 5
    // and 6 standing.
    KLibData bare;
    bare.SetLength(5);
    bare.SetExtra(6);
    bare.Clear();
    EXPECT_EQ(bare.GetData(), nullptr);
    EXPECT_EQ(bare.GetLength(), 0u);
    EXPECT_EQ(bare.GetExtra(), 0u);
    data.Clear();
    EXPECT_EQ(data.GetData(), nullptr);
    EXPECT_EQ(data.GetSize(), 0u);
}

TEST(KLibData, DerivedObjectDeletedThroughTheBaseFreesItsBlock) {
    // The string member gives the derived part a destructor of its own. Deleting through the base
    // pointer is defined only while KLibData's destructor is virtual.
    struct Derived : KLibData {
        std::string more = "derived";
    };
    KLibData* data = new Derived;
    data->Alloc(100);
    delete data;  // the sanitizer sees any leak
}

// The reader's character operations.

class XmlText {
public:
    // The stream is built over the member's bytes, not the argument's, so a temporary string can
    // be passed: the bytes live as long as this object.
    explicit XmlText(const std::string& text) : m_text(text) {
        m_stream.ResetCom(new KLibMemStream(m_text.data(), static_cast<std::uint32_t>(m_text.size())));
    }
    IKStream* Stream() const { return m_stream.Get(); }

private:
    // Must stay declared before the stream: members are built in this order and destroyed in
    // reverse, so the bytes exist before the stream and outlast this object's reference to it.
    std::string m_text;
    ref_ptr<IKStream> m_stream;
};

TEST(XML_Reader, AtTheEndPeekGives0xFFAndSkippingGivesMinusOne) {
    XmlText text(" \t\r\n");
    XML_Reader reader(text.Stream());
    // All four characters are blanks, so the skip runs into the end of the stream, and the calls
    // below all start from there.
    EXPECT_EQ(reader.SkipBlanks(), -1);
    EXPECT_EQ(reader.PeekByte(), 0xFF);
    std::string out;
    EXPECT_EQ(reader.ReadChar(out), 0);
    EXPECT_EQ(reader.ReadUntil(out, ">"), -1);
}

TEST(XML_Reader, ReadsWholeShiftJisCharactersAndStopsWhereAsked) {
    // "表" is 0x95 0x5C: its trail byte is a backslash, which is no stopper here.
    XmlText text("表x\\ y");
    XML_Reader reader(text.Stream());
    std::string out;
    // The result is the number of bytes taken: 2 for a double-byte character, 0 at the end of the
    // stream.
    EXPECT_EQ(reader.ReadChar(out), 2);
    EXPECT_EQ(out, "表");
    out.clear();
    // The stopper is neither appended nor consumed: after "x" the backslash is still the next
    // byte.
    EXPECT_EQ(reader.ReadUntil(out, "\\"), 0);
    EXPECT_EQ(out, "x");
    EXPECT_EQ(reader.PeekByte(), '\\');
}

TEST(XML_Reader, PeekTagLooksWithoutConsuming) {
    XmlText text("  <a b=\"1\">text<");
    XML_Reader reader(text.Stream());
    std::string tag;
    EXPECT_EQ(reader.PeekTag(tag), 0);
    EXPECT_EQ(tag, "<a b=\"1\">");
    EXPECT_EQ(reader.PeekTag(tag), 0);
    EXPECT_EQ(tag, "<a b=\"1\">") << "nothing was consumed";
    // Steps on one character at a time up to the 't' of "text". This works because the blanks and
    // the tag before it contain no 't'.
    std::string skipped;
    while (reader.PeekByte() != 't') reader.ReadChar(skipped);
    // Away from a tag, PeekTag gives the run of text up to the next '<', without that character.
    EXPECT_EQ(reader.PeekTag(tag), 0);
    EXPECT_EQ(tag, "text");
}

// Documents.

TEST(XML_Element, ReadsADocumentWithDeclarationAttributesTextAndChildren) {
    XmlText text("<?xml version=\"1.0\"?>\n<a x=\"1\" y=\"v\">text<b/><c k=\"2\">t</c></a>");
    XML_Element root;
    ASSERT_TRUE(root.ReadDocument(text.Stream()));
    EXPECT_EQ(root.GetName(), "a");
    ASSERT_EQ(root.GetParams().size(), 2u);
    EXPECT_EQ(root.GetParams()[0]->GetName(), "x");
    EXPECT_EQ(root.GetParams()[0]->GetValue(), "1");
    EXPECT_EQ(root.FindParam("y")->GetValue(), "v");
    EXPECT_EQ(root.FindParam("z"), nullptr);
    // An element's text is its own: the "t" inside <c> is not added to the root's.
    EXPECT_EQ(root.GetText(), "text");
    ASSERT_EQ(root.GetChildren().size(), 2u);
    const XML_Element* b = root.GetChildren()[0].Get();
    EXPECT_EQ(b->GetName(), "b");
    EXPECT_TRUE(b->IsEmptyElement());
    EXPECT_TRUE(b->GetParams().empty());
    const XML_Element* c = root.FindChild("c");
    ASSERT_NE(c, nullptr);
    // The flag tells <b/> from an element written with a start and an end tag, as <c> is.
    EXPECT_FALSE(c->IsEmptyElement());
    EXPECT_EQ(c->FindParam("k")->GetValue(), "2");
    EXPECT_EQ(c->GetText(), "t");
}

TEST(XML_Element, BlanksAroundMarkupAndTextAreSkipped) {
    XmlText text("\n  <list  n = \"2\" >\n  <item id='a' />\n  <item id=\"b\">  two words  </item >\n</list>\n");
    XML_Element root;
    ASSERT_TRUE(root.ReadDocument(text.Stream()));
    EXPECT_EQ(root.FindParam("n")->GetValue(), "2");
    ASSERT_EQ(root.GetChildren().size(), 2u);
    EXPECT_EQ(root.GetChildren()[0]->FindParam("id")->GetValue(), "a");
    // Blanks at both ends of the text go, the one between the words stays.
    EXPECT_EQ(root.GetChildren()[1]->GetText(), "two words");
    // The line breaks and indents between the items do not count as text of the list.
    EXPECT_EQ(root.GetText(), "");
}

TEST(XML_Element, ShiftJisTextNamesAndValuesStayWhole) {
    // "表" and "ソ" both end in 0x5C; "予" ends in 0x5C too (0x97 0x5C).
    XmlText text("<名前 値=\"表ソ\">予定表</名前>");
    XML_Element root;
    ASSERT_TRUE(root.ReadDocument(text.Stream()));
    EXPECT_EQ(root.GetName(), "名前");
    // The value's last byte is 0x5C, directly before the closing quote. Taken for an escape, it
    // would keep the quote from ending the value.
    EXPECT_EQ(root.FindParam("値")->GetValue(), "表ソ");
    EXPECT_EQ(root.GetText(), "予定表");
}

TEST(XML_Element, UserDefinedCharactersStayWhole) {
    // Lead byte 0xF0 with the trail byte '>' would end a tag if split.
    const std::string odd = std::string("\xF0", 1) + ">";
    XmlText text("<a v=\"" + odd + "\">" + odd + "</a>");
    XML_Element root;
    ASSERT_TRUE(root.ReadDocument(text.Stream()));
    // '>' is 0x3E, below the range of Shift-JIS trail bytes, yet it has to stay with its lead
    // byte: the reader pairs by the lead byte alone.
    EXPECT_EQ(root.FindParam("v")->GetValue(), odd);
    EXPECT_EQ(root.GetText(), odd);
}

TEST(XML_Element, MalformedDocumentsFailAndLeaveTheElementEmpty) {
    // Each entry breaks off or goes wrong at another point: no markup, a missing or wrong end tag,
    // an unquoted or unclosed value, an unfinished declaration. The last one ends on a lead byte
    // without its trail byte.
    const char* const documents[] = {
        "",
        "   ",
        "text only",
        "<a>",
        "<a>text",
        "<a><b></b>",
        "<a></b>",
        "<a x=\"1>",
        "<a x=1>",
        "<a x>",
        "<a x=\"1\"",
        "<a",
        "<a/",
        "<a/x>",
        "<?xml version=\"1.0\"",
        "<a><b/></a",
        "<a></a",
        "< a></a>",
        "<a>\x81",
    };
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        XmlText text(document);
        XML_Element root;
        EXPECT_FALSE(root.ReadDocument(text.Stream()));
        // In "<a><b></b>" the name and a child are read before the failure shows, so a failed read
        // has to take back what it had stored.
        EXPECT_TRUE(root.GetName().empty());
        EXPECT_TRUE(root.GetChildren().empty());
        EXPECT_TRUE(root.GetParams().empty());
    }
}

TEST(XML_Element, NestingUpToTheCapReadsAndDeeperFails) {
    // The two depths around the cap pin its exact place. With 100000 levels, the failure has to
    // come from the depth count, before recursion could exhaust the stack.
    for (const int depth : {XML_Element::kMaxDepth, XML_Element::kMaxDepth + 1, 100000}) {
        SCOPED_TRACE(depth);
        std::string document;
        // Depth counts the root too: 1 gives <e></e>, 2 gives <e><e></e></e>.
        for (int i = 0; i < depth; ++i) document += "<e>";
        for (int i = 0; i < depth; ++i) document += "</e>";
        XmlText text(document);
        XML_Element root;
        EXPECT_EQ(root.ReadDocument(text.Stream()), depth <= XML_Element::kMaxDepth);
    }
}

TEST(XML_Element, AnElementCanShareTheReaderOfAnother) {
    XmlText text("<first/> <second a=\"b\"/>");
    // Declared before the two elements, so it is destroyed after them; they hold its address.
    XML_Reader reader(text.Stream());
    XML_Element first(&reader);
    XML_Element second(&reader);
    // Both elements read from one position in the stream, so the order of the calls decides who
    // gets which tag. The first has to stop right behind its "/>" for the second to find its own.
    ASSERT_TRUE(first.Read());
    ASSERT_TRUE(second.Read());
    EXPECT_EQ(first.GetName(), "first");
    EXPECT_EQ(second.GetName(), "second");
    EXPECT_EQ(second.GetReader(), &reader);
}

}  // namespace xml_reader_test

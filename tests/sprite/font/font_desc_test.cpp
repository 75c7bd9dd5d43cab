// Font description files: the line reader over raw bytes, the tag texts
// built from it, and the loaders that make the font and store the sets.
#include "sprite/font/font_desc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data/mem_stream.h"
#include "data/stream_mng.h"
#include "image/bg_codec.h"
#include "image/bg_mng.h"
#include "kernel/interface_mng.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "platform/message_boxes/message_box.h"
#include "tests/fixtures/temp_home.h"
#include "tests/sprite/font/font_test_support.h"

namespace {

// The two identifiers differ only in their first field, so a lookup that mixes up the main set and
// the blur set shows as a missing or wrong entry.
constexpr GUID kSet = {0xAAAA0001, 0x1, 0x2, {3, 3, 3, 3, 3, 3, 3, 3}};
constexpr GUID kBlurSet = {0xAAAA0002, 0x1, 0x2, {3, 3, 3, 3, 3, 3, 3, 3}};

// Starts from an empty description, so the result holds nothing but what these bytes gave.
FontDesc Parse(const std::string& bytes) {
    FontDesc description;
    ParseFontDescText(bytes, description);
    return description;
}

TEST(FontDescText, ReadsKeysAndValuesLineByLine) {
    struct Case {
        // Printed when a case fails, because the bytes themselves may hold tabs, line breaks or
        // half characters.
        const char* name;
        std::string bytes;
        FontDesc expected;
    };
    // The values of a line are filed under the key in force when the line ends. In "a: 1, 2: b: 3"
    // the later colons start the key anew, so 1 and 2 vanish and only b keeps its 3. A comma
    // closes a value even when it is empty, but an empty rest after the last comma adds none:
    // ",x,," gives "", "x", "". A line without a colon goes under the empty key, and a repeated
    // key appends to its earlier values.
    const Case cases[] = {
        {"one line", "font: FFFFFFff, FFFFFFff, 24\n", {{"font", {"FFFFFFff", "FFFFFFff", "24"}}}},
        {"blanks and tabs anywhere", " f o n t :\tFFFF FFff ,FFFFFFff,\t2 4 \n",
         {{"font", {"FFFFFFff", "FFFFFFff", "24"}}}},
        {"CR LF, comments, blank lines", "# font: 1,2,3\r\n\r\nedge: 1, 2, 3\r\n#x\r\n",
         {{"edge", {"1", "2", "3"}}}},
        {"no line break at the end", "font: a, b, 20", {{"font", {"a", "b", "20"}}}},
        {"a line without a colon", "a, b\nfont: 1\n", {{"", {"a", "b"}}, {"font", {"1"}}}},
        {"every comma closes a value", "k: ,x,,\n", {{"k", {"", "x", ""}}}},
        {"a key on two lines", "gaiji: a, 1.png\ngaiji: b, 2.png\n", {{"gaiji", {"a", "1.png", "b", "2.png"}}}},
        {"the key since the last colon", "a: 1, 2: b: 3\n", {{"b", {"3"}}}},
        {"a comma before the colon", "a,b:c\n", {{"a,b", {"c"}}}},
        {"a comma before the colon, spaced", " a , b : c , d\nfont: 1\n", {{"a,b", {"c", "d"}}, {"font", {"1"}}}},
        {"a key without values", "shadow:\n", {{"shadow", {}}}},
        // "ソ" (83 5C) keeps its trail byte; a lead byte before a separator
        // takes nothing with it.
        {"double-byte characters", "gaiji: \x83\x5C, \x81\x40x\n", {{"gaiji", {"\x83\x5C", "\x81\x40x"}}}},
        // The key is all the text before its colon, commas included.
        {"a lead byte before a comma", "k: \x81,b\x81:c\n", {{"\x81,b\x81", {"c"}}}},
        // Half-width katakana are single bytes: the comma still separates.
        {"half-width katakana", "gaiji: \xB1,\xDF, p\n", {{"gaiji", {"\xB1", "\xDF", "p"}}}},
        {"a lead byte before the line end", "k: a\x81\nm: b\n", {{"k", {"a\x81"}}, {"m", {"b"}}}},
        {"a lead byte as the last byte", "k: a\x81", {{"k", {"a\x81"}}}},
        {"nothing", "", {}},
    };
    // Compares the whole description, so a stray extra key or value fails the case too.
    for (const Case& c : cases) EXPECT_EQ(Parse(c.bytes), c.expected) << c.name;
}

TEST(FontDescText, BuildsTheTagTexts) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // color2 is written only where the second colour differs from the first: "a, a" gives color=a
    // alone. A value the line lacks reads as empty text, which differs from "a", hence the bare
    // "color2=" and "dx=" of the last case. The font size never reaches the tag.
    const Case cases[] = {
        {"font: FFFFFFff, FFFFFFff, 24", "<font color=FFFFFFff>"},
        {"font: FFFFFFff, 80FFFFff, 24", "<font color=FFFFFFff color2=80FFFFff>"},
        {"font: a, a, 1\nshadow: 00000080, 00000080, 2, 2", "<font color=a><shadow color=00000080 dx=2 dy=2>"},
        {"font: a, a, 1\nedge: 1, 2, 3", "<font color=a><edge color=1 color2=2 size=3>"},
        {"font: a\nshadow: b", "<font color=a color2=><shadow color=b color2= dx= dy=>"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextStyleTags(Parse(c.bytes)), c.text) << c.bytes;
    // The blur line feeds two tags: the colours and the 2 make the edge, the last two values, 3
    // and 4, make the blur's x and y.
    EXPECT_EQ(BlurStyleTags(Parse("blur: 000000ff, 000000ff, 2, 3, 4")),
              "<edge color=000000ff size=2><blur x=3 y=4>");
}

// Files in a folder mounted as "fonttest".
class FontDescFiles : public SyntheticFontTest {
protected:
    void SetUp() override {
        SyntheticFontTest::SetUp();
        KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng)
            ->Mount("fonttest", (m_home.Root() + "/").c_str());
        // Published as the application publishes it: gaiji pictures load
        // through the published picture manager.
        KLibIfSingleton<IKBgMng>::Get(IID_IKBgMng, CLSID_KLibBgMng);
        // The record of boxes is shared by the tests of the process, and some tests expect it to
        // be empty.
        platform::ClearRecordedMessageBoxes();
        m_maker = &PublishedFontMaker();
    }
    // Binary mode keeps CR LF and double-byte text as given. The temporary stream closes at the
    // end of the statement, so the file is complete before a loader opens it.
    void Write(const char* name, const std::string& bytes) {
        std::ofstream(m_home.Root() + "/" + name, std::ios::binary) << bytes;
    }
    // A PNG of a width × height picture of one pixel value, as
    // "parts/font/<name>" finds it.
    void WritePicture(const char* name, std::int32_t width, std::int32_t height, std::uint32_t pixel) {
        KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng)
            ->Mount("parts", (m_home.Root() + "/parts/").c_str());
        // An output stream makes no folders, so without this the picture could not be written. A
        // folder that exists already is no error, which lets one test write several pictures.
        std::filesystem::create_directories(m_home.Root() + "/parts/font");
        ref_ptr<IKBgSaver> saver;
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on without the picture.
        ASSERT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibPNGSaver, saver.GetOutAddress()), S_OK);
        ref_ptr<IKBg> picture = SolidPicture(width, height, pixel);
        ref_ptr<KLibMemStream> png = ref_ptr<KLibMemStream>::New();
        ASSERT_GE(saver->Save(png.Get(), picture.Get(), nullptr), 0);
        std::string bytes(png->GetSize(), '\0');
        // Saving has moved the stream's position, so it goes back to the start before the bytes
        // are read out.
        png->Seek(0);
        png->Read(bytes.data(), png->GetSize());
        std::ofstream(m_home.Root() + "/parts/font/" + name, std::ios::binary) << bytes;
    }
    // The extent of the picture the set's font has registered for a code.
    KLibSize RegisteredExtent(IKFont* font, std::uint16_t code) const {
        // The font answers with an outline glyph when no picture is registered for the code but
        // the face has one, so a width above 0 alone does not prove a registration.
        ref_ptr<IKBg> picture = GlyphPicture(font, code);
        // No picture gives a zero extent, which the tests can compare without a null check.
        return picture ? *picture->GetExtent() : KLibSize{};
    }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const auto& call : platform::RecordedMessageBoxes()) texts.push_back(call.text);
        return texts;
    }
    // Returns null for a set that was never stored. The pointer leads into the maker's own sets,
    // so fetch it after the load under test and not before.
    const StoringFontMaker::Set* Stored(const GUID& set) const {
        for (const auto& [id, stored] : m_maker->sets)
            if (id == set) return &stored;
        return nullptr;
    }

    TempHome m_home;
    // Not owned; it points at the published maker, which the loaders reach without being handed
    // it.
    StoringFontMaker* m_maker = nullptr;
};

TEST_F(FontDescFiles, ParsesAFileThatOpens) {
    Write("a.txt", "font: 1, 2, 3");
    FontDesc description;
    EXPECT_TRUE(ParseFontDescFile("fonttest/a.txt", &description));
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(description, (FontDesc{{"font", {"1", "2", "3"}}}));
    EXPECT_FALSE(ParseFontDescFile("fonttest/missing.txt", &description));
    // A path that climbs out with ".." is refused with the same answer as a missing file.
    EXPECT_FALSE(ParseFontDescFile("../a.txt", &description));
}

TEST_F(FontDescFiles, LoadsTheFontAndItsSet) {
    Write("text.txt", "font: FFFFFFff, FFFFFFff, 20\nedge: 0000007f, 0000007f, 2\n");
    // The empty face name selects the default face, which the face name check below pins down.
    LoadFontDescFile("fonttest/text.txt", &kSet, "");
    const StoringFontMaker::Set* stored = Stored(kSet);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->style.flags, 0x1001u);
    EXPECT_EQ(stored->style.edgeSize, 2);
    // The file writes the alpha last, as in 0000007f; the stored colour has it in the top byte,
    // 0x7F000000.
    EXPECT_EQ(stored->style.edgeColor, 0x7F000000u);
    EXPECT_EQ(std::string(stored->font->GetFaceName()), "ＭＳ ゴシック");
    EXPECT_EQ(stored->font->GetCellSize()->height, 25);  // size 20 on the synthetic face
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(FontDescFiles, ReportsAMissingFontLineOrSizeAndNothingForAMissingFile) {
    Write("nofont.txt", "edge: 1, 2, 3\n");
    Write("zero.txt", "font: FFFFFFff, FFFFFFff, 0\n");
    LoadFontDescFile("fonttest/missing.txt", &kSet, "");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(m_maker->sets.empty());
    // Without a font line the loader reports once and stops before storing a set.
    LoadFontDescFile("fonttest/nofont.txt", &kSet, "");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"フォント記述が無効です。font行が存在しません"}));
    EXPECT_TRUE(m_maker->sets.empty());
    // Cleared so that the next comparison sees only the box of the zero size.
    platform::ClearRecordedMessageBoxes();
    LoadFontDescFile("fonttest/zero.txt", &kSet, "");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"フォント記述が無効です。フォントサイズの指定が不正"}));
    // Loading goes on with a font of size 0, which has no face.
    const StoringFontMaker::Set* stored = Stored(kSet);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->font->GetCellSize()->height, 0);
    EXPECT_EQ(stored->font->GetChar(0x41, nullptr, nullptr), E_FAIL);
}

TEST_F(FontDescFiles, TheExtendedLoaderMovesTheSizeAndStoresTheBlurSet) {
    Write("blur.txt", "font: FFFFFFff, FFFFFFff, 22\nblur: 000000ff, 000000ff, 2, 3, 3\n");
    Write("plain.txt", "font: FFFFFFff, FFFFFFff, 22\n");
    bool hasBlur = false;
    // The arguments after the two sets are the face name, the change added to the file's size, and
    // the flag that tells whether there was a blur line.
    LoadFontDescFileEx("fonttest/blur.txt", &kSet, &kBlurSet, "Synthetic Gothic", -2, &hasBlur);
    EXPECT_TRUE(hasBlur);
    const StoringFontMaker::Set* main = Stored(kSet);
    const StoringFontMaker::Set* blurred = Stored(kBlurSet);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(blurred, nullptr);
    EXPECT_EQ(main->font.Get(), blurred->font.Get());  // the blur set shares the font
    EXPECT_EQ(main->font->GetCellSize()->height, 25);  // size 22 − 2
    EXPECT_EQ(blurred->style.flags, 0x11000u);
    EXPECT_EQ(blurred->style.blurX, 3);
    EXPECT_EQ(blurred->style.edgeSize, 2);

    // The flag still holds true from the first load, so the false below must have been written by
    // this one.
    LoadFontDescFileEx("fonttest/plain.txt", &kSet, &kBlurSet, "", -2, &hasBlur);
    EXPECT_FALSE(hasBlur);
    // Set to true beforehand, because an untouched false could not be told from a written one.
    hasBlur = true;
    LoadFontDescFileEx("fonttest/missing.txt", &kSet, &kBlurSet, "", -2, &hasBlur);
    EXPECT_TRUE(hasBlur);  // left as it was
    // A null face name and a null flag are both accepted; the call only has to return.
    LoadFontDescFileEx("fonttest/plain.txt", &kSet, &kBlurSet, nullptr, 0, nullptr);
}

TEST_F(FontDescFiles, RegistersTheGaijiPicturesOnTheFont) {
    // The pictures differ in size, so an extent tells which picture ended up under which code.
    WritePicture("g_heart.png", 24, 24, 0xFFFF0000);
    WritePicture("g_star.png", 20, 22, 0x80FFFFFF);
    WritePicture("g_dash.png", 30, 10, 0xFF000000);
    // Two lines of one pair each, a list of three values (its third has no
    // partner), a missing picture, and the dash.
    Write("gaiji.txt",
          "font: FFFFFFff, FFFFFFff, 20\n"
          "gaiji: \x98\x80, g_heart.png\n"
          "gaiji: \x98\x81, g_star.png, \x98\x82\n"
          "gaiji: A, g_missing.png\n"
          "gaiji_dash: g_dash.png\n");
    LoadFontDescFile("fonttest/gaiji.txt", &kSet, "");
    const StoringFontMaker::Set* stored = Stored(kSet);
    ASSERT_NE(stored, nullptr);
    IKFont* font = stored->font.Get();
    // The two bytes 98 80 of the file become the code 0x9880, the lead byte in the high half.
    EXPECT_EQ(RegisteredExtent(font, 0x9880).width, 24);
    EXPECT_EQ(RegisteredExtent(font, 0x9881).height, 22);
    EXPECT_EQ(RegisteredExtent(font, 0x9882).width, 0);  // no partner: nothing registered
    // The dash line names only a picture; the loader itself supplies the code 0x9887.
    EXPECT_EQ(RegisteredExtent(font, 0x9887).width, 30);
    EXPECT_EQ(RegisteredExtent(font, 0x41).width, 10);  // the outline: the picture did not load
    KLibGlyphInfo info;
    GlyphPicture(font, 0x9880, &info);
    EXPECT_EQ(info, (KLibGlyphInfo{24, 24, 24, 24, 1, 22, -1}));
}

}  // namespace

// Standing-picture files made with the engine's archive writer: the header,
// and compositions of body and face frames compared with blits by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/archive.h"
#include "image/bg_codec.h"
#include "platform/message_boxes/message_box.h"
#include "sprite/picture/stx_file.h"
#include "tests/sprite/stx_file_support.h"

namespace {

// Pixels of the layers: distinct per layer, some half transparent.
std::uint32_t BodyPixel(std::int32_t x, std::int32_t y) { return 0xFF000000u | Gradient(x, y); }
// Works for frames 0 to 2, whose red is 0x40, 0x80 and 0xC0; a frame 3 would give 0x100 and spill
// into the alpha. The other products fit a byte for 20 by 15 pixels: 19 * 9 = 171 and 14 * 11 =
// 154.
std::uint32_t FramePixel(int frame, std::int32_t x, std::int32_t y) {
    // Every third pixel along a row is fully transparent, and the others are half transparent at
    // odd x and opaque at even x. For y = 0 the pixels 0, 1 and 2 get 0x00, 0x80 and 0xFF, so a
    // blend is tested with all three.
    const std::uint32_t alpha = (x + y) % 3 == 0 ? 0x00u : (x % 2 ? 0x80u : 0xFFu);
    return alpha << 24 | static_cast<std::uint32_t>(0x40 * (frame + 1)) << 16 | static_cast<std::uint32_t>(x * 9) << 8 |
           static_cast<std::uint32_t>(y * 11);
}

constexpr KLibRect kBodyRect{0, 0, 40, 60};
// The frame covers 20 by 15 pixels of the body, starting at 10,10. The picture sizes and blit
// offsets used below follow from these two rectangles.
constexpr KLibRect kFrameRect{10, 10, 30, 25};

// Face 3 on base 1; cloth "uniform" with body layer "body"; three frames,
// the first with the option "eye".
StxFileBuilder Figure(int frames = 3) {
    // Three frames are the most that FramePixel can tell apart. The order of names is the order of
    // the frames, and the first one carries the option.
    StxFileBuilder builder;
    builder.FigureRect({100, 0, 900, 1080})
        .Face(3, 1)
        .Cloth(1, "uniform", "body")
        .Layer("body", kBodyRect, RawPicture(40, 60, true, BodyPixel));
    std::vector<std::string> names;
    for (int i = 0; i < frames; ++i) {
        const std::string name = "face3_" + std::to_string(i);
        builder.Layer(name, kFrameRect, RawPicture(20, 15, true, [i](std::int32_t x, std::int32_t y) {
                          return FramePixel(i, x, y);
                      }),
                      i == 0 ? "eye" : "");
        names.push_back(name);
    }
    builder.Frames(1, 3, names);
    return builder;
}

// The same pixels as the layer in the file, but painted directly, so that the expected pictures do
// not pass through the archive or a decoder.
ref_ptr<IKBg> FramePicture(int frame) {
    ref_ptr<IKBg> picture = NewPicture(20, 15, true);
    Paint(*picture, [frame](std::int32_t x, std::int32_t y) { return FramePixel(frame, x, y); });
    return picture;
}

ref_ptr<IKBg> BodyPicture() {
    ref_ptr<IKBg> picture = NewPicture(40, 60, true);
    Paint(*picture, BodyPixel);
    return picture;
}

// What a pre-composed patch of frame i holds: the body under the frame.
std::vector<std::uint32_t> PatchByHand(int frame) {
    ref_ptr<IKBg> patch = NewPicture(20, 15, true);
    // Shifting the body by -10,-10 brings its pixel 10,10, the frame's top left corner, to 0,0 of
    // the patch. The body must go in first, since the frame's half transparent pixels blend with
    // what is already there.
    patch->Blt(BodyPicture().Get(), -10, -10, 255, nullptr, nullptr, nullptr, 0);
    patch->Blt(FramePicture(frame).Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0);
    return PixelsOf(*patch);
}

std::vector<std::uint32_t> MergedByHand() {
    // BodyPicture paints a new picture on each call, so drawing into it here leaves other
    // expectations alone.
    ref_ptr<IKBg> body = BodyPicture();
    body->Blt(FramePicture(0).Get(), 10, 10, 255, nullptr, nullptr, nullptr, 0);
    return PixelsOf(*body);
}

class StxFileTest : public ::testing::Test {
protected:
    // The recorded boxes outlive a single test, so each one starts with an empty record.
    void SetUp() override { platform::ClearRecordedMessageBoxes(); }

    ref_ptr<KLibStxFile> OpenStream(const StxFileBuilder& builder, HRESULT expected = S_OK) {
        auto file = ref_ptr<KLibStxFile>::New();
        // The stream is a temporary that the test lets go of after this call, so later reads
        // depend on what the file itself keeps. EXPECT is used because ASSERT cannot return from a
        // function that gives back a value.
        EXPECT_EQ(file->Open(builder.BuildStream().Get()), expected);
        return file;
    }

    // The pictures the manager's cache holds for the layer of a file opened
    // by path.
    std::size_t KeyCount(const std::string& key) const {
        std::size_t count = 0;
        // The manager notes a key on every cached request, hits included, so this counts requests
        // and not decoded pictures.
        for (const std::string& k : pictures.mng->keys) count += k == key;
        return count;
    }

    // The test framework makes a new fixture for each test, so the cache and the counters start
    // empty every time.
    ScopedRawPictureMng pictures;
};

TEST_F(StxFileTest, HeaderTakesTheFigureRectangleOrAUsableSetRectangle) {
    struct Case {
        const char* name;
        bool withSet;
        KLibRect set;
        KLibRect expected;
    };
    // A set rectangle needs both a width and a height to replace the figure's. The second row has
    // left and right equal to 10 and the third top and bottom equal to 10, so both fall back to
    // 100,0,900,1080.
    const Case cases[] = {
        {"no set node", false, {}, {100, 0, 900, 1080}},
        {"degenerate set", true, {10, 10, 10, 300}, {100, 0, 900, 1080}},
        {"flat set", true, {10, 10, 300, 10}, {100, 0, 900, 1080}},
        {"usable set", true, {0, 0, 800, 1080}, {0, 0, 800, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StxFileBuilder builder = Figure();
        // This is a plain string and not a format, so the node's name really has two percent
        // signs.
        if (c.withSet) builder.Rect("LayerInfo/%%set/0", c.set);
        ref_ptr<KLibStxFile> file = OpenStream(builder);
        EXPECT_RECT(file->GetRect(), c.expected);
        EXPECT_NE(file->GetInfo(), nullptr);
        // Only a file opened by path has a name; this one came from a stream.
        EXPECT_TRUE(file->GetName().empty());
    }
    // A "rect" shorter than four reads zeros for the missing elements.
    StxFileBuilder shortRect;
    // The tree has nothing but this rectangle, so it also shows that a file opens without any
    // face, cloth or layer.
    shortRect.Tree().SetLongAt("StxInfo/rect", 5, 0);
    shortRect.Tree().SetLongAt("StxInfo/rect", 6, 1);
    EXPECT_RECT(OpenStream(shortRect)->GetRect(), (KLibRect{5, 6, 0, 0}));
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(StxFileTest, BadFilesFailAndOnlyAMissingStxInfoIsReported) {
    StxFileBuilder noStxInfo;
    // The tree has to be readable and merely lack StxInfo, because that is the one failure that
    // shows a message box.
    noStxInfo.Tree().SetLong("Other/value", 1);
    ref_ptr<KLibStxFile> file = OpenStream(noStxInfo, E_FAIL);
    const std::vector<platform::MessageBoxCall> boxes = platform::RecordedMessageBoxes();
    // ASSERT stops here if the box is missing; the next line would otherwise index an empty list.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "stxファイルが異常です");
    KLibStxData out;
    EXPECT_EQ(file->GetData("uniform", 3, &out, false), E_FAIL);

    // Forgets the box just checked, so that the empty record expected further down speaks for the
    // three files that follow.
    platform::ClearRecordedMessageBoxes();
    // Not an archive; an archive without "info"; an "info" that is no tree.
    auto notArchive = ref_ptr<KLibMemStream>::New();
    // The length of 34 covers the text without its terminating zero.
    notArchive->Write("just some bytes, no archive at all", 34);
    notArchive->Seek(0);
    EXPECT_TRUE(FAILED(ref_ptr<KLibStxFile>::New()->Open(notArchive.Get())));
    auto archiveWithout = ref_ptr<KLibMemStream>::New();
    {
        ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(kArchiveVersion110);
        creator->Begin(archiveWithout.Get(), nullptr, 0);
        const StxBytes picture = RawPictureOf(2, 2, true, 0xFFFFFFFFu);
        // A valid archive with a valid picture, so the absent "info" is the only thing wrong with
        // it.
        creator->AddMemory("body.raw", picture.data(), static_cast<std::uint32_t>(picture.size()), 0);
        creator->Finish(nullptr);
        archiveWithout->Seek(0);
    }
    EXPECT_TRUE(FAILED(ref_ptr<KLibStxFile>::New()->Open(archiveWithout.Get())));
    auto archiveDamaged = ref_ptr<KLibMemStream>::New();
    {
        ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(kArchiveVersion110);
        creator->Begin(archiveDamaged.Get(), nullptr, 0);
        // Round brackets make 64 bytes of the value 0x5A; braces would make a list of two bytes.
        const StxBytes garbage(64, 0x5A);
        creator->AddMemory("info", garbage.data(), static_cast<std::uint32_t>(garbage.size()), 0);
        creator->Finish(nullptr);
        archiveDamaged->Seek(0);
    }
    ref_ptr<KLibStxFile> damaged = ref_ptr<KLibStxFile>::New();
    EXPECT_TRUE(FAILED(damaged->Open(archiveDamaged.Get())));
    EXPECT_EQ(damaged->GetData("uniform", 3, &out, false), E_FAIL);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());

    // A closed or never-read file composes nothing.
    ref_ptr<KLibStxFile> good = OpenStream(Figure());
    // Closing drops the description, after which the file answers like one that was never opened.
    good->Close();
    EXPECT_EQ(good->GetInfo(), nullptr);
    EXPECT_EQ(good->GetData("uniform", 3, &out, false), E_FAIL);
    EXPECT_EQ(ref_ptr<KLibStxFile>::New()->GetData("uniform", 3, &out, false), E_FAIL);
    // Opening a path that does not exist fails.
    EXPECT_EQ(ref_ptr<KLibStxFile>::New()->Open("no/such/file.stx"), E_FAIL);
}

TEST_F(StxFileTest, SeveralFramesBecomePatchesWithTheBodyUnderThem) {
    ref_ptr<KLibStxFile> file = OpenStream(Figure());
    KLibStxData data;
    ASSERT_EQ(file->GetData("uniform", 3, &data, false), S_OK);
    EXPECT_RECT(data.rect, (KLibRect{100, 0, 900, 1080}));
    EXPECT_RECT(data.bodyRect, kBodyRect);
    // The option comes from the first frame, the only one in Figure that has one.
    EXPECT_EQ(data.faceOption, "eye");
    ASSERT_TRUE(data.body);
    // The body stays without any face, because the frames are delivered separately and each patch
    // already contains the piece of body under it. Drawing a patch therefore replaces that area.
    EXPECT_EQ(FirstDifference(*data.body, PixelsOf(*BodyPicture())), "");
    ASSERT_EQ(data.faces.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(data.faces[i].picture);
        EXPECT_RECT(data.faces[i].rect, kFrameRect);
        EXPECT_EQ(FirstDifference(*data.faces[i].picture, PatchByHand(i)), "");
    }
    // Stream-opened: every layer loaded without the cache.
    EXPECT_EQ(pictures.mng->uncachedLoads, 4);
    EXPECT_TRUE(pictures.mng->keys.empty());
}

TEST_F(StxFileTest, MergeOrASingleFrameBakesTheFirstFrameIntoABodyCopy) {
    struct Case {
        const char* name;
        int frames;
        bool merge;
    };
    // Either the merge flag or having just one frame leads to the same result, so all three rows
    // expect the same picture.
    const Case cases[] = {{"merge", 3, true}, {"one frame", 1, false}, {"one frame, merge", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<KLibStxFile> file = OpenStream(Figure(c.frames));
        KLibStxData data;
        ASSERT_EQ(file->GetData("uniform", 3, &data, c.merge), S_OK);
        // No face pictures remain because the first frame is already in the body. With three
        // frames the other two are dropped, while the option is still reported.
        EXPECT_TRUE(data.faces.empty());
        EXPECT_EQ(data.faceOption, "eye");
        ASSERT_TRUE(data.body);
        EXPECT_EQ(FirstDifference(*data.body, MergedByHand()), "");
    }
}

TEST_F(StxFileTest, MarkedClothsGiveTheRawLayersOrOne) {
    StxFileBuilder builder = Figure();
    // The trailing "#" marks the cloth. For a marked cloth the frames come back as they are
    // stored, without the body drawn under them.
    builder.Cloth(1, "thumb#", "body");
    ref_ptr<KLibStxFile> file = OpenStream(builder);

    KLibStxData untouched;
    untouched.faceOption = "sentinel";
    // The value 1 is a success code, so a check with FAILED does not notice it; a caller has to
    // compare with S_OK. An undescribed cloth without the mark gives E_FAIL instead. The output is
    // left as it was in both cases.
    EXPECT_EQ(file->GetData("other#", 3, &untouched, false), 1);
    EXPECT_EQ(untouched.faceOption, "sentinel");
    EXPECT_FALSE(untouched.body);

    // The merge flag makes no difference to a marked cloth: three separate frames are expected
    // either way.
    for (const bool merge : {false, true}) {
        SCOPED_TRACE(merge);
        KLibStxData data;
        ASSERT_EQ(file->GetData("thumb#", 3, &data, merge), S_OK);
        ASSERT_TRUE(data.body);
        EXPECT_EQ(FirstDifference(*data.body, PixelsOf(*BodyPicture())), "");
        ASSERT_EQ(data.faces.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(FirstDifference(*data.faces[i].picture, PixelsOf(*FramePicture(i))), "") << i;
    }
}

TEST_F(StxFileTest, FaceOnlyCopiesTheFirstFrameAsTheBody) {
    ref_ptr<KLibStxFile> file = OpenStream(Figure());
    KLibStxData data;
    // This name is not described in the tree and still succeeds. There is no body layer, which is
    // why the body rectangle is empty.
    ASSERT_EQ(file->GetData("$faceonly$", 3, &data, false), S_OK);
    EXPECT_RECT(data.bodyRect, (KLibRect{0, 0, 0, 0}));
    ASSERT_TRUE(data.body);
    ASSERT_EQ(data.faces.size(), 3u);
    // The body must be a separate picture, so that drawing into it cannot alter the first frame.
    EXPECT_NE(data.body.Get(), data.faces[0].picture.Get());
    ref_ptr<IKBg> expected = NewPicture(20, 15, true);
    // The frames carry colour under zero alpha, so the expected picture is made with the same blit
    // onto a new picture and not taken from the raw pixels.
    expected->Blt(FramePicture(0).Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(FirstDifference(*data.body, PixelsOf(*expected)), "");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FirstDifference(*data.faces[i].picture, PixelsOf(*FramePicture(i))), "") << i;
}

TEST_F(StxFileTest, UndescribedFacesAndClothsFail) {
    StxFileBuilder builder = Figure();
    // Face 4 points to base 1, which has no frames for it. Face 5 points to base 9, which has the
    // cloth but no frames at all.
    builder.Face(4, 1).Face(5, 9).Cloth(9, "uniform", "body");
    // A string in place of a number: the text "1" is not converted, so the face counts as not
    // described.
    builder.Tree().SetString("StxInfo/face/6", "1");
    ref_ptr<KLibStxFile> file = OpenStream(builder);
    struct Case {
        const char* name;
        const char* cloth;
        std::int32_t face;
    };
    const Case cases[] = {
        {"face number not described", "uniform", 7},
        {"face base not a long", "uniform", 6},
        {"frames not described", "uniform", 4},
        {"frames not described on that base", "uniform", 5},
        {"cloth not described", "swimsuit", 3},
        {"face only without frames", "$faceonly$", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KLibStxData data;
        data.faceOption = "sentinel";
        EXPECT_EQ(file->GetData(c.cloth, c.face, &data, false), E_FAIL);
        // The output must be untouched on failure, so a caller can keep showing what it had
        // before.
        EXPECT_EQ(data.faceOption, "sentinel");
    }
}

TEST_F(StxFileTest, SplitLayersTakeColourFromDollarAndAlphaFromHash) {
    StxFileBuilder builder = Figure();
    builder.Cloth(1, "split", "arm");
    builder.Layer("arm$", {0, 0, 10, 10}, RawPictureOf(10, 10, false, 0x00336699u));
    // The alpha picture is smaller than the colour picture on purpose. Its largest value is 5 * 40
    // + 3 = 203, so it fits a byte, and every pixel has a different alpha.
    builder.Layer("arm#", {0, 0, 6, 4}, RawPicture(6, 4, true, [](std::int32_t x, std::int32_t y) {
                      return static_cast<std::uint32_t>(x * 40 + y) << 24 | 0x00FFFFFFu;
                  }));
    ref_ptr<KLibStxFile> file = OpenStream(builder);
    KLibStxData data;
    ASSERT_EQ(file->GetData("split", 3, &data, true), S_OK);
    // Merged: look at the layer itself.
    IKBg* raw = nullptr;
    // Impossible values, so that a rectangle that was never written can be told from one written
    // as zeros.
    KLibRect rect{-1, -1, -1, -1};
    ASSERT_EQ(file->LoadLayers("arm", 0, &raw, &rect), S_OK);
    ASSERT_NE(raw, nullptr);
    ref_ptr<IKBg> arm;
    arm.ResetCom(raw);
    // LoadLayers hands over a reference of its own; it is released once arm holds the picture.
    raw->Release();
    // The rectangle is that of the "$" layer, 10 by 10, and not the 6 by 4 of the "#" layer.
    EXPECT_RECT(rect, (KLibRect{0, 0, 10, 10}));
    EXPECT_TRUE(arm->HasAlpha());
    for (std::int32_t y = 0; y < 10; ++y) {
        for (std::int32_t x = 0; x < 10; ++x) {
            // Pixel 5,3 gets alpha 203 and reads CB336699. Pixel 6,0 lies outside the alpha
            // picture and reads 00336699: fully transparent, with its colour kept.
            const std::uint32_t alpha = (x < 6 && y < 4) ? static_cast<std::uint32_t>(x * 40 + y) : 0u;
            ASSERT_EQ(HexPixel(PixelAt(*arm, x, y)), HexPixel(alpha << 24 | 0x00336699u)) << x << "," << y;
        }
    }
    // Without the "#" node the rectangle still comes from "$", the picture not.
    StxFileBuilder colourOnly = Figure();
    colourOnly.Layer("leg$", {1, 2, 3, 4}, RawPictureOf(2, 2, false, 0u));
    ref_ptr<KLibStxFile> second = OpenStream(colourOnly);
    raw = nullptr;
    rect = KLibRect{-1, -1, -1, -1};
    // The call succeeds although no picture is given, so a caller has to test the pointer as well
    // as the result.
    EXPECT_EQ(second->LoadLayers("leg", 0, &raw, &rect), S_OK);
    EXPECT_EQ(raw, nullptr);
    EXPECT_RECT(rect, (KLibRect{1, 2, 3, 4}));
    // Neither node: both outputs as they were.
    rect = KLibRect{-1, -1, -1, -1};
    EXPECT_EQ(second->LoadLayers("nothing", 0, &raw, &rect), S_OK);
    EXPECT_EQ(raw, nullptr);
    EXPECT_RECT(rect, (KLibRect{-1, -1, -1, -1}));
}

TEST_F(StxFileTest, LayersThatDoNotLoadStayEmptyAndTheCompositionGoesOn) {
    StxFileBuilder builder = Figure();
    builder.DropMember(StxFileBuilder::MemberName("face3_1"));
    // Six bytes with the right mark but less than a full header, so the manager finds the member
    // and refuses its contents.
    builder.Member(StxFileBuilder::MemberName("face3_2"), StxBytes{'R', 'A', 'W', 'P', 1, 2});
    // A frame of zero width and one far too wide: no patch is made for them.
    builder.Layer("wide", {0, 0, 20000, 15}, RawPictureOf(20, 15, true, 0xFF00FF00u));
    builder.Layer("thin", {0, 0, 0, 50}, RawPictureOf(20, 15, true, 0xFF00FF00u));
    builder.Frames(1, 8, {"face3_0", "face3_1", "face3_2", "wide", "thin"}).Face(8, 1);
    ref_ptr<KLibStxFile> file = OpenStream(builder);
    KLibStxData data;
    ASSERT_EQ(file->GetData("uniform", 8, &data, false), S_OK);
    // Frames that fail keep their place in the list, so an index still names the same frame as in
    // the description.
    ASSERT_EQ(data.faces.size(), 5u);
    ASSERT_TRUE(data.faces[0].picture);
    EXPECT_EQ(FirstDifference(*data.faces[0].picture, PatchByHand(0)), "");
    for (std::size_t i = 1; i < 5; ++i) EXPECT_FALSE(data.faces[i].picture) << i;
    EXPECT_RECT(data.faces[3].rect, (KLibRect{0, 0, 20000, 15}));

    // A body that does not load: patches hold the frames alone; a merge keeps
    // an empty body.
    StxFileBuilder noBody = Figure();
    noBody.DropMember(StxFileBuilder::MemberName("body"));
    ref_ptr<KLibStxFile> bodiless = OpenStream(noBody);
    // The same output is used again on purpose. It still holds a body and five faces from the call
    // above, and these must give way to an empty body and three faces.
    ASSERT_EQ(bodiless->GetData("uniform", 3, &data, false), S_OK);
    EXPECT_FALSE(data.body);
    ASSERT_EQ(data.faces.size(), 3u);
    ref_ptr<IKBg> alone = NewPicture(20, 15, true);
    alone->Blt(FramePicture(1).Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(FirstDifference(*data.faces[1].picture, PixelsOf(*alone)), "");
    // With no body to draw into, the merge still succeeds and gives neither a body nor faces.
    ASSERT_EQ(bodiless->GetData("uniform", 3, &data, true), S_OK);
    EXPECT_FALSE(data.body);
    EXPECT_TRUE(data.faces.empty());
}

TEST_F(StxFileTest, FilesOpenedByPathShareTheirLayersThroughTheCache) {
    ScopedStxFolder folder("stxtest");
    // The virtual path matters because it becomes the file's name and with that a part of every
    // cache key.
    ASSERT_EQ(folder.Write("chara.stx", Figure()), "stxtest/chara.stx");

    auto first = ref_ptr<KLibStxFile>::New();
    ASSERT_EQ(first->Open("stxtest/chara.stx"), S_OK);
    EXPECT_EQ(first->GetName(), "stxtest/chara.stx");
    auto second = ref_ptr<KLibStxFile>::New();
    ASSERT_EQ(second->Open("stxtest/chara.stx"), S_OK);
    KLibStxData a;
    KLibStxData b;
    ASSERT_EQ(first->GetData("uniform", 3, &a, false), S_OK);
    ASSERT_EQ(second->GetData("uniform", 3, &b, false), S_OK);
    // Both results are still held, so equal pointers mean one shared picture and not a reused
    // address.
    EXPECT_EQ(a.body.Get(), b.body.Get());
    // One body and three frames are decoded once for both files; the second file takes all four
    // from the cache.
    EXPECT_EQ(pictures.mng->decodes, 4);
    // The key is the path and the layer's name, as in "[stxtest/chara.stx:body]". Two requests
    // against a single decode show that the second one was a hit.
    EXPECT_EQ(KeyCount("[stxtest/chara.stx:body]"), 2u);
    EXPECT_EQ(KeyCount("[stxtest/chara.stx:face3_0]"), 2u);
    for (const std::int32_t flag : pictures.mng->flags) EXPECT_EQ(flag, 5);
    EXPECT_EQ(pictures.mng->uncachedLoads, 0);
}

TEST_F(StxFileTest, LayerNamesAreArgumentsNeverFormats) {
    StxFileBuilder builder = Figure();
    // If this name were used as a format, it would read and write through arguments that do not
    // exist. It appears here both as a node of the tree and within a member's name.
    builder.Cloth(1, "pct", "%s%n%d").Layer("%s%n%d", {0, 0, 4, 4}, RawPictureOf(4, 4, true, 0xFF123456u));
    ref_ptr<KLibStxFile> file = OpenStream(builder);
    KLibStxData data;
    ASSERT_EQ(file->GetData("pct", 3, &data, false), S_OK);
    ASSERT_TRUE(data.body);
    // The last pixel of the 4 by 4 picture, which shows that the whole layer arrived.
    EXPECT_EQ(HexPixel(PixelAt(*data.body, 3, 3)), "FF123456");
}

// The same files with PNG layers, read by the engine's picture manager.
class StxFileWithPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibBgMng, manager.GetOutAddress()), S_OK);
        // Takes the place that ScopedRawPictureMng fills in the other tests, so this fixture must
        // not be combined with it.
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, manager.Get());
    }
    // Withdraws the manager while the fixture still holds it; the member is released only
    // afterwards.
    void TearDown() override { GetInterfaceMng()->RegisterInstance(IID_IKBgMng, nullptr); }

    // Encodes with the engine's own saver, so the layers make the full way through a real picture
    // format and should come back without loss.
    static StxBytes Png(IKBg& picture) {
        ref_ptr<IKBgSaver> saver;
        EXPECT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibPNGSaver, saver.GetOutAddress()), S_OK);
        auto stream = ref_ptr<KLibMemStream>::New();
        EXPECT_FALSE(FAILED(saver->Save(stream.Get(), &picture, nullptr)));
        return StreamBytes(stream.Get());
    }

    ref_ptr<IKBgMng> manager;
};

TEST_F(StxFileWithPicturesTest, LayersOfAFileOpenedByPathComeFromTheCacheTheSecondTime) {
    ref_ptr<IKBg> body = BodyPicture();
    StxFileBuilder builder;
    // The same figure as in Figure, with PNG bytes for the layers and a third frame that cannot be
    // decoded.
    builder.FigureRect({100, 0, 900, 1080})
        .Face(3, 1)
        .Cloth(1, "uniform", "body")
        .Layer("body", kBodyRect, Png(*body))
        .Layer("eye0", kFrameRect, Png(*FramePicture(0)), "eye")
        .Layer("eye1", kFrameRect, Png(*FramePicture(1)))
        .Layer("eye2", kFrameRect, StxBytes(100, 0x42))  // no loader reads it
        .Frames(1, 3, {"eye0", "eye1", "eye2"});
    ScopedStxFolder folder("stxpng");
    const std::string path = folder.Write("figure.stx", builder);

    auto first = ref_ptr<KLibStxFile>::New();
    ASSERT_EQ(first->Open(path.c_str()), S_OK);
    KLibStxData a;
    ASSERT_EQ(first->GetData("uniform", 3, &a, false), S_OK);
    ASSERT_TRUE(a.body);
    EXPECT_EQ(FirstDifference(*a.body, PixelsOf(*body)), "");
    ASSERT_EQ(a.faces.size(), 3u);
    // The patch is still composed with the body under the frame, although the body now comes from
    // the cache. The unreadable third frame keeps its place with an empty picture.
    EXPECT_EQ(FirstDifference(*a.faces[1].picture, PatchByHand(1)), "");
    EXPECT_FALSE(a.faces[2].picture);
    IKBg* cached = nullptr;
    // Asks the manager directly with the key the file should have used; finding the very picture
    // that GetData gave out shows that the body is the cached one and not a copy.
    ASSERT_EQ(manager->FindCash(("[" + path + ":body]").c_str(), &cached), S_OK);
    EXPECT_EQ(cached, a.body.Get());
    // The lookup hands over a reference, which has to be given back.
    cached->Release();

    auto second = ref_ptr<KLibStxFile>::New();
    ASSERT_EQ(second->Open(path.c_str()), S_OK);
    KLibStxData b;
    ASSERT_EQ(second->GetData("uniform", 3, &b, false), S_OK);
    EXPECT_EQ(b.body.Get(), a.body.Get());

    // Read from a stream, the file has no name: its layers are new pictures.
    auto unnamed = ref_ptr<KLibStxFile>::New();
    ASSERT_EQ(unnamed->Open(builder.BuildStream().Get()), S_OK);
    KLibStxData c;
    ASSERT_EQ(unnamed->GetData("uniform", 3, &c, false), S_OK);
    // The first result is still held, so its address cannot be reused and different pointers
    // really mean two pictures. The next line shows that they are equal in content.
    EXPECT_NE(c.body.Get(), a.body.Get());
    EXPECT_EQ(FirstDifference(*c.body, PixelsOf(*body)), "");
}

}  // namespace

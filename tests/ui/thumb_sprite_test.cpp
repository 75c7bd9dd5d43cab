// Thumbnails of saved and history pages: the stored capture decoded and
// resized (also on list-item workers, and on several threads at once), the
// event picture's cover, the stands composed again from their files and
// drawn at their scaled places, the stand check table that stops retrying a
// cloth, and the history cache that decodes a page once.
#include "platform/system/clock.h"
#include "platform/system/frame_timing.h"
#include "ui/thumb_sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "image/bg_codec.h"
#include "image/bg_helpers.h"
#include "image/lanczos_resize.h"
#include "kernel/guid.h"
#include "kernel/logical_screen.h"
#include "platform/message_boxes/message_box.h"
#include "sprite/picture/sprite_bg.h"
#include "tests/image/picture_test_support.h"
#include "tests/sprite/stx_file_support.h"
#include "tests/ui/fake_sc_player.h"
#include "tests/ui/thumb_list_item.h"
#include "ui/history_thumb_cache.h"
#include "ui/history_thumb_sprite.h"
#include "ui/list_item_container.h"
#include "ui/list_parts.h"
#include "ui/list_realize_schedule.h"
#include "scenario/scenario_player.h"
#include "ui/stand_check_table.h"

namespace {

// Colours are packed as 0xAARRGGBB. Most tests that look for one of these mask with 0xFFFFFF
// first, so they compare colour and leave alpha out.
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kCoverColour = 0xFF808000u;
// 320 by 180 is one sixth of the 1920 by 1080 logical screen the fixture sets, and half the
// capture in each direction. The expected stand rectangles and sample points below are worked out
// from these sizes, so they have to change together.
constexpr std::int32_t kThumbWidth = 320;
constexpr std::int32_t kThumbHeight = 180;

// The capture: a blue left half and an orange right half.
ref_ptr<IKBg> CapturePicture() {
    // The seam between the halves lies at x 320, which becomes x 160 in the thumbnail. The sample
    // points at x 40 and x 280 stay well clear of it, so blending at the seam cannot reach them.
    ref_ptr<IKBg> picture = NewPicture(640, 360, false);
    Paint(*picture, [](std::int32_t x, std::int32_t) { return x < 320 ? 0xFF2040C0u : 0xFFE08020u; });
    return picture;
}

ref_ptr<IKStream> StreamOf(const std::vector<std::uint8_t>& bytes) {
    auto stream = ref_ptr<KLibMemStream>::New();
    // An empty vector may hand out a null data pointer, so nothing is written for it and the
    // result is a valid stream of length zero.
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // Writing leaves the position at the end of the data; without the rewind a reader would start
    // there and find nothing.
    stream->Seek(0);
    return stream;
}

// The picture as a JPEG file, written by the engine's saver.
std::vector<std::uint8_t> JpegBytesOf(IKBg& picture) {
    ref_ptr<IKBgSaver> saver;
    // The checks here are EXPECT and not ASSERT because a fatal assertion needs a function that
    // returns void.
    EXPECT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibJPEGSaver, saver.GetOutAddress()), S_OK);
    auto stream = ref_ptr<KLibMemStream>::New();
    EXPECT_FALSE(FAILED(saver->Save(stream.Get(), &picture, nullptr)));
    return StreamBytes(stream.Get());
}

// The picture the thumbnail's display sprite shows (borrowed), or null.
IKBg* ThumbShownPicture(AvgThumbSprite& thumb) {
    IKBg* shown = nullptr;
    if (FAILED(thumb.GetDisplaySprite()->GetBg(&shown, nullptr)) || !shown) return nullptr;
    // GetBg hands out a counted reference, which is given back at once. The returned pointer is
    // therefore good only while something else, normally the thumbnail's sprite, still holds the
    // picture.
    shown->Release();
    return shown;
}

// Compares blue, green and red one by one and ignores alpha. With tolerance 8, 0x2246C7 is near
// 0x2040C0, since the channels differ by 2, 6 and 7. JPEG is lossy, so decoded capture pixels
// cannot be compared exactly with the painted colours.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        // The channels become signed before the subtraction; in unsigned arithmetic a smaller
        // minus a larger value would wrap to a huge number.
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

// Stand layers in the tests' raw form, and pictures by name for the covers.
class ThumbPictureMng final : public StubBgMng {
public:
    HRESULT LoadStreamWithCash(IKStream* stream, IKBg** out, const char* key, std::int32_t flags) override {
        return raw->LoadStreamWithCash(stream, out, key, flags);
    }
    HRESULT LoadStream(IKStream* stream, IKBg** out) override { return raw->LoadStream(stream, out); }
    HRESULT Load(const char* name, IKBg** out, std::int32_t flags) override {
        // The request is noted before the lookup, so names that are not in byName are recorded as
        // well and then fail with E_FAIL.
        loads.emplace_back(name, flags);
        const auto found = byName.find(name);
        if (found == byName.end()) return E_FAIL;
        return found->second.CopyTo(out);
    }

    // Public so that a test can read the keys raw has collected and tell whether stand layers were
    // asked for.
    ref_ptr<RawPictureMng> raw = ref_ptr<RawPictureMng>::New();
    std::map<std::string, ref_ptr<IKBg>> byName;
    std::vector<std::pair<std::string, std::int32_t>> loads;
};

// A stand file whose cloth "<cloth>#" composes for the faces given: a body
// layer of the size and colour at the offset.
StxFileBuilder StandFile(const std::string& cloth, const std::vector<std::int32_t>& faces, const KLibRect& body,
                         std::uint32_t colour) {
    StxFileBuilder builder;
    // The figure reaches from the origin to the body's right and bottom edge, so an offset body
    // still fits. For a body of {60, 120, 660, 420} the figure is 660 by 420 and the layer itself
    // 600 by 300.
    builder.FigureRect(KLibRect{0, 0, body.right, body.bottom});
    builder.Layer("body", body, RawPictureOf(body.right - body.left, body.bottom - body.top, true, colour));
    builder.Cloth(0, cloth + "#", "body");
    // Only the listed faces are described in the file. Leaving out the faces a page or face map
    // asks for is how a test gets a cloth that does not compose.
    for (std::int32_t face : faces) {
        builder.Face(face, 0);
        builder.Frames(0, face, {});
    }
    return builder;
}

class ThumbSpriteTest : public ::testing::Test {
protected:
    // The members are initialized before this body runs, so the capture has already been encoded
    // by the time the picture manager is replaced here.
    ThumbSpriteTest() {
        platform::ClearRecordedMessageBoxes();
        // From here on, whatever asks the interface manager for the picture manager gets the
        // test's own one, which records loads by name and reads stand layers in raw form.
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, pictures.Get());
        player->scenario = ref_ptr<KLibCDBNode>::New();
        SetScenarioPlayerForTests(player.Get());
        SetLogicalScreenSizeForTesting(KLibSize{1920, 1080});
        // The check table and the history cache are shared instances that outlive a single test.
        // Left uncleared, a failed cloth or a cached page from an earlier test would change what
        // this one sees.
        AvgStandCheckTable::Instance().Clear();
        AvgHistoryThumbCache::Instance().Clear();
        // The stand "hana": faces 1 and 2 in its face map, its file "hana.stx".
        Scenario().SetString("stand/hana/stx", "hana.stx");
        Scenario().SetLong("stand/hana/face_map/uniform/1", 1);
        Scenario().SetLong("stand/hana/face_map/casual/2", 2);
    }
    ~ThumbSpriteTest() override {
        // Workers are joined before anything else is taken down, because they may still be using
        // the cache, the player or the picture manager, for example after a test has ended early
        // on an ASSERT.
        AvgListParts::JoinAllWorkers();
        AvgHistoryThumbCache::Instance().Clear();
        AvgStandCheckTable::Instance().Clear();
        SetLogicalScreenSizeForTesting(KLibSize{0, 0});
        // The player and the picture manager are withdrawn while the members that own them still
        // exist; members are destroyed only after this body has finished.
        SetScenarioPlayerForTests(nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, nullptr);
    }

    IKCDBNode& Scenario() { return *player->scenario; }

    // A page's information: its event picture and one stand.
    static ref_ptr<IKCDBNode> PageInfo(std::int32_t eventPicture, std::int32_t standX, std::int32_t standY) {
        ref_ptr<IKCDBNode> info = ref_ptr<KLibCDBNode>::New();
        // For 0 the value is not written at all, so the page looks like one that never had an
        // event picture, not like one that stored a zero.
        if (eventPicture != 0) info->SetLong("plane/cg/no", eventPicture);
        info->SetString("history/thumbnail/stand/hana/cloth", "uniform");
        info->SetLong("history/thumbnail/stand/hana/face", 1);
        // Stand positions are in logical screen pixels, not thumbnail pixels: x 960 is drawn at
        // 160.
        info->SetLong("history/thumbnail/stand/hana/x", standX);
        info->SetLong("history/thumbnail/stand/hana/y", standY);
        return info;
    }

    // The four steps in order on this thread.
    template <class Thumb = AvgThumbSprite>
    static ref_ptr<Thumb> Build(IKStream* stream, IKCDBNode* info) {
        // The steps depend on each other: Setup takes the inputs, CreatePicture makes the picture,
        // LoadFromStream fills it and Compose draws the corrections over it. Null is accepted for
        // the stream and for the information. A temporary passed by the caller lives until the
        // call returns, so through all four steps.
        auto thumb = ref_ptr<Thumb>::New();
        thumb->Setup(kThumbWidth, kThumbHeight, stream, info);
        thumb->CreatePicture();
        thumb->LoadFromStream();
        thumb->Compose();
        return thumb;
    }

    // The thumbnail of the capture without any correction.
    std::vector<std::uint32_t> PlainCapture() {
        // Serves as the baseline for exact comparison: without information there is no cover and
        // no stand to draw. The same capture stream is read by several builds with no rewind in
        // between, so the tests count on each load starting at the beginning.
        ref_ptr<AvgThumbSprite> plain = Build(capture.Get(), nullptr);
        return PixelsOf(*plain->GetPicture());
    }

    ref_ptr<ThumbPictureMng> pictures = ref_ptr<ThumbPictureMng>::New();
    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
    ScopedStxFolder standFolder{"pic"};
    // Encoded anew for each test, since the fixture is constructed once per test.
    ref_ptr<IKStream> capture = StreamOf(JpegBytesOf(*CapturePicture()));
};

TEST_F(ThumbSpriteTest, SetupKeepsThePagesEventPictureAndItsStands) {
    ref_ptr<IKCDBNode> info = PageInfo(7, 960, 40);
    // A stand node without values still yields a record, with an empty cloth and face 0; Setup
    // does not filter it out.
    info->GetOrCreateNode("history/thumbnail/stand/mika");  // no values at all
    auto thumb = ref_ptr<AvgThumbSprite>::New();
    thumb->Setup(kThumbWidth, kThumbHeight, capture.Get(), info.Get());
    EXPECT_EQ(thumb->GetEventPicture(), 7);
    const std::vector<AvgThumbSprite::StandRecord>& stands = thumb->GetStands();
    // Fatal, because the lines below index into the vector.
    ASSERT_EQ(stands.size(), 2u);
    EXPECT_EQ(stands[0].name, "hana");
    EXPECT_EQ(stands[0].cloth, "uniform");
    EXPECT_EQ(stands[0].face, 1);
    EXPECT_EQ(stands[0].x, 960);
    EXPECT_EQ(stands[0].y, 40);
    EXPECT_EQ(stands[1].name, "mika");
    EXPECT_EQ(stands[1].cloth, "");
    EXPECT_EQ(stands[1].face, 0);

    // A page without an event picture: 0, written into the node as 0.
    ref_ptr<IKCDBNode> bare = ref_ptr<KLibCDBNode>::New();
    auto other = ref_ptr<AvgThumbSprite>::New();
    other->Setup(kThumbWidth, kThumbHeight, nullptr, bare.Get());
    EXPECT_EQ(other->GetEventPicture(), 0);
    ASSERT_NE(bare->GetData("plane/cg/no"), nullptr);
    EXPECT_TRUE(other->GetStands().empty());
}

TEST_F(ThumbSpriteTest, TheCaptureIsDecodedResizedAndShown) {
    ref_ptr<AvgThumbSprite> thumb = Build(capture.Get(), nullptr);
    IKBg* picture = thumb->GetPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetExtent()->width, kThumbWidth);
    EXPECT_EQ(picture->GetExtent()->height, kThumbHeight);
    EXPECT_FALSE(picture->HasAlpha());
    EXPECT_TRUE(Near(PixelAt(*picture, 40, 90), 0x2040C0u, 8)) << HexPixel(PixelAt(*picture, 40, 90));
    EXPECT_TRUE(Near(PixelAt(*picture, 280, 90), 0xE08020u, 8)) << HexPixel(PixelAt(*picture, 280, 90));
    // Compares addresses: the display sprite has to show the very picture object that was built,
    // not a copy with equal pixels.
    EXPECT_EQ(ThumbShownPicture(*thumb), picture);
}

TEST_F(ThumbSpriteTest, ACaptureThatDoesNotDecodeLeavesTheThumbnailEmpty) {
    // Taken as bytes so that one case can feed just the first 40 of them, a stream that starts
    // like a real file and breaks off.
    const std::vector<std::uint8_t> jpeg = StreamBytes(capture.Get());
    struct Case {
        const char* label;
        ref_ptr<IKStream> stream;
    };
    const Case cases[] = {
        {"no stream", ref_ptr<IKStream>()},
        {"an empty stream", StreamOf({})},
        {"not a picture", StreamOf({'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'})},
        {"a cut JPEG", StreamOf(std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 40))},
        {"a JPEG start and nothing else", StreamOf({0xFF, 0xD8, 0xFF})},
    };
    for (const Case& c : cases) {
        ref_ptr<AvgThumbSprite> thumb = Build(c.stream.Get(), nullptr);
        // The picture comes from CreatePicture, before decoding is tried, so it has to exist even
        // when the stream is null or unreadable.
        ASSERT_NE(thumb->GetPicture(), nullptr) << c.label;
        const std::vector<std::uint32_t> pixels = PixelsOf(*thumb->GetPicture());
        // The whole pixel is compared with 0, alpha included, so a partly decoded image left
        // behind would fail here.
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p == 0; })) << c.label;
    }
    // Failing to decode has to stay silent. The fixture clears the recorded boxes at the start, so
    // one found here would come from this test.
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(ThumbSpriteTest, TheEventPicturesCoverIsStretchedOverTheWholeThumbnail) {
    // A single flat colour stays the same when stretched from 16 by 9 to 320 by 180, so the result
    // can be checked exactly at each pixel. The key carries the "pic/" folder although the conceal
    // value is just "ev_cover".
    pictures->byName["pic/ev_cover"] = PictureOf(16, 9, false, kCoverColour);
    struct Case {
        const char* label;
        std::int32_t eventPicture;
        const char* conceal;  // null: no value
        bool covered;
    };
    const Case cases[] = {
        {"a cover", 1, "ev_cover", true},
        {"no conceal value", 1, nullptr, false},
        {"an empty conceal value", 1, "", false},
        {"a cover that does not load", 1, "missing", false},
        {"no event picture on the page", 0, "ev_cover", false},
    };
    // PageInfo puts a stand on each page. With its file absent it is not drawn, and the uncovered
    // cases can be compared with the plain capture.
    Scenario().SetString("stand/hana/stx", "absent.stx");  // the stand drops out
    const std::vector<std::uint32_t> plain = PlainCapture();
    for (const Case& c : cases) {
        // Removes the value of the previous case; otherwise the case without a conceal value would
        // still find "ev_cover" and be covered.
        Scenario().RemoveNode("cg");
        if (c.conceal) Scenario().SetString("cg/1/conceal", c.conceal);
        pictures->loads.clear();
        ref_ptr<AvgThumbSprite> thumb = Build(capture.Get(), PageInfo(c.eventPicture, 0, 0).Get());
        const std::vector<std::uint32_t> pixels = PixelsOf(*thumb->GetPicture());
        if (c.covered) {
            EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(),
                                    [](std::uint32_t p) { return (p & 0xFFFFFFu) == (kCoverColour & 0xFFFFFFu); }))
                << c.label;
            ASSERT_EQ(pictures->loads.size(), 1u);
            EXPECT_EQ(pictures->loads[0], (std::pair<std::string, std::int32_t>{"pic/ev_cover", 5}));
        } else {
            EXPECT_EQ(pixels, plain) << c.label;
        }
    }
}

TEST_F(ThumbSpriteTest, StandsAreComposedAgainAndDrawnAtTheirScaledPlaces) {
    struct Case {
        const char* label;
        std::int32_t x, y;
        KLibRect body;  // its place in the stand
        // The expected place is (position + body edge) / 6, cut at the thumbnail's edge. With the
        // offset: left (960 + 60) / 6 = 170, top (60 + 120) / 6 = 30, right (960 + 660) / 6 = 270,
        // bottom (60 + 420) / 6 = 80. The last case would reach 400 by 250 and is cut to 320 by
        // 180.
        KLibRect drawn;
    };
    // 320 of 1920: a sixth.
    const Case cases[] = {
        {"at x 960, 600 wide", 960, 0, {0, 0, 600, 300}, {160, 0, 260, 50}},
        {"with the body's offset", 960, 60, {60, 120, 660, 420}, {170, 30, 270, 80}},
        {"partly outside", 1800, 900, {0, 0, 600, 600}, {300, 150, 320, 180}},
    };
    int round = 0;
    for (const Case& c : cases) {
        // Each case has its own file name, so nothing remembered under an earlier name can be used
        // in its place.
        const std::string file = "hana_" + std::to_string(round++) + ".stx";
        standFolder.Write(file, StandFile("uniform", {1, 2}, c.body, kGreen));
        Scenario().SetString("stand/hana/stx", file);
        // The pair hana and uniform is the same in each round. Clearing the table makes the
        // kComposes checked at the end the result of this round's build.
        AvgStandCheckTable::Instance().Clear();
        ref_ptr<AvgThumbSprite> thumb = Build(capture.Get(), PageInfo(0, c.x, c.y).Get());
        IKBg& picture = *thumb->GetPicture();
        std::int32_t green = 0;
        // Starts inside out, so the first green pixel sets all four edges. If no pixel is green it
        // stays that way and cannot match an expected rectangle. Right and bottom are exclusive,
        // hence the x + 1 and y + 1 below.
        KLibRect found{kThumbWidth, kThumbHeight, 0, 0};
        for (std::int32_t y = 0; y < kThumbHeight; ++y)
            for (std::int32_t x = 0; x < kThumbWidth; ++x) {
                if ((PixelAt(picture, x, y) & 0xFFFFFFu) != (kGreen & 0xFFFFFFu)) continue;
                ++green;
                found = KLibRect{std::min(found.left, x), std::min(found.top, y), std::max(found.right, x + 1),
                                 std::max(found.bottom, y + 1)};
            }
        EXPECT_TRUE(SameRect(found, c.drawn)) << c.label << ": " << RectText(found);
        // The bounding box alone would not notice holes. Its area has to equal the number of green
        // pixels, 100 * 50 = 5000 in the first case, so the stand is solid up to its edges.
        EXPECT_EQ(green, (c.drawn.right - c.drawn.left) * (c.drawn.bottom - c.drawn.top)) << c.label;
        EXPECT_EQ(AvgStandCheckTable::Instance().Peek("hana", "uniform"), AvgStandCheckTable::kComposes);
    }
}

TEST_F(ThumbSpriteTest, StandsThatCannotBeFoundAreLeftOut) {
    standFolder.Write("hana.stx", StandFile("uniform", {1, 2}, KLibRect{0, 0, 600, 300}, kGreen));
    const std::vector<std::uint32_t> plain = PlainCapture();
    struct Case {
        const char* label;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*change)(IKCDBNode& scenario);
    };
    const Case cases[] = {
        {"no stand node", [](IKCDBNode& s) { s.RemoveNode("stand"); }},
        {"no stx value", [](IKCDBNode& s) { s.RemoveData("stand/hana/stx"); }},
        {"an stx that is a number", [](IKCDBNode& s) { s.SetLong("stand/hana/stx", 3); }},
        {"a stand file that does not exist", [](IKCDBNode& s) { s.SetString("stand/hana/stx", "nobody.stx"); }},
    };
    for (const Case& c : cases) {
        // The stand is rebuilt in full before each change, so a case differs from a working
        // scenario in one point only. The file written above would compose, which leaves the
        // change as the reason for a missing stand.
        Scenario().RemoveNode("stand");
        Scenario().SetString("stand/hana/stx", "hana.stx");
        Scenario().SetLong("stand/hana/face_map/uniform/1", 1);
        c.change(Scenario());
        ref_ptr<AvgThumbSprite> thumb = Build(capture.Get(), PageInfo(0, 960, 0).Get());
        EXPECT_EQ(PixelsOf(*thumb->GetPicture()), plain) << c.label;
    }
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(ThumbSpriteTest, AClothThatComposesWithNoFaceIsTriedOnceInTheRun) {
    // The file describes faces 5 and 6 only; the face map lists 1 and 2.
    standFolder.Write("hana.stx", StandFile("uniform", {5, 6}, KLibRect{0, 0, 600, 300}, kGreen));
    const std::vector<std::uint32_t> plain = PlainCapture();
    ref_ptr<AvgThumbSprite> first = Build(capture.Get(), PageInfo(0, 960, 0).Get());
    EXPECT_EQ(PixelsOf(*first->GetPicture()), plain);
    // The failure is remembered per pair of stand and cloth, and this entry is what holds the next
    // build back.
    EXPECT_EQ(AvgStandCheckTable::Instance().Peek("hana", "uniform"), AvgStandCheckTable::kFails);

    // Now a file that would compose: the pair is not tried again.
    standFolder.Write("hana_fixed.stx", StandFile("uniform", {1, 2}, KLibRect{0, 0, 600, 300}, kGreen));
    Scenario().SetString("stand/hana/stx", "hana_fixed.stx");
    ref_ptr<AvgThumbSprite> second = Build(capture.Get(), PageInfo(0, 960, 0).Get());
    // Still the bare capture although the new file describes face 1: the remembered failure
    // decides, not the file now named in the scenario.
    EXPECT_EQ(PixelsOf(*second->GetPicture()), plain);
    EXPECT_TRUE(pictures->raw->keys.empty());  // no layer of either file was loaded

    // Another cloth of the same stand is its own pair.
    ref_ptr<IKCDBNode> casual = PageInfo(0, 960, 0);
    casual->SetString("history/thumbnail/stand/hana/cloth", "casual");
    // Writes over the same file with a different cloth. The stand's name and file name stay as
    // they were, so what lets this build go ahead is the cloth in the pair.
    standFolder.Write("hana_fixed.stx", StandFile("casual", {1, 2}, KLibRect{0, 0, 600, 300}, kGreen));
    ref_ptr<AvgThumbSprite> third = Build(capture.Get(), casual.Get());
    // The pixel at (160, 0) is the top left corner of the drawn stand, from x 960 / 6.
    EXPECT_EQ((PixelAt(*third->GetPicture(), 160, 0) & 0xFFFFFFu), (kGreen & 0xFFFFFFu));
    EXPECT_EQ(AvgStandCheckTable::Instance().Peek("hana", "casual"), AvgStandCheckTable::kComposes);
}

TEST_F(ThumbSpriteTest, WithoutItsCaptureTheCorrectionsAreDrawnOnTheEmptyPicture) {
    standFolder.Write("hana.stx", StandFile("uniform", {1}, KLibRect{0, 0, 600, 300}, kGreen));
    auto thumb = ref_ptr<AvgThumbSprite>::New();
    // The page information is a temporary, and this reference to it is gone after the statement.
    // Compose runs later, so it has to work from what Setup kept.
    thumb->Setup(kThumbWidth, kThumbHeight, capture.Get(), PageInfo(0, 960, 0).Get());
    thumb->CreatePicture();
    // LoadFromStream is left out on purpose, so the picture is still blank when the stand is drawn
    // on it.
    thumb->Compose();
    IKBg& picture = *thumb->GetPicture();
    EXPECT_EQ(PixelAt(picture, 160, 0) & 0xFFFFFFu, kGreen & 0xFFFFFFu);
    // One pixel left of the stand must still be exactly 0; the scaled drawing may not bleed over
    // its edge.
    EXPECT_EQ(PixelAt(picture, 159, 0), 0u);
    EXPECT_EQ(PixelAt(picture, 40, 90), 0u);

    // Compose before any picture, or with a picture of no size: nothing.
    auto early = ref_ptr<AvgThumbSprite>::New();
    early->Compose();
    EXPECT_EQ(early->GetPicture(), nullptr);
    auto empty = ref_ptr<AvgThumbSprite>::New();
    // With a size of 0 by 0 the steps still run in their normal order. None of them may fail, and
    // the sprite ends up showing no picture.
    empty->Setup(0, 0, capture.Get(), nullptr);
    empty->CreatePicture();
    empty->LoadFromStream();
    empty->Compose();
    EXPECT_EQ(ThumbShownPicture(*empty), nullptr);
}

TEST_F(ThumbSpriteTest, AHistoryPageIsDecodedOnceAndShownFromTheCache) {
    standFolder.Write("hana.stx", StandFile("uniform", {1}, KLibRect{0, 0, 600, 300}, kGreen));
    ref_ptr<IKCDBNode> info = PageInfo(0, 960, 0);
    info->SetString("exec_ptr/label", "scene_02");
    info->SetLong("exec_ptr/lineno", 14);
    ref_ptr<AvgHistoryThumbSprite> first = Build<AvgHistoryThumbSprite>(capture.Get(), info.Get());
    EXPECT_FALSE(first->IsCached());
    // The key is the label and the line number joined by a dot, so both parts have to match for a
    // page to be found again.
    EXPECT_EQ(first->GetCacheKey(), "scene_02.14");
    ASSERT_TRUE(AvgHistoryThumbCache::Instance().Find("scene_02.14"));
    const std::vector<std::uint32_t> composed = PixelsOf(*first->GetPicture());
    EXPECT_EQ(PixelAt(*first->GetPicture(), 160, 0) & 0xFFFFFFu, kGreen & 0xFFFFFFu);

    // The page again, with a stand file that would now draw red, and a
    // capture that does not decode: the cached thumbnail is shown as it was.
    AvgHistoryThumbCache::Instance().Trim();  // clears the used mark
    standFolder.Write("hana_red.stx", StandFile("uniform", {1}, KLibRect{0, 0, 600, 300}, kRed));
    Scenario().SetString("stand/hana/stx", "hana_red.stx");
    ref_ptr<AvgHistoryThumbSprite> second = Build<AvgHistoryThumbSprite>(StreamOf({1, 2, 3}).Get(), info.Get());
    EXPECT_TRUE(second->IsCached());
    // The same object, not an equal copy. Building the second thumbnail may therefore not draw on
    // it, because the first thumbnail and the cache share it.
    EXPECT_EQ(second->GetPicture(), first->GetPicture());
    EXPECT_EQ(PixelsOf(*second->GetPicture()), composed);
    // Trim took the mark away but left the entry in place, so finding the mark again shows that
    // the second build set it.
    EXPECT_TRUE(AvgHistoryThumbCache::Instance().IsUsed("scene_02.14"));
    EXPECT_EQ(ThumbShownPicture(*second), first->GetPicture());
    EXPECT_EQ(AvgHistoryThumbCache::Instance().Size(), 1u);

    // Another line of the same label is another page.
    info->SetLong("exec_ptr/lineno", 15);
    ref_ptr<AvgHistoryThumbSprite> third = Build<AvgHistoryThumbSprite>(capture.Get(), info.Get());
    EXPECT_FALSE(third->IsCached());
    // The first thumbnail is still alive and holds its picture, so a new picture cannot happen to
    // have the same address.
    EXPECT_NE(third->GetPicture(), first->GetPicture());
    EXPECT_EQ(AvgHistoryThumbCache::Instance().Size(), 2u);
}

TEST_F(ThumbSpriteTest, AHistoryEntryTrimmedAwayAfterSetupIsBuiltAfresh) {
    ref_ptr<IKCDBNode> info = PageInfo(0, 0, 0);
    info->SetString("exec_ptr/label", "a");
    // The returned thumbnail is dropped at once; the build is done for the entry it leaves in the
    // cache.
    Build<AvgHistoryThumbSprite>(capture.Get(), info.Get());
    auto again = ref_ptr<AvgHistoryThumbSprite>::New();
    again->Setup(kThumbWidth, kThumbHeight, capture.Get(), info.Get());
    EXPECT_TRUE(again->IsCached());
    // Setup has already found the entry at this point. Emptying the cache now makes the later
    // steps cope with an entry that has vanished, by decoding the capture as for a new page.
    AvgHistoryThumbCache::Instance().Clear();
    again->CreatePicture();
    again->LoadFromStream();
    again->Compose();
    EXPECT_FALSE(again->IsCached());
    ASSERT_NE(again->GetPicture(), nullptr);
    EXPECT_TRUE(Near(PixelAt(*again->GetPicture(), 40, 90), 0x2040C0u, 8));
    // The information has a label but no line number, which counts as 0 in the key.
    EXPECT_TRUE(AvgHistoryThumbCache::Instance().Find("a.0"));

    // A page without information is not kept: it has no place to be found by.
    Build<AvgHistoryThumbSprite>(capture.Get(), nullptr);
    // The one entry is still "a.0"; the page without information has added nothing.
    EXPECT_EQ(AvgHistoryThumbCache::Instance().Size(), 1u);
}

TEST_F(ThumbSpriteTest, ListItemWorkersDecodeAndResizeTheirThumbnails) {
    const std::vector<std::uint32_t> expected = PlainCapture();
    const std::vector<std::uint8_t> jpeg = StreamBytes(capture.Get());
    // ThumbListItem keeps bare pointers to its stream and information, so these vectors own them.
    // They are declared before the store and therefore outlive it.
    std::vector<ref_ptr<IKStream>> streams;
    std::vector<ref_ptr<IKCDBNode>> infos;
    AvgListItemContainer store;
    for (std::int32_t i = 0; i < 4; ++i) {
        // Each item reads its own stream. A stream has one read position, and workers sharing it
        // would move it under each other.
        streams.push_back(StreamOf(jpeg));
        infos.push_back(ref_ptr<KLibCDBNode>::New());
        infos.back()->SetString("exec_ptr/label", "worker");
        infos.back()->SetLong("exec_ptr/lineno", i);
        auto item = ref_ptr<ThumbListItem>::New(kThumbWidth, kThumbHeight, streams.back().Get(), infos.back().Get());
        // Sets up the thumbnail and creates its picture on this thread, so both are ready before a
        // worker starts to load.
        item->Realize();
        store.AddItem(item.Get());
    }
    // The workers run in real time: a loaded machine may take long, so the
    // frames go on until a generous deadline rather than a frame count.
    bool allPrepared = false;
    const std::uint32_t start = platform::TickMilliseconds();
    while (!allPrepared && platform::TickMilliseconds() - start < 180000) {
        // Stands in for one frame of a screen: each pass moves the realization on and reports
        // through allPrepared whether the items are done.
        ScheduleListRealize(&store, 0, 3, allPrepared);
        platform::Sleep(1);
    }
    // Fatal, since reading the picture of an item whose worker is still running would be a race.
    ASSERT_TRUE(allPrepared);
    for (std::int32_t i = 0; i < 4; ++i) {
        auto* item = static_cast<ThumbListItem*>(store.GetItemAt(i));
        // The id is stored in RealizeInBackground, so this shows that loading did not happen on
        // the test's thread; the pixel comparison below shows that it did happen.
        EXPECT_NE(item->workerThread, std::this_thread::get_id());
        ASSERT_NE(item->thumb->GetPicture(), nullptr);
        EXPECT_EQ(PixelsOf(*item->thumb->GetPicture()), expected) << "item " << i;
        EXPECT_TRUE(AvgHistoryThumbCache::Instance().Find("worker." + std::to_string(i)));
    }
}

// A service of no interest, published and withdrawn to change the manager's
// tables while workers create their loaders and pictures.
class Placeholder final : public KLibCounted<IUnknown> {};
// An id of its own, so publishing and withdrawing the placeholder does not replace a service the
// decoding threads need.
constexpr IID kPlaceholderId = ParseGuid("{6A1F0C2E-5B7D-4E38-9C41-2D8E7F3A1B55}");

TEST_F(ThumbSpriteTest, ManyThreadsDecodeAndResizeAtOnceWhileServicesChange) {
    const std::vector<std::uint8_t> jpeg = StreamBytes(capture.Get());
    ref_ptr<IKBg> reference = NewPicture(kThumbWidth, kThumbHeight, false);
    {
        ref_ptr<IKBg> decoded;
        ASSERT_EQ(AvgThumbSprite::DecodeStream(capture.Get(), decoded), S_OK);
        // The reference goes through the same decode and resize as the threads, but alone and
        // before they start, so any difference later comes from running at the same time.
        ASSERT_EQ(LanczosResize(decoded.Get(), reference.Get()), S_OK);
    }
    const std::vector<std::uint32_t> expected = PixelsOf(*reference);
    constexpr int kThreads = 4;
    constexpr int kRounds = 3;
    std::atomic<int> running{kThreads};
    std::atomic<int> mismatches{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                // A fresh stream per round keeps the threads from sharing a read position; the
                // byte vector behind it is only read.
                ref_ptr<IKStream> stream = StreamOf(jpeg);
                ref_ptr<IKBg> decoded;
                ref_ptr<IKBg> target;
                if (FAILED(AvgThumbSprite::DecodeStream(stream.Get(), decoded)) ||
                    FAILED(CreateBg(target, kThumbWidth, kThumbHeight, false, false)) ||
                    FAILED(LanczosResize(decoded.Get(), target.Get()))) {
                    // Threads count problems and the main thread checks the totals at the end. A
                    // failed round moves on to the next one, so the thread still reaches the
                    // decrement of running that the main loop waits for.
                    ++failures;
                    continue;
                }
                if (PixelsOf(*target) != expected) ++mismatches;
            }
            --running;
        });
    }
    while (running.load() > 0) {
        GetInterfaceMng()->RegisterInstance(kPlaceholderId, ref_ptr<Placeholder>::New().Get());
        ref_ptr<IUnknown> found;
        // Holds a reference of its own for the rest of the pass, so the placeholder is released by
        // found after it has been withdrawn from the manager.
        GetInterfaceMng()->QueryInstance(kPlaceholderId, found.GetOutAddress());
        GetInterfaceMng()->RegisterInstance(kPlaceholderId, nullptr);
    }
    // A std::thread destroyed while still joinable ends the program. Joining also makes sure no
    // thread still uses the locals it captured by reference.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace

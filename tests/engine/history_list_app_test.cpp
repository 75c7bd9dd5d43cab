// The scrolling list of history thumbnails over the built sample, headless
// on the engine's real window, display, input and picture manager: sixty
// items each showing a thumbnail of a JPEG capture made here from the
// sample's backgrounds, prepared on list-item workers, with the stand
// "hana" of the page redrawn from its stand file and, on some pages, the
// event picture's cover from the sample; the arrows and the thumb are the
// sample's history pictures. Clicks on the arrows and a drag of the thumb
// scroll it through the owner loop the screens run, and the presenter's
// pixels show the thumbnails where the scroll put them.
//
// The stand is the sample's own "hana.stx": its thumbnail cloth "制服#"
// with face 1 merged into the body.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/mem_stream.h"
#include "image/bg_codec.h"
#include "image/bg_helpers.h"
#include "image/lanczos_resize.h"
#include "kernel/callback.h"
#include "kernel/logical_screen.h"
#include "platform/system/clock.h"
#include "platform/system/frame_timing.h"
#include "tests/engine/headless_ui_scene.h"
#include "tests/fixtures/stream_contents.h"
#include "sprite/picture/stx_file.h"
#include "tests/ui/thumb_list_item.h"
#include "tools/sample_assets/sample_list_pictures.h"
#include "tools/sample_assets/sample_stand.h"
#include "ui/history_thumb_cache.h"
#include "ui/list_control.h"
#include "ui/list_item_container.h"
#include "ui/scroll_pick.h"
#include "ui/stand_check_table.h"
#include "ui/ui_callback_status.h"

namespace {

using namespace sample_assets;

constexpr std::int32_t kItems = 60;
constexpr KLibSize kThumb{320, 180};
constexpr std::int32_t kGap = 10;
constexpr KLibRect kView{100, 100, 750, 860};
constexpr KLibPoint kUpArrow{780, 100};
constexpr KLibPoint kDownArrow{780, 820};
constexpr KLibRect kTrack{784, 150, 808, 810};
// The stand's place on the screen: its body (760, 180 in the figure) lands
// at (960, 0), a sixth of that in the thumbnail.
constexpr std::int32_t kStandX = 200;
constexpr std::int32_t kStandY = -180;
constexpr KLibPoint kStandInThumb{160, 0};

// Pages showing event picture 1, whose cover the sample's table names.
bool ShowsEventPicture(std::int32_t item) { return item % 4 == 0; }

std::vector<std::uint8_t> Encoded(const CLSID& saverClass, IKBg& picture) {
    ref_ptr<IKBgSaver> saver;
    EXPECT_EQ(GetInterfaceMng()->CreateInstance(saverClass, saver.GetOutAddress()), S_OK);
    auto stream = ref_ptr<KLibMemStream>::New();
    EXPECT_FALSE(FAILED(saver->Save(stream.Get(), &picture, nullptr)));
    return StreamBytes(stream.Get());
}

ref_ptr<IKStream> StreamOf(const std::vector<std::uint8_t>& bytes) {
    auto stream = ref_ptr<KLibMemStream>::New();
    stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    stream->Seek(0);
    return stream;
}

struct Store {
    AvgListItemContainer* Get() { return &items; }
    AvgListItemContainer items;
};

class HistoryListAppTest : public HeadlessUiScene {
protected:
    void SetUp() override {
        HeadlessUiScene::SetUp();
        if (HasFatalFailure()) return;
        SetLogicalScreenSizeForTesting(KLibSize{kFrameWidth, kFrameHeight});
        AvgHistoryThumbCache::Instance().Clear();
        AvgStandCheckTable::Instance().Clear();
    }
    void TearDown() override {
        if (display && display->GetRootJob()) display->GetRootJob()->Clear();
        AvgListParts::JoinAllWorkers();
        AvgHistoryThumbCache::Instance().Clear();
        SetLogicalScreenSizeForTesting(KLibSize{0, 0});
        HeadlessUiScene::TearDown();
    }

    // A page's information: its place, the stand, and the event picture.
    ref_ptr<IKCDBNode> PageInfo(std::int32_t item) {
        ref_ptr<IKCDBNode> info = ref_ptr<KLibCDBNode>::New();
        info->SetString("exec_ptr/label", "sample_page");
        info->SetLong("exec_ptr/lineno", item);
        info->SetLong("plane/cg/no", ShowsEventPicture(item) ? 1 : 0);
        info->SetString("history/thumbnail/stand/hana/cloth", "制服");
        info->SetLong("history/thumbnail/stand/hana/face", 1);
        info->SetLong("history/thumbnail/stand/hana/x", kStandX);
        info->SetLong("history/thumbnail/stand/hana/y", kStandY);
        return info;
    }

    // The screens' owner loop: the arrows step, the thumb jumps.
    void AnswerEvents(AvgListControl& list) {
        AvgUICallbackStatus record;
        while (list.PopEvent(record)) {
            events.push_back(record.name);
            if (record.name == "scr_pick" && !record.values.empty()) lastPickValue = record.values.back();
            if (record.name == "btn_up") list.ScrollUp(1);
            if (record.name == "btn_down") list.ScrollDown(1);
            if (record.name == "scr_pick" && !record.values.empty()) list.ScrollTo(record.values.back());
        }
    }
    void RunFrames(AvgListControl& list, int count) {
        for (int i = 0; i < count; ++i) {
            Frame();
            AnswerEvents(list);
        }
    }

    // Frames until every item's worker was joined; the workers run in real
    // time, so the loop gives them some.
    bool PrepareAll(AvgListControl& list, Store& store) {
        const std::uint32_t start = platform::TickMilliseconds();
        while (platform::TickMilliseconds() - start < 180000) {
            RunFrames(list, 1);
            bool all = true;
            for (std::int32_t i = 0; i < kItems && all; ++i) {
                AvgListParts* item = store.items.GetItemAt(i);
                all = item && item->GetWorkerState() == AvgListParts::kWorkerJoined;
            }
            if (all) return true;
            platform::Sleep(2);
        }
        return false;
    }

    // The thumbnail the test expects of a page without event picture: the
    // capture decoded and resized as the engine does, and the sample's
    // "制服#" body with face 1 drawn over it at a sixth of its size.
    std::vector<std::uint32_t> ExpectedThumb(IKStream& capture) {
        ref_ptr<IKBg> decoded;
        ref_ptr<IKBg> thumb;
        EXPECT_EQ(AvgThumbSprite::DecodeStream(&capture, decoded), S_OK);
        EXPECT_EQ(CreateBg(thumb, kThumb.width, kThumb.height, false, false), S_OK);
        EXPECT_EQ(LanczosResize(decoded.Get(), thumb.Get()), S_OK);
        KLibStxFile file;
        KLibStxData stand;
        EXPECT_EQ(file.Open("pic/hana.stx"), S_OK);
        EXPECT_EQ(file.GetData("制服#", 1, &stand, true), S_OK);
        if (IKBg* body = stand.body.Get()) {
            const KLibSize size{(kHanaBodyRect.right - kHanaBodyRect.left) / 6,
                                (kHanaBodyRect.bottom - kHanaBodyRect.top) / 6};
            thumb->Blt(body, kStandInThumb.x, kStandInThumb.y, 255, body->GetRect(), &size, thumb->GetRect(),
                       kBltNormal);
        }
        std::vector<std::uint32_t> colours;
        for (std::int32_t y = 0; y < kThumb.height; ++y)
            for (std::int32_t x = 0; x < kThumb.width; ++x) colours.push_back(thumb->GetLines()[y][x] & 0xFFFFFFu);
        return colours;
    }

    // Where an item lies on the screen at a scroll position.
    static KLibRect ItemArea(std::int32_t item, std::int32_t scroll) {
        const std::int32_t left = kView.left + (item % 2) * (kThumb.width + kGap);
        const std::int32_t top = kView.top - scroll + (item / 2) * (kThumb.height + kGap);
        return {left, top, left + kThumb.width, top + kThumb.height};
    }

    // Every item lying wholly inside the view at the scroll position shows
    // its thumbnail there: the decoded capture with the stand, or, on a page
    // with the event picture, the cover under the stand. Returns how many
    // items were checked.
    int CheckVisibleThumbnails(std::int32_t scroll) {
        int checked = 0;
        for (std::int32_t i = 0; i < kItems; ++i) {
            const KLibRect area = ItemArea(i, scroll);
            if (area.top < kView.top || area.bottom > kView.bottom) continue;
            ++checked;
            if (!ShowsEventPicture(i)) {
                EXPECT_EQ(Difference(area, ExpectedThumb(*captures[i % 2])), "") << "item " << i << " at " << scroll;
                continue;
            }
            EXPECT_EQ(Presented(area.left + 2, area.top + 2), kEventCoverVeil & 0xFFFFFFu) << "item " << i;
            // The cover's mark, stretched by two thirds, beside the stand.
            EXPECT_EQ(Presented(area.left + 140, area.top + 90), kEventCoverMarkColour & 0xFFFFFFu) << "item " << i;
            EXPECT_EQ(Presented(area.left + kStandInThumb.x, area.top + kStandInThumb.y),
                      kHanaBodySeifuku.colour & 0xFFFFFFu)
                << "item " << i;
        }
        return checked;
    }

    std::vector<ref_ptr<IKStream>> captures;
    std::vector<std::string> events;
    std::int32_t lastPickValue = -1;
};

TEST_F(HistoryListAppTest, SixtyThumbnailsScrollByTheArrowsAndTheThumb) {
    // The captures: the two backgrounds as the game's JPEG saver writes them.
    for (const char* background : {"pic/bg_school", "pic/bg_park"}) {
        ref_ptr<IKBg> picture = LoadSamplePicture(background);
        ASSERT_TRUE(picture.IsValid()) << background;
        captures.push_back(StreamOf(Encoded(CLSID_KLibJPEGSaver, *picture)));
    }
    ref_ptr<IKBg> upPicture = LoadSamplePicture("pic/parts/history/btn_up.png");
    ref_ptr<IKBg> downPicture = LoadSamplePicture("pic/parts/history/btn_down.png");
    ref_ptr<IKBg> thumbPicture = LoadSamplePicture("pic/parts/history/scr_pick.png");
    ref_ptr<IKBg> gripPicture = LoadSamplePicture("pic/parts/history/scr_pick_center.png");
    ASSERT_TRUE(upPicture && downPicture && thumbPicture && gripPicture);

    // Each item decodes a capture of its own.
    std::vector<ref_ptr<IKStream>> itemStreams;
    std::vector<ref_ptr<IKCDBNode>> infos;
    Store store;
    for (std::int32_t i = 0; i < kItems; ++i) {
        itemStreams.push_back(StreamOf(StreamBytes(captures[i % 2].Get())));
        infos.push_back(PageInfo(i));
        store.items.AddItem(
            ref_ptr<ThumbListItem>::New(kThumb.width, kThumb.height, itemStreams.back().Get(), infos.back().Get())
                .Get());
    }

    auto list = ref_ptr<AvgListControl>::New();
    list->viewRect = kView;
    list->clipRect = kView;
    Root()->AddChild(list.Get(), 0);
    auto provider = MakeCallback(&store, &Store::Get);
    list->SetItemProvider(provider.Get());
    AvgUICallbackStatus up;
    up.name = "btn_up";
    AvgUICallbackStatus down;
    down.name = "btn_down";
    AvgUICallbackStatus pick;
    pick.name = "scr_pick";
    list->AddScrollButton(kUpArrow.x, kUpArrow.y, upPicture.Get(), up);
    list->AddScrollButton(kDownArrow.x, kDownArrow.y, downPicture.Get(), down);
    list->SetScrollPick(thumbPicture.Get(), kTrack, pick);
    list->SetScrollPickImage(gripPicture.Get());
    AvgScrollPick& thumb = *list->GetScrollPick();

    ASSERT_TRUE(PrepareAll(*list, store));
    RunFrames(*list, 3);
    EXPECT_EQ(list->GetColumnCount(), 2);
    EXPECT_EQ(list->GetContentLength(), 30 * kThumb.height + 29 * kGap);
    EXPECT_EQ(AvgHistoryThumbCache::Instance().Size(), static_cast<std::size_t>(kItems));
    EXPECT_EQ(AvgStandCheckTable::Instance().Peek("hana", "制服"), AvgStandCheckTable::kComposes);
    // The thumb shows the view's share of the content: 660 x 760 / 5690.
    EXPECT_EQ(thumb.GetThumbLength(), 88);
    EXPECT_EQ(CheckVisibleThumbnails(0), 8);

    // A click on the down arrow: one step of a tenth of the view.
    const KLibPoint downCentre{kDownArrow.x + kScrollArrowSize / 2, kDownArrow.y + kScrollArrowSize / 2};
    PointTo(downCentre.x, downCentre.y);
    RunFrames(*list, 2);
    PressLeft(downCentre.x, downCentre.y, true);
    RunFrames(*list, 3);
    PressLeft(downCentre.x, downCentre.y, false);
    RunFrames(*list, 10);
    EXPECT_EQ(events, std::vector<std::string>{"btn_down"});
    EXPECT_EQ(list->GetScrollPosition(), 76);
    EXPECT_EQ(static_cast<std::int32_t>(thumb.GetPositionPtr()->y), thumb.ValueToPos(76));
    EXPECT_GT(CheckVisibleThumbnails(76), 0);

    // The thumb dragged 200 pixels down: the list follows to the value it
    // sends.
    events.clear();
    const std::int32_t thumbTop = static_cast<std::int32_t>(thumb.GetPositionPtr()->y);
    const KLibPoint grab{kTrack.left + 12, thumbTop + thumb.GetThumbLength() / 2};
    PointTo(grab.x, grab.y);
    RunFrames(*list, 2);
    PressLeft(grab.x, grab.y, true);
    RunFrames(*list, 2);
    for (std::int32_t step = 1; step <= 4; ++step) {
        PointTo(grab.x, grab.y + step * 50);
        RunFrames(*list, 1);
    }
    PressLeft(grab.x, grab.y + 200, false);
    RunFrames(*list, 12);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "scr_pick");
    const std::int32_t scrolled = list->GetScrollPosition();
    EXPECT_EQ(lastPickValue, thumb.PosToValue(thumbTop + 200));
    EXPECT_EQ(scrolled, lastPickValue);
    EXPECT_NEAR(scrolled, 1792, 2);  // 208 of 572 track pixels of 4930
    // Back on the scroll position once the drag ended.
    EXPECT_EQ(static_cast<std::int32_t>(thumb.GetPositionPtr()->y), thumb.ValueToPos(scrolled));
    EXPECT_GE(CheckVisibleThumbnails(scrolled), 6);

    // The up arrow steps back a tenth of the view.
    events.clear();
    const KLibPoint upCentre{kUpArrow.x + kScrollArrowSize / 2, kUpArrow.y + kScrollArrowSize / 2};
    PointTo(upCentre.x, upCentre.y);
    RunFrames(*list, 2);
    PressLeft(upCentre.x, upCentre.y, true);
    RunFrames(*list, 3);
    PressLeft(upCentre.x, upCentre.y, false);
    RunFrames(*list, 10);
    EXPECT_EQ(events, std::vector<std::string>{"btn_up"});
    EXPECT_EQ(list->GetScrollPosition(), scrolled - 76);
    EXPECT_GE(CheckVisibleThumbnails(scrolled - 76), 6);

    Root()->Clear();
}

}  // namespace

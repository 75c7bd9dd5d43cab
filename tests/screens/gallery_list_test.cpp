// The gallery's lists and items under the real root job and list kit: what
// each item shows for its seen flags, the completion of each character, the
// refresh after a replay, the wheel and page scrolling and the "push" that a
// pressed item becomes.
#include <gtest/gtest.h>

#include "device/input.h"
#include "screens/gallery/mem_thumb_list.h"
#include "sprite/picture/sprite_bg.h"
#include "tests/screens/gallery_fixture.h"
#include "ui/scroll_pick.h"

namespace gallery_list_test {

// Each helper sets a list up, hangs it under the root and runs one frame, so a test starts with a
// list that has already been through a frame. The tests store their CGs and scenes before they
// call a helper. The returned reference keeps the list alive after it is detached.
class GalleryListTest : public GalleryFixture {
protected:
    ref_ptr<MemThumbCgListMenu> CgList(std::int32_t code) {
        auto list = ref_ptr<MemThumbCgListMenu>::New(code);
        list->Setup();
        root->AddChild(list.Get(), 100);
        Frame();
        return list;
    }
    ref_ptr<MemThumbEvListMenu> SceneList(std::int32_t code) {
        auto list = ref_ptr<MemThumbEvListMenu>::New(code);
        list->Setup();
        root->AddChild(list.Get(), 100);
        Frame();
        return list;
    }
    // One CG per group: 0, 200, 400, ... enough rows to scroll.
    void AddManyGroups(std::int32_t count) {
        // Counting starts at 1, so the ids run from 200 to count * 200. Spacing them by 200 gives
        // every CG a group, and so an item, of its own.
        for (std::int32_t i = 1; i <= count; ++i) AddCg(i * 200, "r");
    }
};

TEST_F(GalleryListTest, ACgItemShowsItsFirstSeenVariationAndItsFrameByItsSeenFlags) {
    // One seen variation is enough to enable the item, while completion needs all three. In the
    // second case 1000 is unseen, so both the first seen id and the thumbnail move on to 1001.
    const struct {
        std::vector<bool> seen;  // of 1000, 1001, 1002
        bool enabled;
        bool complete;
        const char* thumbnail;
        std::int32_t firstSeen;
    } cases[] = {
        {{false, false, false}, false, false, "pic/parts/memory/dmy_thumb.png", -1},
        {{false, true, false}, true, false, "pic/th1001", 1001},
        {{true, true, true}, true, true, "pic/th1000", 1000},
    };
    for (const auto& c : cases) {
        // The seen flags live in this store. A new one per case keeps flags of the case before
        // from leaking in.
        player->global = ref_ptr<KLibCDBNode>::New();
        for (std::int32_t i = 0; i < 3; ++i) AddCg(1000 + i, "r", c.seen[static_cast<std::size_t>(i)]);
        const ref_ptr<MemThumbCgListMenu> list = CgList('r');
        // Ids 1000 to 1002 fall into the same group of 200, so they are three variations of item
        // 0.
        MemCgThumbItem* item = list->GetCgItem(0);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->IsRealized());
        EXPECT_EQ(item->IsEnable(), c.enabled);
        EXPECT_EQ(item->IsComplete(), c.complete);
        EXPECT_EQ(item->GetFirstSeen(), c.firstSeen);
        EXPECT_EQ(PictureOf(item->GetThumbnail()), Served(c.thumbnail));
        list->Detach();
    }
}

TEST_F(GalleryListTest, ASceneItemShowsItsCgThumbnailOnceSeen) {
    // This CG is left unseen on purpose: the scene's own flag decides whether its thumbnail shows,
    // and the CG number only says which picture that is.
    AddCg(1205, "r");
    AddEvent(1, "r", "seen_label", 1205, true);
    AddEvent(2, "r", "unseen_label", 1205, false);
    const ref_ptr<MemThumbEvListMenu> list = SceneList('r');
    ASSERT_EQ(list->GetItemCount(), 2);
    auto* seen = static_cast<MemThumbItem*>(list->GetItem(0));
    auto* unseen = static_cast<MemThumbItem*>(list->GetItem(1));
    EXPECT_EQ(PictureOf(seen->GetThumbnail()), Served("pic/th1205"));
    EXPECT_TRUE(seen->IsEnable());
    EXPECT_EQ(PictureOf(unseen->GetThumbnail()), Served("pic/parts/memory/dmy_thumb.png"));
    EXPECT_FALSE(unseen->IsEnable());
    // One of the two scenes is seen, which makes 50 percent.
    EXPECT_EQ(list->GetCompletion(), 50);
}

TEST_F(GalleryListTest, AnEntryWithoutTypeCountsForEveryCharacter) {
    AddCg(5, "", true);
    AddCg(1000, "r");
    for (const std::int32_t code : {'r', 's', 'h', 'm'}) {
        const ref_ptr<MemThumbCgListMenu> list = CgList(code);
        // For 'r' both entries count, and one of the two is seen: 50. The other characters have
        // just the untyped entry, which is seen: 100.
        EXPECT_EQ(list->GetCompletion(), code == 'r' ? 50 : 100) << static_cast<char>(code);
        list->Detach();
    }
}

TEST_F(GalleryListTest, ARefreshShowsANewlySeenVariationAtOnce) {
    AddCg(1000, "r", true);
    AddCg(1001, "r");
    const ref_ptr<MemThumbCgListMenu> list = CgList('r');
    EXPECT_EQ(list->GetCompletion(), 50);
    EXPECT_FALSE(list->GetCgItem(0)->IsComplete());
    // The flag is written straight into the store, so the list learns of it through Refresh.
    // Completion goes from one of two to two of two.
    player->global->SetLong("cg/1001", 1);
    list->Refresh();
    EXPECT_EQ(list->GetCompletion(), 100);
    EXPECT_TRUE(list->GetCgItem(0)->IsComplete());
    // The thumbnail stays the same, because 1000 is still the first seen variation.
    EXPECT_EQ(PictureOf(list->GetCgItem(0)->GetThumbnail()), Served("pic/th1000"));
}

TEST_F(GalleryListTest, APressedItemBecomesAPushAtTheEndOfTheQueueWithEveryItemOff) {
    AddCg(1000, "r", true);
    AddCg(1400, "r", true);
    const ref_ptr<MemThumbCgListMenu> list = CgList('r');
    MemCgThumbItem* item = list->GetCgItem(1);
    item->SetOn(true);
    item->OnPressState(false, true);
    // The press first leaves an "on" event in the queue. The next frame turns it into "push" and
    // switches the item off again.
    ASSERT_EQ(list->PeekEventName(), "on");
    Frame();
    EXPECT_FALSE(item->IsOn());
    AvgUICallbackStatus record;
    ASSERT_TRUE(list->PopEvent(record));
    EXPECT_EQ(record.name, "push");
    EXPECT_EQ(record.index, 1);
    // This has to be an ASSERT, since index 200 is read below.
    ASSERT_EQ(record.values.size(), 201u);
    EXPECT_EQ(record.values[0], 1400);
    EXPECT_EQ(record.values[200], 1);
}

TEST_F(GalleryListTest, ASceneItemReportsWhetherItMayBeReplayed) {
    AddEvent(3, "r", "a", 0, true);
    AddEvent(4, "r", "b", 0, false);
    const ref_ptr<MemThumbEvListMenu> list = SceneList('r');
    // Both items are pressed before a frame runs, and two frames pass before the queue is read.
    // The pushes come out in the order of the presses.
    for (std::int32_t i = 0; i < 2; ++i) static_cast<MemThumbItem*>(list->GetItem(i))->OnPressState(true, false);
    Frame();
    Frame();
    AvgUICallbackStatus first, second;
    ASSERT_TRUE(list->PopEvent(first));
    ASSERT_TRUE(list->PopEvent(second));
    EXPECT_EQ(first.name, "push");
    EXPECT_EQ(first.values, (std::vector<std::int32_t>{3}));
    // The scene's number travels in the values and the answer in the strings: "look" for a seen
    // scene, "no" for an unseen one.
    EXPECT_EQ(first.strings, (std::vector<std::string>{"look"}));
    EXPECT_EQ(second.values, (std::vector<std::int32_t>{4}));
    EXPECT_EQ(second.strings, (std::vector<std::string>{"no"}));
}

TEST_F(GalleryListTest, TheWheelAndThePageActionsScrollBySteps) {
    // The scroll area is 200 high: one step is 20 pixels.
    const struct {
        // A notch is 120, and a negative value scrolls down: -240 gives two steps, 40. Half a
        // notch, -60, gives none, and scrolling up from the top stays at 0.
        std::int32_t wheel;
        std::uint32_t pageDown;
        // Page down moves by the full height, 200. Once the key has been held for more than 1000
        // the move is five times that, so 1000 still gives 200 and 1001 gives 1000. A long hold
        // without the triggered state moves nothing.
        std::uint32_t held;
        std::int32_t target;
    } cases[] = {
        {-120, 0, 0, 20},  {-240, 0, 0, 40},  {-60, 0, 0, 0}, {120, 0, 0, 0},
        {0, kActionTriggered, 0, 200}, {0, kActionTriggered, 1000, 200}, {0, kActionTriggered, 1001, 1000},
        {0, kActionHeld, 2000, 0},
    };
    AddManyGroups(60);
    for (const auto& c : cases) {
        // A new list per case makes the target start from 0.
        const ref_ptr<MemThumbCgListMenu> list = CgList('r');
        wheel->wheel = c.wheel;
        if (c.pageDown) keys->actions[kActionPageDown] = c.pageDown;
        keys->holds[kActionPageDown] = c.held;
        Frame();
        // The input must be reset here, because CgList runs a frame of its own in the next case
        // and would scroll by what is left over.
        wheel->wheel = 0;
        keys->actions.clear();
        keys->holds.clear();
        EXPECT_EQ(list->GetScrollTarget(), c.target) << c.wheel << " " << c.pageDown << " " << c.held;
        list->Detach();
        Frame();
    }
}

}  // namespace gallery_list_test

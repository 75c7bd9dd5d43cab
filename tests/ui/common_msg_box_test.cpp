// The message box fits its frame to the text, fades with the screen-effect
// setting, and is done at its time limit, its "ok" button or any key; the
// modal wait runs the player's pending request; the busy box dims and
// always leaves the tree.
#include "ui/common_msg_box.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "kernel/app_exception.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite_box.h"
#include "sprite/text/text_sprite.h"
#include "tests/ui/common_window_fixture.h"
#include "ui/pt_button.h"

namespace {

std::vector<KLibJob*> ChildrenOf(KLibJob& job) {
    std::vector<KLibJob*> children;
    KLibJob::EnumHandle* handle = job.EnumChildren();
    while (KLibJob* child = job.NextChild(handle)) children.push_back(child);
    job.EndEnumChildren(handle);
    return children;
}

class CommonMsgBoxTest : public CommonWindowFixture {
protected:
    CommonMsgBoxTest() {
        // 100 x 60: text area (10, 10) to (90, 50), middle (20, 20) to (80, 40).
        pictures->pictures["pic/parts/common/cmn_window.png"] =
            MakeWindowPicture(100, 60, KLibRect{10, 10, 90, 50}, KLibRect{20, 20, 80, 40});
        ref_ptr<IKBg> yesno = MakeWindowPicture(120, 80, KLibRect{10, 10, 110, 40}, KLibRect{20, 20, 100, 40});
        AddLayer(*yesno, "%no", 0, KLibRect{70, 50, 100, 70});
        pictures->pictures["pic/parts/common/cmn_window_yesno.png"] = yesno;
        ref_ptr<IKBg> buttons = MakeStateStrip(30, 20, {{"off"}, {"on"}, {"off focus", "add"}});
        AddLayer(*buttons, "%parts", 0, KLibRect{0, 0, 30, 20}, "ok");
        pictures->pictures["pic/parts/common/cmn_buttons.png"] = buttons;
    }

    ref_ptr<AvgCommonMsgBox> NewBox(const char* text, std::int32_t type, std::int32_t limit) {
        auto box = ref_ptr<AvgCommonMsgBox>::New();
        box->SetText(text);
        box->SetType(type);
        box->SetTimeLimit(limit);
        root->AddChild(box.Get(), 300);
        return box;
    }
};

TEST_F(CommonMsgBoxTest, TheFrameFitsTheTextAndTheButtonKeepsItsCornerDistance) {
    auto box = NewBox("メッセージ", AvgCommonMsgBox::kTypeOkButton, 0);
    std::int32_t textWidth = 0;
    std::int32_t textHeight = 0;
    box->GetTextSprite()->GetSize(textWidth, textHeight);
    // Cell 120 x 80 with a text area of 100 x 30.
    const std::int32_t width = textWidth + 20;
    const std::int32_t height = std::max(textHeight + 50, 80 - 20);
    std::int32_t w = 0;
    std::int32_t h = 0;
    box->GetSize(w, h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    std::int32_t x = 0;
    std::int32_t y = 0;
    box->GetTextSprite()->GetPositionXY(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
    ASSERT_NE(box->GetOkButton(), nullptr);
    box->GetOkButton()->GetPositionXY(x, y);
    EXPECT_EQ(x, width - 120 + 70);
    EXPECT_EQ(y, height - 80 + 50);
}

TEST_F(CommonMsgBoxTest, OtherTypesAndMissingPicturesLayOutLikeText) {
    pictures->pictures.erase("pic/parts/common/cmn_window.png");
    for (std::int32_t type : {0, 2}) {
        SCOPED_TRACE(type);
        auto box = NewBox("メッセージ", AvgCommonMsgBox::kTypeOkButton, 0);
        box->SetType(type);  // a button made before goes
        std::int32_t textWidth = 0;
        std::int32_t textHeight = 0;
        box->GetTextSprite()->GetSize(textWidth, textHeight);
        std::int32_t w = 0;
        std::int32_t h = 0;
        box->GetSize(w, h);
        EXPECT_EQ(w, textWidth);
        EXPECT_EQ(h, textHeight);
        EXPECT_EQ(box->GetOkButton(), nullptr);
        EXPECT_FALSE(box->GetFrameSprite()->IsVisible());
    }
}

TEST_F(CommonMsgBoxTest, AWideTextWrapsAtFourFifthsOfTheScreen) {
    SetLogicalScreenSizeForTesting(KLibSize{200, 480});
    auto box = NewBox("とても長いメッセージがここに書かれていて一行には収まりません", 0, 0);
    std::int32_t width = 0;
    std::int32_t height = 0;
    box->GetTextSprite()->GetSize(width, height);
    EXPECT_EQ(width, 160);
    auto shortBox = NewBox("短い", 0, 0);
    std::int32_t shortWidth = 0;
    std::int32_t shortHeight = 0;
    shortBox->GetTextSprite()->GetSize(shortWidth, shortHeight);
    EXPECT_LT(shortWidth, 160);
    EXPECT_GT(height, shortHeight);
}

TEST_F(CommonMsgBoxTest, FadeTimesFollowTheScreenEffect) {
    struct Case {
        const char* effect;
        std::uint32_t openMs;
        std::uint32_t closeMs;
    };
    const Case cases[] = {{"none", 3, 2}, {"high", 60, 40}, {"normal", 300, 200}, {"other", 300, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        SetScreenEffect(c.effect);
        auto box = NewBox("文", 0, 0);
        box->SetState("open");
        Frame(1000);
        EXPECT_TRUE(box->IsInputLocked());
        Frame(1000 + c.openMs - 1);
        EXPECT_TRUE(box->IsBusy());
        EXPECT_LT(box->GetOpacity(), 255);
        Frame(1000 + c.openMs);
        EXPECT_FALSE(box->IsBusy());
        EXPECT_EQ(box->GetOpacity(), 255);
        EXPECT_FALSE(box->IsInputLocked());
        box->SetState("close");
        Frame(5000);
        Frame(5000 + c.closeMs - 1);
        EXPECT_TRUE(box->IsBusy());
        EXPECT_GT(box->GetOpacity(), 0);
        Frame(5000 + c.closeMs);
        EXPECT_FALSE(box->IsBusy());
        EXPECT_EQ(box->GetOpacity(), 0);
        root->Clear();
    }
}

TEST_F(CommonMsgBoxTest, DoneAtTheLimitAfterTheOpeningOrAtAnyKey) {
    auto box = NewBox("文", 0, 3000);
    box->SetState("open");
    Frame(1000);
    Press('A');
    EXPECT_TRUE(box->IsDone());  // any key, even while opening
    keyboard->actions.clear();
    Frame(1300);  // the opening ends: the limit counts from here
    EXPECT_FALSE(box->IsBusy());
    Frame(4300);
    EXPECT_FALSE(box->IsDone());
    Frame(4301);
    EXPECT_TRUE(box->IsDone());
}

// The "ok" box has the keyboard's focus on its button once it has opened:
// Return (pressed, then let go) presses it, the cancel action closes the box
// as it answers the yes/no question; other keys and a click beside the
// button do nothing, and a click on the button ends it.
TEST_F(CommonMsgBoxTest, TheOkBoxEndsOnReturnTheCancelActionOrItsButtonOnly) {
    struct Case {
        const char* name;
        std::vector<std::map<std::uint32_t, std::uint32_t>> frames;  // actions of the frames after the opening
        bool click;
        bool done;
    };
    constexpr std::uint32_t kDown = kActionPressed | kActionTriggered | kActionHeld;
    const std::vector<Case> cases = {
        {"Return pressed and let go", {{{kActionEnter, kDown}}, {{kActionEnter, kActionReleased}}}, false, true},
        {"Return held, not yet let go", {{{kActionEnter, kDown}}, {{kActionEnter, kActionHeld}}}, false, false},
        {"the cancel action", {{{kActionCancel, kDown}}}, false, true},
        {"another key and a click beside the button", {{{'A', kDown}, {kActionLeftButton, kDown}}}, false, false},
        {"the button clicked", {}, true, true},
    };
    std::uint32_t now = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = NewBox("文", AvgCommonMsgBox::kTypeOkButton, 0);
        box->SetState("open");
        Frame(now);
        Frame(now + 300);
        ASSERT_FALSE(box->IsBusy());
        std::uint32_t t = now + 316;
        Frame(t);
        EXPECT_TRUE(box->GetOkButton()->HasFocus()) << "the button takes the focus once the box has opened";
        for (const auto& actions : c.frames) {
            keyboard->actions = actions;
            Frame(t += 16);
        }
        // The wait asks after the frame, with that frame's input.
        keyboard->actions = c.frames.empty() ? std::map<std::uint32_t, std::uint32_t>{} : c.frames.back();
        if (c.click) box->GetOkButton()->SetOn(true);
        EXPECT_EQ(box->IsDone(), c.done);
        keyboard->actions.clear();
        root->Clear();
        now = t + 1000;
    }
}

// As the resume notice waits: Return ends the modal wait of an "ok" box;
// the key pressed before it did not.
TEST_F(CommonMsgBoxTest, ShowMessageAndWaitOfAnOkBoxEndsAtReturn) {
    SetScreenEffect("none");
    UseApp();
    beforeFrame = [&](std::int32_t frame) {
        if (frame == 10) Press('Z');
        if (frame == 20) Press(kActionEnter);
        if (frame == 21) Press(kActionEnter, kActionReleased);
    };
    ShowMessageAndWait("前回終了時の続きをロードします。", AvgCommonMsgBox::kTypeOkButton, 0, 300);
    EXPECT_GT(appFrames, 21);
    EXPECT_LT(appFrames, 30);
    Frame(appNow);
    EXPECT_TRUE(ChildrenOf(*root).empty());
}

TEST_F(CommonMsgBoxTest, ShowMessageAndWaitRunsRequestsAndClosesPastTheLimit) {
    SetScreenEffect("none");
    UseApp();
    appStep = 100;
    ShowMessageAndWait("待ちます", 0, 3000, 300);
    // Frames at 1000 (opening starts), 1100 (opened: the limit counts from
    // 1100), ... 4100 (exactly 3000: not yet), 4200 (done); then closing.
    EXPECT_EQ(player->pendingRequestRuns, 31);
    Frame(appNow);
    EXPECT_TRUE(ChildrenOf(*root).empty());
}

TEST_F(CommonMsgBoxTest, ShowMessageAndWaitEndsAtAKeyCentredAboveTheMiddle) {
    UseApp();
    std::vector<std::int32_t> seenAt;
    beforeFrame = [&](std::int32_t frame) {
        if (frame == 40) Press('Z');
        for (KLibJob* child : ChildrenOf(*root)) {
            if (auto* box = dynamic_cast<AvgCommonMsgBox*>(child)) {
                std::int32_t x = 0, y = 0, w = 0, h = 0;
                box->GetPositionXY(x, y);
                box->GetSize(w, h);
                seenAt = {x, y, w, h};
            }
        }
    };
    ShowMessageAndWait("押してください", 0, 0, 300);
    ASSERT_EQ(seenAt.size(), 4u);
    EXPECT_EQ(seenAt[0], 320 - seenAt[2] / 2);
    EXPECT_EQ(seenAt[1], 240 - seenAt[3] / 2 - 40);
    EXPECT_GT(appFrames, 40);
    EXPECT_LT(appFrames, 60);  // 200 ms of closing at 16 ms a frame
}

TEST_F(CommonMsgBoxTest, TheBusyBoxDimsAndClosesOnce) {
    SetScreenEffect("high");
    UseApp();
    {
        AvgScopedMsgBox busy("セーブ中です……", true, 1001);
        ASSERT_NE(busy.GetBackdrop(), nullptr);
        std::uint32_t colour = 0;
        busy.GetBackdrop()->GetColor(colour);
        EXPECT_EQ(colour, 0x80000000u);
        EXPECT_EQ(busy.GetBackdrop()->GetOpacity(), 255);
        EXPECT_FALSE(busy.GetBox()->IsBusy());
        EXPECT_EQ(ChildrenOf(*root).size(), 2u);
        busy.Close();
        EXPECT_EQ(busy.GetBox(), nullptr);
        EXPECT_EQ(busy.GetBackdrop(), nullptr);
        const std::int32_t frames = appFrames;
        busy.Close();
        EXPECT_EQ(appFrames, frames);
    }
    Frame(appNow);
    EXPECT_TRUE(ChildrenOf(*root).empty());
}

TEST_F(CommonMsgBoxTest, AQuitWhileTheBusyBoxLivesUnwindsWithoutFrames) {
    UseApp();
    bool quitCaught = false;
    try {
        AvgScopedMsgBox busy("セーブ中です……", true, 1001);
        app->Quit(0);
        app->DoFrame();  // throws: the owner unwinds with the box alive
    } catch (const KLibAppQuitException&) {
        quitCaught = true;
    }
    EXPECT_TRUE(quitCaught);
    Frame(appNow);
    EXPECT_TRUE(ChildrenOf(*root).empty());
}

}  // namespace

// An input sprite's tooltip text, its level, the held user object and the
// lock bit beside the disabled bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kernel/ref_ptr.h"
#include "sprite/ui_sprite.h"

namespace {

// Calls a KLibUISprite's setters and reads its getters back at once, without a frame or any input.
// The tip text and the user object are both asked for with a level, and come back null when that
// level is above the sprite's own. CountedThing counts destructions in a static that outlives the
// test, so the test that reads it sets it to zero first.
class CountedThing final : public KLibCounted<IUnknown> {
public:
    ~CountedThing() override { ++destroyed; }
    static inline int destroyed = 0;
};

TEST(UISpriteTip, TheTextAnswersUpToItsLevel) {
    auto sprite = ref_ptr<KLibUISprite>::New();
    EXPECT_EQ(sprite->GetTipText(0), nullptr);  // none set
    sprite->SetTipText("");
    ASSERT_NE(sprite->GetTipText(0), nullptr);  // the empty text counts as set
    EXPECT_STREQ(sprite->GetTipText(0), "");

    sprite->SetTipText("ヒント");
    sprite->SetTipLevel(2);
    EXPECT_EQ(sprite->GetTipLevel(), 2);
    struct Case {
        std::int32_t level;
        bool answered;
    };
    // The sprite's level is 2: -5 and 2 are not above it and get the text, 3 is above it and gets
    // null.
    for (const Case c : {Case{-5, true}, Case{2, true}, Case{3, false}}) {
        const char* text = sprite->GetTipText(c.level);
        EXPECT_EQ(text != nullptr, c.answered) << c.level;
        if (text) {
            EXPECT_EQ(std::string(text), "ヒント");
        }
    }
    sprite->SetTipText(nullptr);
    EXPECT_EQ(sprite->GetTipText(0), nullptr);
}

TEST(UISpriteTip, TheUserObjectIsHeldOnceAndAnswersUpToTheLevel) {
    CountedThing::destroyed = 0;
    auto sprite = ref_ptr<KLibUISprite>::New();
    {
        auto thing = ref_ptr<CountedThing>::New();
        sprite->SetUserObject(thing.Get());
        // Setting the held object again must not leave a second reference behind, or the single
        // SetUserObject(nullptr) below would not destroy it.
        sprite->SetUserObject(thing.Get());  // the same object again
        EXPECT_EQ(sprite->GetUserObject(0), thing.Get());
        EXPECT_EQ(sprite->GetUserObject(1), nullptr);
    }
    EXPECT_EQ(CountedThing::destroyed, 0);
    sprite->SetUserObject(nullptr);
    EXPECT_EQ(CountedThing::destroyed, 1);
    EXPECT_EQ(sprite->GetUserObject(0), nullptr);

    auto kept = ref_ptr<CountedThing>::New();
    sprite->SetUserObject(kept.Get());
    kept.Reset();
    sprite.Reset();
    EXPECT_EQ(CountedThing::destroyed, 2);  // released with the sprite
}

TEST(UISpriteTip, LockAndEnableAreSeparateBits) {
    auto sprite = ref_ptr<KLibUISprite>::New();
    sprite->SetEnable(false);
    sprite->SetInputLock(true);
    EXPECT_TRUE(sprite->IsInputLocked());
    EXPECT_FALSE(sprite->IsEnable());
    // Unlocking clears the lock bit alone, so the sprite stays disabled.
    sprite->SetInputLock(false);
    EXPECT_FALSE(sprite->IsInputLocked());
    EXPECT_FALSE(sprite->IsEnable());
    sprite->SetInputLock(true);
    sprite->SetEnable(true);
    EXPECT_TRUE(sprite->IsInputLocked());
}

}  // namespace

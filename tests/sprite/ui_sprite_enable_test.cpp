// Enabling and disabling an input sprite touches only the disabled bit of its
// requested input flags, so a lock set beside it survives.
#include <gtest/gtest.h>

#include <cstdint>

#include "kernel/ref_ptr.h"
#include "sprite/ui_sprite.h"

namespace {

class InspectedInputSprite final : public KLibUISprite {
public:
    std::uint32_t& RequestedInputFlags() { return m_requested.inputFlags; }
};

TEST(UISpriteEnable, DisablingSetsOnlyTheDisabledBit) {
    struct Case {
        std::uint32_t before;
        bool enable;
        std::uint32_t after;
    };
    const Case cases[] = {
        {0, false, 2}, {2, true, 0}, {1, false, 3}, {3, true, 1}, {2, false, 2}, {0, true, 0},
    };
    for (const Case& c : cases) {
        auto sprite = ref_ptr<InspectedInputSprite>::New();
        sprite->RequestedInputFlags() = c.before;
        EXPECT_EQ(sprite->SetEnable(c.enable), S_OK);
        EXPECT_EQ(sprite->RequestedInputFlags(), c.after) << c.before << " " << c.enable;
        EXPECT_EQ(sprite->IsEnable(), c.enable) << c.before;
    }
}

TEST(UISpriteEnable, ANewInputSpriteIsEnabled) {
    auto sprite = ref_ptr<InspectedInputSprite>::New();
    EXPECT_TRUE(sprite->IsEnable());
    EXPECT_EQ(sprite->RequestedInputFlags(), 0u);
}

}  // namespace

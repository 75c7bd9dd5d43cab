// The basic button shows its state through the parts of its parts sprite.
#include "ui/basic_button.h"

#include <gtest/gtest.h>

#include <string>

#include "sprite/sprite_parts.h"
#include "tests/ui/ui_frame_fixture.h"

namespace {

// Builds real buttons over a parts sprite and reads the shown state back as one string, the part
// names joined with "|", so disable and on give "disable|on". The state test sets on and enable
// directly, but hover and press through the fixture's pointer and mouse, with a frame run after
// each so the button can take them up. The other test follows the parent of the parts as they are
// replaced and dropped.
std::string PartsOf(KLibSpriteParts* parts) {
    std::string names;
    for (std::int32_t n = 0; const char* name = parts->GetPartName(n); ++n) {
        if (!names.empty()) names += "|";
        names += name;
    }
    return names;
}

class BasicButtonTest : public UiFrameFixture {
protected:
    ref_ptr<KLibBasicButton> AddButton() {
        auto parts = ref_ptr<KLibSpriteParts>::New();
        parts->SetSize(50, 20);
        auto button = ref_ptr<KLibBasicButton>::New(parts.Get(), 0, true);
        button->SetPositionXYZ(100, 100, 0);
        root->AddChild(button.Get(), 0);
        return button;
    }
};

TEST_F(BasicButtonTest, ShowsTheStateAsParts) {
    // Part names come out in byte order.
    struct Case {
        const char* name;
        bool on, enabled, hover, press;
        const char* parts;
    };
    const Case cases[] = {
        {"off", false, true, false, false, "off"},
        {"on and disabled: no focus part", true, false, false, false, "disable|on"},
        {"off with the focus", false, true, true, false, "focus|off"},
        {"pressed, holding the focus", false, true, true, true, "focus|on"},
        {"on with the focus", true, true, true, false, "focus|on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parks the pointer off the button, which covers (100, 100) to (150, 120), so the hover of
        // the case before does not carry over.
        mouse->position = KLibPoint{400, 300};
        auto button = AddButton();
        button->SetOn(c.on);
        button->SetEnable(c.enabled);
        Frame();
        if (c.hover) MovePointer(110, 110);
        Frame();
        if (c.press) mouse->leftBits = 0x1;
        Frame();
        EXPECT_EQ(PartsOf(button->GetParts()), c.parts);
        // Every case puts its button at the same place, so the old one has to leave the root
        // first.
        button->Detach();
        Frame();
    }
}

TEST_F(BasicButtonTest, TakesItsSizeAndParentFromTheParts) {
    auto parts = ref_ptr<KLibSpriteParts>::New();
    parts->SetSize(64, 24);
    parts->SetParts("on|focus");
    auto button = ref_ptr<KLibBasicButton>::New(parts.Get(), 1, false);
    EXPECT_EQ(parts->GetParent(), button.Get());
    // The constructor has already replaced "on|focus" with the button's own state, before a frame
    // runs.
    EXPECT_EQ(PartsOf(parts.Get()), "off");
    std::int32_t width = 0, height = 0;
    button->GetSize(width, height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 24);

    auto replacement = ref_ptr<KLibSpriteParts>::New();
    EXPECT_EQ(button->SetParts(replacement.Get()), S_OK);
    EXPECT_FALSE(parts->HasParent());
    EXPECT_EQ(replacement->GetParent(), button.Get());
    // Dropped parts leave at the button's next update.
    root->AddChild(button.Get(), 0);
    Frame();
    EXPECT_EQ(button->SetParts(nullptr), S_OK);
    EXPECT_EQ(button->GetParts(), nullptr);
    Frame();
    EXPECT_FALSE(replacement->HasParent());

    // Without parts the button still runs its press logic.
    auto bare = ref_ptr<KLibBasicButton>::New(nullptr, 0, true);
    EXPECT_EQ(bare->GetParts(), nullptr);
}

}  // namespace

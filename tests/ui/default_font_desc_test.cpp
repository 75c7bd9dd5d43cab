/*
 * Checks that InitDefaultFontDesc overwrites every field of a font description that already holds
 * other values.
 */
#include "ui/default_font_desc.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/app.h"
#include "sprite/text/text_attrib.h"

namespace {

TEST(DefaultFontDesc, EveryFieldTakesTheGamesDefault) {
    KLibTextFontDesc desc;
    // None of these starting values is a default, so a field the function left alone would fail
    // its check.
    desc.fixedPitch = 9;
    desc.lineGap = -3;
    desc.face = "x";
    desc.rubyFace = "y";
    InitDefaultFontDesc(desc);
    EXPECT_EQ(desc.fixedPitch, 0);
    EXPECT_EQ(desc.lineGap, 14);
    // The sets the application registers at start-up.
    EXPECT_EQ(std::memcmp(&desc.fontSet, &kDefaultFontSetLarge, sizeof(GUID)), 0);
    // A GUID has no padding, so comparing its bytes compares its value.
    EXPECT_EQ(std::memcmp(&desc.rubyFontSet, &kDefaultFontSetSmall, sizeof(GUID)), 0);
    EXPECT_EQ(desc.face, "ＭＳ Ｐ明朝");
    EXPECT_EQ(desc.rubyFace, "ＭＳ Ｐ明朝");
}

}  // namespace

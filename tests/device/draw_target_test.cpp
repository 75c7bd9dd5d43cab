// The 2D draw target: its surface, its dirty set's grid and its clear.
#include <gtest/gtest.h>

#include "device/display/klib_draw_target_2d.h"
#include "device/display/klib_multi_rects.h"
#include "image/bg.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "platform/present/draw_context.h"

namespace {

// EXPECT_EQ rather than ASSERT_EQ, because a fatal assertion cannot leave a function that returns
// a value. A failed creation is recorded and comes back as a null pointer, with SetSize skipped.
ref_ptr<IKDrawTarget> MakeTarget(std::int32_t width, std::int32_t height) {
    ref_ptr<IKDrawTarget> target;
    EXPECT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibDrawTarget2D, target.GetOutAddress()), S_OK);
    const KLibSize size{width, height};
    if (target) target->SetSize(&size);
    return target;
}

TEST(DrawTarget2D, StartsWithoutASurfaceAndAnOpaqueBlackClearColour) {
    auto target = ref_ptr<KLibDrawTarget2D>::New();
    EXPECT_EQ(target->GetType(), 1);
    EXPECT_EQ(target->GetSurface(), nullptr);
    EXPECT_EQ(target->GetSize()->width, 0);
    EXPECT_EQ(target->GetClearColor(), 0xFF000000u);
    ASSERT_NE(target->GetDirtyRects(), nullptr);
    const KLibRect rect{0, 0, 4, 4};
    // The set exists before any size is given but has no cells to mark, so the rectangle is
    // dropped and the count stays 0.
    target->GetDirtyRects()->AddRect(&rect);
    EXPECT_EQ(target->GetDirtyRects()->Count(), 0) << "no grid before a size";
}

TEST(DrawTarget2D, EachSizeMakesANewEmptySurfaceAndGridForTheSameDirtySet) {
    ref_ptr<IKDrawTarget> target = MakeTarget(64, 48);
    ASSERT_TRUE(target);
    IKMultiRects* dirty = target->GetDirtyRects();
    IKBg* first = target->GetSurface();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetExtent()->width, 64);
    EXPECT_FALSE(first->HasAlpha());
    ASSERT_NE(first->GetDC(), nullptr) << "with a draw context for presentation";
    // White pixels and a marked rectangle go in first, so the zero pixel and zero count checked
    // after the resize can only come from SetSize.
    first->Fill(0x00FFFFFFu, nullptr);
    const KLibRect rect{40, 40, 60, 60};
    dirty->AddRect(&rect);

    const KLibSize larger{100, 80};
    target->SetSize(&larger);
    EXPECT_EQ(target->GetDirtyRects(), dirty);
    IKBg* second = target->GetSurface();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetExtent()->width, 100);
    EXPECT_EQ(second->GetPixels()[0], 0u) << "a new, empty surface";
    // The cast relies on the target's dirty set being a KLibMultiRects behind the interface
    // pointer.
    EXPECT_EQ(static_cast<KLibMultiRects*>(dirty)->GetColumns(), 7);
    EXPECT_EQ(dirty->Count(), 0) << "the cells start clean";
    // Lies wholly outside the old 64 x 48 area, so it can only be counted if the grid grew with
    // the surface.
    const KLibRect far{90, 70, 100, 80};
    dirty->AddRect(&far);
    EXPECT_EQ(dirty->Count(), 1) << "the grid covers the new size";
}

TEST(DrawTarget2D, TheSameSizeAgainKeepsTheSurfaceAndItsBlockButClearsThemAndTheGrid) {
    ref_ptr<IKDrawTarget> target = MakeTarget(64, 48);
    ASSERT_TRUE(target);
    IKBg* surface = target->GetSurface();
    ASSERT_NE(surface, nullptr);
    // Kept across SetSize to tell a cleared block from a replaced one: the surface and its draw
    // context must both still point here.
    const std::uint32_t* pixels = surface->GetPixels();
    surface->Fill(0x00FFFFFFu, nullptr);
    IKMultiRects* dirty = target->GetDirtyRects();
    const KLibRect rect{40, 40, 60, 48};
    dirty->AddRect(&rect);

    const KLibSize same{64, 48};
    target->SetSize(&same);
    EXPECT_EQ(target->GetSurface(), surface);
    EXPECT_EQ(surface->GetPixels(), pixels);
    EXPECT_EQ(surface->GetPixels()[0], 0u) << "cleared, as a new surface is";
    EXPECT_EQ(surface->GetPixels()[64 * 48 - 1], 0u);
    EXPECT_FALSE(surface->HasAlpha());
    ASSERT_NE(surface->GetDC(), nullptr);
    EXPECT_EQ(surface->GetDC()->pixels, pixels);
    EXPECT_EQ(dirty->Count(), 0) << "the cells start clean";
}

TEST(DrawTarget2D, ClearFillsWithTheClearColourUnlessItIsTransparent) {
    ref_ptr<IKDrawTarget> target = MakeTarget(8, 8);
    IKBg* surface = target->GetSurface();
    surface->Fill(0x00FFFFFFu, nullptr);
    const KLibRect rect{2, 2, 4, 4};
    target->SetClearColor(0x00FFFFFFu);
    EXPECT_EQ(target->Clear(&rect), S_OK);
    EXPECT_EQ(surface->GetPixels()[2 * 8 + 2] & 0x00FFFFFFu, 0x00FFFFFFu) << "alpha 0 clears nothing";

    target->SetClearColor(0xFF000000u);
    EXPECT_EQ(target->Clear(&rect), S_OK);
    const std::uint32_t* pixels = surface->GetPixels();
    // Right and bottom are exclusive: {2, 2, 4, 4} covers x and y from 2 to 3, so indexes 18 and
    // 27 turn black while 4 * 8 + 4 = 36 keeps its white. The mask leaves the alpha byte
    // unchecked.
    EXPECT_EQ(pixels[2 * 8 + 2] & 0x00FFFFFFu, 0u);
    EXPECT_EQ(pixels[3 * 8 + 3] & 0x00FFFFFFu, 0u);
    EXPECT_EQ(pixels[4 * 8 + 4] & 0x00FFFFFFu, 0x00FFFFFFu) << "only the rectangle";

    // Blue sits in the low byte, so swapped channels would read 0x00FF0000 at the last pixel,
    // index 63.
    target->SetClearColor(0xFF0000FFu);
    EXPECT_EQ(target->Clear(nullptr), S_OK);
    EXPECT_EQ(pixels[7 * 8 + 7] & 0x00FFFFFFu, 0x000000FFu) << "null: the whole surface, blue stays blue";
}

}  // namespace

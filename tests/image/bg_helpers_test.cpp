// The helpers that make pictures and load them by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/bg_helpers.h"
#include "image/bg_mng.h"
#include "tests/fixtures/stub_bg_mng.h"
#include "tests/image/picture_test_support.h"

namespace {

TEST(BgHelpersTest, NewAndCreateMakePicturesThroughTheClass) {
    ref_ptr<IKBg> empty;
    ASSERT_EQ(NewBg(empty), S_OK);
    ASSERT_TRUE(empty);
    // NewBg makes the object without storage; CreateBg is the helper that also gives it a size.
    EXPECT_EQ(empty->GetPixels(), nullptr);

    struct Case {
        std::int32_t width;
        std::int32_t height;
        bool alpha;
        bool made;
    };
    const Case cases[] = {{3, 2, true, true}, {5, 1, false, true}, {0, 4, true, false}, {4, -1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Each case starts from a picture that is set, so an empty reference after a refused size
        // can only be CreateBg's doing.
        ref_ptr<IKBg> picture = empty;  // a failure empties the reference
        const HRESULT result = CreateBg(picture, c.width, c.height, c.alpha, false);
        EXPECT_EQ(SUCCEEDED(result), c.made);
        ASSERT_EQ(static_cast<bool>(picture), c.made);
        if (!c.made) continue;
        EXPECT_EQ(picture->GetExtent()->width, c.width);
        EXPECT_EQ(picture->HasAlpha(), c.alpha);
        // New pixels are all zero, with or without alpha.
        EXPECT_EQ(PixelsOf(*picture), std::vector<std::uint32_t>(std::size_t(c.width * c.height), 0u));
    }
}

// Stands in for the picture manager. Each call is recorded before the name is judged, so loads
// that fail appear in the lists too, with the cache flag they came with.
class NamedPictureMng final : public StubBgMng {
public:
    HRESULT Load(const char* name, IKBg** out, std::int32_t cacheFlag) override {
        names.push_back(name);
        flags.push_back(cacheFlag);
        if (std::string(name) != "pic/known.png") return E_FAIL;
        return picture.CopyTo(out);
    }

    ref_ptr<IKBg> picture = PictureOf(2, 2, true, 0xFF00FF00u);
    std::vector<std::string> names;
    std::vector<std::int32_t> flags;
};

// Expects that no manager is published at its start. The null name must be stopped by LoadBg
// itself, as the manager's list shows just the two real names.
TEST(BgHelpersTest, LoadGoesThroughThePublishedManager) {
    EXPECT_FALSE(LoadBg("pic/known.png", 5));  // nothing published
    auto mng = ref_ptr<NamedPictureMng>::New();
    GetInterfaceMng()->RegisterInstance(IID_IKBgMng, mng.Get());
    ref_ptr<IKBg> known = LoadBg("pic/known.png", 5);
    EXPECT_EQ(known.Get(), mng->picture.Get());
    EXPECT_FALSE(LoadBg("pic/unknown.png", 3));
    EXPECT_FALSE(LoadBg(nullptr, 5));
    EXPECT_EQ(mng->names, (std::vector<std::string>{"pic/known.png", "pic/unknown.png"}));
    EXPECT_EQ(mng->flags, (std::vector<std::int32_t>{5, 3}));
    // Takes the manager back out of the registry, which outlives this test, so that later tests do
    // not load through it.
    GetInterfaceMng()->RegisterInstance(IID_IKBgMng, nullptr);
}

}  // namespace

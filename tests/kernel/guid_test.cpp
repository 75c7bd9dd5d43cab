/*
 * Checks how identifiers are parsed from text and folded into the 32-bit sums that serve as lookup
 * keys. KLibGUID compares by that sum alone, so two different identifiers can pass for one key.
 * The last two tests therefore go through a table of identifiers and make sure that no such clash
 * exists among them and that just the intended ones are equal.
 */
#include "kernel/guid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel/service_ids.h"

namespace {

TEST(GuidHash, AddsTheFieldsAndTheBigEndianHalvesOfTheLastBytes) {
    constexpr GUID guid = ParseGuid("{00000001-0002-0003-0405-060708090A0B}");
    // The sum is 1 + 0x00020003 + 0x04050607 + 0x08090A0B = 0x0C101016: Data2 is the upper half of
    // its term and Data3 the lower. The static_assert also requires that parsing and hashing work
    // at compile time.
    static_assert(GuidHash(guid) == 0x0C101016u);
    EXPECT_EQ(guid.Data1, 1u);
    EXPECT_EQ(guid.Data2, 2u);
    EXPECT_EQ(guid.Data3, 3u);
    const std::uint8_t last[8] = {4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(std::memcmp(guid.Data4, last, 8), 0);
    EXPECT_EQ(KLibGUID(guid).Hash(), 0x0C101016u);
}

TEST(GuidHash, WrapsAroundAt32Bits) {
    // Four terms of 0xFFFFFFFF add up to -4 modulo 2^32.
    EXPECT_EQ(GuidHash(ParseGuid("{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}")), 0xFFFFFFFCu);
}

TEST(ParseGuid, ReadsLowerCaseDigitsAsUpperCase) {
    EXPECT_EQ(ParseGuid("{27dea9da-50d9-40e4-ae7c-212dd5a4cbd8}"), ParseGuid("{27DEA9DA-50D9-40E4-AE7C-212DD5A4CBD8}"));
}

TEST(KLibGUID, KeysWithTheSameHashAreTheSameKey) {
    const KLibGUID a(ParseGuid("{00000001-0000-0000-0000-000000000000}"));
    // A 1 in Data1 and a 1 in Data3 both give the sum 1.
    const KLibGUID b(ParseGuid("{00000000-0000-0001-0000-000000000000}"));
    EXPECT_FALSE(a.Guid() == b.Guid());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(KLibGUIDHasher{}(a), KLibGUIDHasher{}(b));

    KLibGUID c;
    c.Set(ParseGuid("{00000002-0000-0000-0000-000000000000}"));
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(a < c);
}

struct NamedId {
    const char* name;
    GUID guid;
};

// Pairs an identifier with its own spelling, so that a failure can name it.
#define ID(name) NamedId{#name, name}

// Every identifier the engine uses. A class and its service may share one
// identifier on purpose; two different identifiers must never share a hash,
// or the manager would take one for the other.
const NamedId kAllIds[] = {
    ID(CLSID_KLibBuffer), ID(CLSID_KLibWindow), ID(CLSID_KLibBgMng), ID(CLSID_KLibIfCash),
    ID(CLSID_KLibIfCash2), ID(CLSID_KLibIfCash3), ID(CLSID_KLibCounter), ID(CLSID_KLibRootJob),
    ID(CLSID_KLibMouse), ID(CLSID_KLibInput), ID(CLSID_KLibFont), ID(CLSID_KLibFontMaker),
    ID(CLSID_KLibImageEffector), ID(CLSID_KLibCDBNode), ID(CLSID_KLibArchive), ID(CLSID_KLibArchiveCreator110),
    ID(CLSID_KLibArchiveCreator120), ID(CLSID_KLibStreamMng), ID(CLSID_KLibAlphaMap), ID(CLSID_KLibDisplayDx9),
    ID(CLSID_KLibDrawTarget2D), ID(CLSID_KLibSpriteBg), ID(CLSID_KLibSpriteBox), ID(CLSID_KLibSpriteEffector),
    ID(CLSID_KLibPcmDecorder), ID(CLSID_KLibPcmDecorderOgg), ID(CLSID_KLibPcmDevice), ID(CLSID_KLibMusicMng),
    ID(CLSID_KLibSeMng), ID(CLSID_KLibBg), ID(CLSID_KLibBMPLoader), ID(CLSID_KLibJPEGLoader),
    ID(CLSID_KLibJPEGSaver), ID(CLSID_KLibPNGLoader), ID(CLSID_KLibPNGSaver), ID(CLSID_KLibJGXSaver),
    ID(CLSID_KLibIfDebug), ID(CLSID_KLibInstanceMng), ID(CLSID_KLibScenario),
    ID(IID_IKInstanceMng), ID(IID_IKIfDebug), ID(IID_IKCounter), ID(IID_IKWindow), ID(IID_IKBgMng),
    ID(IID_IKDisplay), ID(IID_KLibRootJob), ID(IID_IKInput), ID(IID_IKMouse), ID(IID_IKPcmDevice),
    ID(IID_IKMusicMng), ID(IID_IKSeMng), ID(IID_IKFontMaker), ID(IID_IKFontMakerForText), ID(IID_IKStreamMng),
    ID(IID_IKAppManager), ID(IID_IKIfCash1), ID(IID_AvgPopupMng2), ID(IID_KLibMenubarMng),
    ID(IID_FrameClock), ID(IID_UnpublishedService),
};

#undef ID

TEST(ServiceIds, DifferentIdentifiersNeverShareAHash) {
    for (const NamedId& a : kAllIds) {
        for (const NamedId& b : kAllIds) {
            // Equal identifiers hash alike by nature and are left to the next test.
            if (&a == &b || a.guid == b.guid) continue;
            EXPECT_NE(GuidHash(a.guid), GuidHash(b.guid)) << a.name << " and " << b.name;
        }
    }
}

TEST(ServiceIds, OnlyTheSharedClassAndServiceIdentifiersCoincide) {
    std::vector<std::pair<const char*, const char*>> same;
    // Starting j after i lists each pair once, in table order. The class identifiers come first in
    // the table, so the expected pairs are written class first; moving entries can change the
    // result.
    for (std::size_t i = 0; i < std::size(kAllIds); ++i)
        for (std::size_t j = i + 1; j < std::size(kAllIds); ++j)
            if (kAllIds[i].guid == kAllIds[j].guid) same.emplace_back(kAllIds[i].name, kAllIds[j].name);
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"CLSID_KLibStreamMng", "IID_IKStreamMng"},
        {"CLSID_KLibIfDebug", "IID_IKIfDebug"},
        {"CLSID_KLibInstanceMng", "IID_IKInstanceMng"},
    };
    // The loop below indexes both lists, so a length mismatch has to stop the test here.
    ASSERT_EQ(same.size(), expected.size());
    for (std::size_t i = 0; i < same.size(); ++i) {
        EXPECT_STREQ(same[i].first, expected[i].first);
        EXPECT_STREQ(same[i].second, expected[i].second);
    }
}

}  // namespace

// The state words of a parts sprite, set, added and removed from "|" lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sprite/sprite_parts.h"

namespace {

// Lists of state words are applied to one sprite and read back as a vector, by asking for index 0,
// 1, 2 and so on until GetPartName returns null. The names come out sorted and without duplicates,
// so the expected lists are in byte order rather than in the order given.
std::vector<std::string> PartsOf(KLibSpriteParts& sprite) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; const char* name = sprite.GetPartName(i); ++i) names.push_back(name);
    return names;
}

using Names = std::vector<std::string>;

TEST(SpritePartsTest, NameListsSetAddAndRemove) {
    auto sprite = ref_ptr<KLibSpriteParts>::New();
    struct Step {
        const char* op;
        const char* text;
        Names expected;
    };
    // The steps build on one another, so their order matters. Empty pieces between bars are
    // dropped, but blanks are kept, which makes "on " a different word from "on". Capitals sort
    // before small letters.
    const Step steps[] = {
        {"set", "on|focus", {"focus", "on"}},
        {"add", "on||on|", {"focus", "on"}},
        {"remove", "focus", {"on"}},
        {"remove", "select|absent", {"on"}},
        {"add", "|select||", {"on", "select"}},
        {"add", "on |x", {"on", "on ", "select", "x"}},
        {"set", "", {}},
        {"set", "B|a|ab|A", {"A", "B", "a", "ab"}},
        {"set", nullptr, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.op) + " " + (step.text ? step.text : "(null)"));
        const std::string op = step.op;
        const HRESULT result = op == "set"   ? sprite->SetParts(step.text)
                               : op == "add" ? sprite->AddParts(step.text)
                                             : sprite->RemoveParts(step.text);
        // Removing an absent word and setting null both count as success.
        EXPECT_EQ(result, S_OK);
        EXPECT_EQ(PartsOf(*sprite), step.expected);
    }
}

TEST(SpritePartsTest, LookUpsAndTheUnusedSecondList) {
    auto sprite = ref_ptr<KLibSpriteParts>::New();
    sprite->SetParts("on|focus");
    EXPECT_STREQ(sprite->GetPartName(0), "focus");
    EXPECT_STREQ(sprite->GetPartName(1), "on");
    EXPECT_EQ(sprite->GetPartName(2), nullptr);
    EXPECT_EQ(sprite->GetPartName(-1), nullptr);
    EXPECT_TRUE(sprite->HasPart("on"));
    EXPECT_FALSE(sprite->HasPart("on "));
    EXPECT_FALSE(sprite->HasPart(nullptr));
    // The count belongs to the other list, so it stays 0 although two names are held.
    EXPECT_EQ(sprite->GetCount(), 0);
    EXPECT_FALSE(sprite->QueryFlag());
    EXPECT_EQ(sprite->GetKind(), kJobKindSprite);
}

TEST(SpritePartsTest, ADoubleByteCharacterWhoseTrailByteIsABarIsNoSeparator) {
    auto sprite = ref_ptr<KLibSpriteParts>::New();
    // "ポ" is 0x83 0x7C in Shift-JIS: its trail byte is "|".
    sprite->SetParts("aポb|c");
    // Splitting byte by byte would cut the character in half and give three names instead of two.
    EXPECT_EQ(PartsOf(*sprite), (Names{"aポb", "c"}));
    // Guards the case itself: unless literals are compiled as Shift-JIS, the text holds no such
    // trail byte and the check above would prove nothing.
    EXPECT_EQ(std::string("ポ"), "\x83\x7C");
}

}  // namespace

// Marked-up text on a text sprite: what each text appends, the colour and
// ruby tags, the tag callback, and the markup errors with their boxes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/message_boxes/message_box.h"
#include "tests/sprite/text/text_sprite_support.h"

namespace {

using TextSpriteMarkupTest = TextSpriteTest;

// Returns the texts of the recorded boxes in order and checks each caption on the way, so a wrong
// caption fails whichever test asked.
std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const platform::MessageBoxCall& call : platform::RecordedMessageBoxes()) {
        EXPECT_EQ(call.caption, "エラー");
        texts.push_back(call.text);
    }
    return texts;
}

TEST_F(TextSpriteMarkupTest, TextsAppendTheirCharactersAndRuby) {
    struct Case {
        const char* text;
        HRESULT result;
        std::vector<std::uint32_t> codes;
        std::vector<std::string> boxes;
    };
    // Text is appended piece by piece as tags close. In "a<x=y>b<c" the first tag brings in a, x
    // and y, but b waits for a tag that never ends and is lost with it. A lone backslash at the
    // end counts as unclosed too. A closed tag that makes no sense does not stop the text: without
    // an equals sign it shows a box, and a colour of seven digits is passed over silently.
    const Case cases[] = {
        {"a\\<b\\>c", S_OK, {'a', '<', 'b', '>', 'c'}, {}},
        {"\\\\", S_OK, {'\\'}, {}},
        {"<漢字=かんじ>", S_OK, {0x8ABF, 0x8E9A, 0x82A9, 0x82F1, 0x82B6}, {}},
        {"＜漢字＝かんじ＞", S_OK, {0x8ABF, 0x8E9A, 0x82A9, 0x82F1, 0x82B6}, {}},
        {"<漢字＝かんじ>", S_OK, {0x8ABF, 0x8E9A, 0x82A9, 0x82F1, 0x82B6}, {}},
        {"<=かんじ>", S_OK, {}, {}},
        {"a<abc>b", S_OK, {'a', 'b'}, {"ルビ指定が異常です"}},
        {"a<#ff00000>b", S_OK, {'a', 'b'}, {}},
        {"abc<def", E_FAIL, {}, {"タグの閉じ忘れです"}},
        {"abc＜def", E_FAIL, {}, {"タグの閉じ忘れです"}},
        {"abc\\", E_FAIL, {}, {"タグの閉じ忘れです"}},
        {"a<x=y>b<c", E_FAIL, {'a', 'x', 'y'}, {"タグの閉じ忘れです"}},
        {"一\n二", S_OK, {0x88EA, 1, 0x93F1}, {}},
    };
    for (const Case& c : cases) {
        // The recorded boxes outlive a sprite, so each case starts by emptying them.
        platform::ClearRecordedMessageBoxes();
        auto text = NewText(400, 200, false);
        EXPECT_EQ(text->SetText(c.text), c.result) << c.text;
        EXPECT_EQ(CodesOf(*text), c.codes) << c.text;
        EXPECT_EQ(BoxTexts(), c.boxes) << c.text;
    }
}

TEST_F(TextSpriteMarkupTest, AColourTagColoursWhatFollows) {
    struct Case {
        const char* text;
        std::uint32_t color;  // red in bits 0-7
    };
    // Digits are read as one number and the bytes then turned round so that red is lowest. Eight
    // digits end in the alpha, so ff000080 gives 0x800000FF; otherwise alpha is FF. Three digits
    // are not the web's short form: f00 is 0x000F00, a dark green, which gives 0xFF000F00.
    const Case cases[] = {
        {"a<#ff0000>x", 0xFF0000FF},
        {"a<#ff000080>x", 0x800000FF},
        {"a<#f00>x", 0xFF000F00},
        {"a＜＃00ff00＞x", 0xFF00FF00},
    };
    for (const Case& c : cases) {
        auto text = NewText(400, 200, false);
        ASSERT_EQ(text->SetText(c.text), S_OK);
        const KLibTextAttrib& before = *text->GetChars()[0].attrib;
        const KLibTextAttrib& after = *text->GetChars()[1].attrib;
        EXPECT_FALSE(before.flags & kTextAttribColor) << c.text;
        EXPECT_EQ(after.flags & (kTextAttribColor | kTextAttribRubyColor), kTextAttribColor | kTextAttribRubyColor);
        EXPECT_EQ(after.color[0], c.color) << c.text;
        EXPECT_EQ(after.color[1], c.color) << c.text;
        EXPECT_EQ(after.rubyColor[1], c.color) << c.text;
    }
    // Ten digits change nothing.
    auto text = NewText(400, 200, false);
    ASSERT_EQ(text->SetText("<#ff00000000>x"), S_OK);
    EXPECT_FALSE(text->GetChars()[0].attrib->flags & kTextAttribColor);
}

// Handles the tags it was told to and records every one it saw.
class TagRecorder {
public:
    bool OnTag(KLibTextSprite* sprite, const char* tag) {
        seen.push_back(tag);
        this->sprite = sprite;
        // True tells the sprite that the tag is dealt with; false leaves it to the built-in
        // handling.
        return handles;
    }
    bool handles = false;
    std::vector<std::string> seen;
    KLibTextSprite* sprite = nullptr;
};

TEST_F(TextSpriteMarkupTest, TheTagCallbackSeesEveryTagFirst) {
    for (bool handles : {true, false}) {
        platform::ClearRecordedMessageBoxes();
        auto text = NewText(400, 200, false);
        TagRecorder recorder;
        recorder.handles = handles;
        text->SetTagCallback(MakeCallback(&recorder, &TagRecorder::OnTag).Get());
        ASSERT_EQ(text->SetText("a<abc>b＜字＝じ＞"), S_OK);
        // The callback gets the tag with its brackets and as written; full-width signs are not
        // turned into plain ones. When it reports a tag as handled, neither ruby nor an error box
        // follows.
        EXPECT_EQ(recorder.seen, (std::vector<std::string>{"<abc>", "＜字＝じ＞"}));
        EXPECT_EQ(recorder.sprite, text.Get());
        if (handles) {
            EXPECT_EQ(CodesOf(*text), (std::vector<std::uint32_t>{'a', 'b'}));
            EXPECT_TRUE(BoxTexts().empty());
        } else {
            EXPECT_EQ(CodesOf(*text), (std::vector<std::uint32_t>{'a', 'b', 0x8E9A, 0x82B6}));
            EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"ルビ指定が異常です"}));
        }
    }
}

TEST_F(TextSpriteMarkupTest, ACallbackMayRemoveItselfWhileItRuns) {
    auto text = NewText(400, 200, false);
    struct SelfRemover {
        bool OnTag(KLibTextSprite* sprite, const char*) {
            // The callback is taken off while its own call is still running, so the sprite must
            // not rely on its stored pointer afterwards. The second tag then finds no callback and
            // is read as ruby, giving x and y.
            sprite->SetTagCallback(nullptr);
            ++calls;
            return true;
        }
        int calls = 0;
    } remover;
    text->SetTagCallback(MakeCallback(&remover, &SelfRemover::OnTag).Get());
    ASSERT_EQ(text->SetText("<a><x=y>"), S_OK);
    EXPECT_EQ(remover.calls, 1);
    EXPECT_EQ(CodesOf(*text), (std::vector<std::uint32_t>{'x', 'y'}));
}

TEST_F(TextSpriteMarkupTest, SetTextFFormatsBeforeTheMarkup) {
    auto text = NewText(400, 200, false);
    // Formatting comes first, so the inserted strings become part of a tag: the markup sees
    // "<字=じ>5". A bracket inside an argument would be read as markup as well.
    EXPECT_EQ(text->SetTextF("<%s=%s>%d", "字", "じ", 5), S_OK);
    EXPECT_EQ(CodesOf(*text), (std::vector<std::uint32_t>{0x8E9A, 0x82B6, '5'}));
    EXPECT_EQ(FlagsOf(*text)[0], 0x700u);
}

}  // namespace

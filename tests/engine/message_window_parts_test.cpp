// The message window's parts end to end, on the real services headless and
// the sample's built data ("data.kac": the layout picture, the plate and
// button pictures, the font descriptions and their glyph pictures): the name
// plate fading in with its name, a filtered text drawing an emotion mark's
// glyph picture, and the seven window buttons under an injected pointer.
// Every frame is read from the presenter and compared with the same
// pictures blitted by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "sprite/font/font_desc.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite_box.h"
#include "sprite/sprite_draw_state.h"
#include "sprite/text/text_sprite.h"
#include "tests/engine/headless_ui_scene.h"
#include "tests/engine/sample_font_sets.h"
#include "tools/sample_assets/sample_ui_layout.h"
#include "ui/font_sets.h"
#include "ui/message_text_filter.h"
#include "ui/name_window.h"
#include "ui/protagonist_names.h"
#include "ui/text_window_button.h"

namespace {

// The layout picture's rectangles, as the message window reads them.
KLibRect LayoutLayerRect(IKBg* layout, const char* layer, std::int32_t index) {
    KLibRect rect{};
    KLibBgInfo(layout).GetLayerRect(layer, index, &rect);
    return rect;
}

KLibRect Moved(const KLibRect& r, std::int32_t dx, std::int32_t dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

class MessageWindowPartsTest : public HeadlessUiScene {
protected:
    void SetUp() override {
        HeadlessUiScene::SetUp();
        if (HasFatalFailure()) return;
        layout = LoadSamplePicture(AVG_NameWindow::kLayoutPicture);
        ASSERT_TRUE(layout.IsValid()) << "the sample's layout picture";
        RegisterSampleFontSets(*maker, *player->GetSystemRoot(), LoadSamplePicture("parts/font/heart32.png").Get());
    }
    void TearDown() override {
        layout.Reset();
        HeadlessUiScene::TearDown();
    }

    ref_ptr<IKBg> layout;
};

// What every other case stands on: the client shows the frame one to one,
// and a pointer injected over a frame point reaches the mouse at that point
// through the display's input mapping.
TEST_F(MessageWindowPartsTest, TheClientShowsTheFrameAndThePointerLandsWhereItPoints) {
    const KLibRect boxArea{300, 200, 420, 260};
    auto box = ref_ptr<KLibSpriteBox>::New();
    box->SetPositionXYZ(boxArea.left, boxArea.top, 0);
    box->SetSize(boxArea.right - boxArea.left, boxArea.bottom - boxArea.top);
    box->SetColor(0xFF30A0E0u);
    Root()->AddChild(box.Get(), 0);
    Frames(3);
    const KLibRect d = display->LastDestination();
    EXPECT_EQ(d.right - d.left, kFrameWidth);
    EXPECT_EQ(d.bottom - d.top, kFrameHeight);
    EXPECT_EQ(Presented(boxArea.left, boxArea.top), 0x30A0E0u);
    EXPECT_EQ(Presented(boxArea.right - 1, boxArea.bottom - 1), 0x30A0E0u);
    EXPECT_EQ(Presented(boxArea.right, boxArea.bottom), 0u);

    PointTo(1500, 1020);
    Frames(2);
    const KLibPoint* at = mouse->GetPos();
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->x, 1500);
    EXPECT_EQ(at->y, 1020);
}

// The archive's folder "parts/" is reached both under "pic" and as "parts";
// the descriptions registered every font set the message window names, each
// at its description's size, the text set with its blurred variant.
TEST_F(MessageWindowPartsTest, TheDescriptionsUnderBothMountsRegisterTheFontSets) {
    for (const char* name : {"font/font_text.txt", "font/font_history.txt", "frame/textframe.png"}) {
        const std::string viaPic = ReadGameFile(("pic/parts/" + std::string(name)).c_str());
        EXPECT_FALSE(viaPic.empty()) << name;
        EXPECT_EQ(ReadGameFile(("parts/" + std::string(name)).c_str()), viaPic) << name;
    }
    using namespace sample_assets;
    struct Row {
        const GUID* set;
        std::int32_t size;
        bool blurred;
    };
    for (const Row& row : {Row{&FontSet_Text, kTextFontSize, false}, Row{&FontSet_Name, kTextFontSize, false},
                           Row{&FontSet_TextBlur, kTextFontSize, true}, Row{&FontSet_Ruby, kRubyFontSize, false},
                           Row{&FontSet_RubyBlur, kRubyFontSize, true}, Row{&FontSet_Menu, kMenuFontSize, false},
                           Row{&FontSet_Menu2, kMenu2FontSize, false}, Row{&FontSet_History, kHistoryFontSize, false},
                           Row{&FontSet_HistoryRuby, kHistoryRubyFontSize, false}}) {
        SCOPED_TRACE(row.size);
        IKFont* font = nullptr;
        FontStyle style;
        ASSERT_EQ(maker->GetFontSet(row.set, &font, &style), S_OK);
        ASSERT_NE(font, nullptr);
        KLibGlyphInfo info;
        EXPECT_EQ(font->GetChar(0x82A0, nullptr, &info), S_OK);  // "あ"
        EXPECT_EQ(info.size, row.size);
        font->Release();
        EXPECT_EQ((style.flags & kFontBlur) != 0, row.blurred);
    }
    EXPECT_EQ(player->GetSystemRoot()->GetLong("font/text/blur"), 1);
}

// The plate at "%namewin" with the sample's plate picture, hidden as the
// message window makes it: nothing before it opens; half way through the
// 400 ms the plate at half its opacity and the name at half of 255; then the
// plate at its full opacity with the name over it; nothing again once it
// closed. Each frame equals the plate and the name's glyphs blitted by hand
// at the opacities the sprites inherit.
TEST_F(MessageWindowPartsTest, TheNamePlateFadesInWithItsName) {
    const KLibRect plateArea = LayoutLayerRect(layout.Get(), "%namewin", 0);
    ASSERT_GT(plateArea.right - plateArea.left, 0);
    ref_ptr<IKBg> platePicture = LoadSamplePicture("pic/parts/frame/namewin.png");
    ASSERT_TRUE(platePicture.IsValid());
    KLibRect cell{};
    KLibBgInfo(platePicture.Get()).GetPatternRect(0, &cell);

    auto plate = ref_ptr<AVG_NameWindow>::New();
    plate->SetVisible(false);
    plate->SetPlate(platePicture.Get(), 0);
    plate->SetOpacity(200);
    plate->SetPositionXYZ(plateArea.left, plateArea.top, 0);
    Root()->AddChild(plate.Get(), 100);
    Frames(3);
    ref_ptr<IKBg> black = BlackFrame();
    EXPECT_EQ(Difference(plateArea, AreaOf(*black, plateArea)), "") << "closed";

    // The plate and the name as drawn by hand at the sprites' own opacities
    // (each inherited through the name plate at 255): the plate, then the
    // name's blurred layer, then its glyphs.
    KLibTextSprite* name = plate->GetNameText();
    ASSERT_NE(name, nullptr);
    auto byHand = [&](std::uint8_t plateOpacity, std::uint8_t nameOpacity) {
        ref_ptr<IKBg> expected = BlackFrame();
        expected->Blt(platePicture.Get(), plateArea.left, plateArea.top, MulOpacity(plateOpacity, 255), &cell,
                      nullptr, nullptr, kBltNormal);
        std::int32_t nameX = 0;
        std::int32_t nameY = 0;
        name->GetPositionXY(nameX, nameY);
        int glyphs = 0;
        for (bool sub : {true, false}) {
            for (const KLibTextChar& c : name->GetChars()) {
                if (c.IsBreak()) continue;
                IKBg* glyph = nullptr;
                KLibRect placed{};
                const HRESULT made = sub ? name->RealizeSubBg(&c, &glyph, &placed, nullptr)
                                         : name->RealizeBg(&c, &glyph, &placed, nullptr);
                if (FAILED(made) || !glyph) continue;
                expected->Blt(glyph, plateArea.left + nameX + c.rect.left - placed.left,
                              plateArea.top + nameY + c.rect.top - placed.top, MulOpacity(nameOpacity, 255), nullptr,
                              nullptr, nullptr, kBltNormal);
                glyph->Release();
                glyphs += sub ? 0 : 1;
            }
        }
        EXPECT_EQ(glyphs, 2) << "the name's two glyphs";
        return expected;
    };

    plate->ClearName();
    plate->Open();
    // The placeholder of the given name: the built-in one while the game
    // keeps no names of its own.
    plate->SetName("＜名＞");
    std::string shown;
    for (const KLibTextChar& c : name->GetChars()) {
        if (c.IsBreak() || c.IsRuby()) continue;
        shown += static_cast<char>((c.code >> 8) & 0xFF);
        shown += static_cast<char>(c.code & 0xFF);
    }
    EXPECT_EQ(shown, kDefaultGivenName);
    Frame();  // the fade's first step sees elapsed 0
    Frame(200);
    ASSERT_TRUE(plate->IsBusy());
    EXPECT_EQ(Difference(plateArea, AreaOf(*byHand(100, 127), plateArea)), "") << "half way";

    Frame(250);
    Frame();
    EXPECT_FALSE(plate->IsBusy());
    ref_ptr<IKBg> open = byHand(200, 255);
    EXPECT_EQ(Difference(plateArea, AreaOf(*open, plateArea)), "") << "open";
    // The name is there: its white text where the plate alone is dark.
    EXPECT_NE(Difference(plateArea, AreaOf(*byHand(200, 0), plateArea)), "");

    plate->Close();
    Frame();
    Frame(120);
    Frame();
    EXPECT_FALSE(plate->IsBusy());
    EXPECT_EQ(Difference(plateArea, AreaOf(*black, plateArea)), "") << "closed again";
}

// Texts through the message filter: an emotion mark and the doubled dash
// become their private codes, which the text font set draws as the
// description's glyph pictures; every opaque pixel of the picture comes out
// in the text's white where the layout put the character, and the whole text
// equals its glyphs blitted by hand.
struct GlyphCase {
    const char* name;
    const char* text;
    const sample_assets::GaijiGlyph* glyph;
};

void PrintTo(const GlyphCase& row, std::ostream* out) { *out << row.name; }

class FilteredGlyphTest : public MessageWindowPartsTest, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(FilteredGlyphTest, AFilteredTextShowsTheMarksGlyphPicture) {
    const GlyphCase& row = GetParam();
    const KLibRect textArea = LayoutLayerRect(layout.Get(), "%text", 0);
    ASSERT_GT(textArea.right - textArea.left, 0);
    const std::string pictureName =
        "parts/font/" + sample_assets::GaijiFile(sample_assets::kTextFontSize, *row.glyph);
    ref_ptr<IKBg> mark = LoadSamplePicture(pictureName.c_str());
    ASSERT_TRUE(mark.IsValid()) << pictureName;
    // The page text as the message window makes it.
    auto text = ref_ptr<KLibTextSprite>::New();
    KLibTextFontDesc font;
    font.fixedPitch = 0;
    font.lineGap = 14;
    font.fontSet = FontSet_Text;
    font.rubyFontSet = FontSet_Ruby;
    text->SetFont(font);
    text->SetSize(textArea.right - textArea.left, textArea.bottom - textArea.top);
    text->SetPositionXYZ(textArea.left, textArea.top, 0);
    text->SetRevealWait(0);
    text->ResetAttrib();
    EXPECT_EQ(FilterMessageText(text.Get(), row.text, player.Get()), S_OK);
    Root()->AddChild(text.Get(), 0);
    Frames(3);
    ASSERT_TRUE(text->IsAllShown());

    const KLibTextChar* markChar = nullptr;
    std::vector<std::uint32_t> codes;
    for (const KLibTextChar& c : text->GetChars()) {
        if (c.IsBreak() || c.IsRuby()) continue;
        codes.push_back(c.code & 0xFFFFu);
        if ((c.code & 0xFFFFu) == row.glyph->code) markChar = &c;
    }
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{0x82A0, row.glyph->code, 0x82A2}));  // "あ", the mark, "い"
    ASSERT_NE(markChar, nullptr);

    ref_ptr<IKBg> byHand = BlackFrame();
    for (const KLibTextChar& c : text->GetChars()) {
        if (c.IsBreak()) continue;
        IKBg* glyph = nullptr;
        KLibRect placed{};
        if (FAILED(text->RealizeBg(&c, &glyph, &placed, nullptr)) || !glyph) continue;
        byHand->Blt(glyph, textArea.left + c.rect.left - placed.left, textArea.top + c.rect.top - placed.top, 255,
                    nullptr, nullptr, nullptr, kBltNormal);
        glyph->Release();
    }
    EXPECT_EQ(Difference(textArea, AreaOf(*byHand, textArea)), "");

    const KLibSize size = *mark->GetExtent();
    int opaque = 0;
    int white = 0;
    for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x < size.width; ++x) {
            if ((mark->GetLines()[y][x] >> 24) != 0xFF) continue;
            ++opaque;
            white += Presented(textArea.left + markChar->rect.left + x, textArea.top + markChar->rect.top + y) ==
                     0xFFFFFFu;
        }
    }
    EXPECT_GT(opaque, 40);
    EXPECT_EQ(white, opaque);
}

INSTANTIATE_TEST_SUITE_P(Marks, FilteredGlyphTest,
                         ::testing::Values(GlyphCase{"surprise", "あ（驚）い", &sample_assets::kEmotionGlyphs[0]},
                                           GlyphCase{"laugh", "あ（笑）い", &sample_assets::kEmotionGlyphs[5]},
                                           GlyphCase{"dash", "あ――い", &sample_assets::kDashGlyph}),
                         [](const ::testing::TestParamInfo<GlyphCase>& info) { return std::string(info.param.name); });

// The seven buttons of the layout's "%menubtn" entries made from the
// sample's button picture: enabled ones show "off", the others "off
// disable"; the pointer over one adds the focus glow, a click switches it
// on; the auto-play button's click posts "autoplay" through the player.
class WindowButtonsTest : public MessageWindowPartsTest {
protected:
    void SetUp() override {
        MessageWindowPartsTest::SetUp();
        if (HasFatalFailure()) return;
        buttonsPicture = LoadSamplePicture("pic/parts/frame/frm_buttons.png");
        ASSERT_TRUE(buttonsPicture.IsValid());
        KLibBgInfo info(buttonsPicture.Get());
        info.GetPatternRect(0, &cell0);
        const std::int32_t count = KLibBgInfo(layout.Get()).GetLayerCount("%menubtn");
        ASSERT_EQ(count, 7);
        for (std::int32_t i = 0; i < count; ++i) {
            const char* name = KLibBgInfo(layout.Get()).GetLayerOption("%menubtn", i);
            ASSERT_NE(name, nullptr);
            names.emplace_back(name);
            areas.push_back(LayoutLayerRect(layout.Get(), "%menubtn", i));
            ref_ptr<AVG_TextWindowMenuBtn> button = CreateTextWindowButton(buttonsPicture.Get(), name);
            ASSERT_TRUE(button.IsValid()) << name;
            button->SetPositionXYZ(areas.back().left, areas.back().top, 0);
            Root()->AddChild(button.Get(), 200);
            buttons.push_back(button);
        }
    }
    void TearDown() override {
        buttons.clear();
        buttonsPicture.Reset();
        MessageWindowPartsTest::TearDown();
    }

    std::int32_t IndexOf(const char* name) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return static_cast<std::int32_t>(i);
        ADD_FAILURE() << "no button " << name;
        return 0;
    }

    // The button's part of a pattern cell.
    KLibRect PartOfCell(std::int32_t button, std::int32_t cell) {
        KLibRect part{};
        const std::int32_t entry = KLibBgInfo(buttonsPicture.Get()).FindLayerByOption("%parts", names[button]);
        KLibBgInfo(buttonsPicture.Get()).GetLayerRect("%parts", entry, &part);
        const std::int32_t dx = cell * (cell0.right - cell0.left);
        return Moved(part, dx, 0);
    }

    // The button's area as its look draws it: a cell, and the glow's cell
    // added over it.
    std::vector<std::uint32_t> Look(std::int32_t button, std::int32_t cell, std::int32_t glow = -1) {
        ref_ptr<IKBg> expected = BlackFrame();
        const KLibRect& area = areas[button];
        const KLibRect source = PartOfCell(button, cell);
        expected->Blt(buttonsPicture.Get(), area.left, area.top, 255, &source, nullptr, nullptr, kBltNormal);
        if (glow >= 0) {
            const KLibRect light = PartOfCell(button, glow);
            expected->Blt(buttonsPicture.Get(), area.left, area.top, 255, &light, nullptr, nullptr, kBltAdditive);
        }
        return AreaOf(*expected, area);
    }

    // Each button's look: the cell index by button.
    void ExpectLooks(const std::vector<std::int32_t>& cells, std::int32_t glowOn = -1) {
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const bool glowing = static_cast<std::int32_t>(i) == glowOn;
            EXPECT_EQ(Difference(areas[i], Look(static_cast<std::int32_t>(i), cells[i], glowing ? kGlow : -1)), "")
                << names[i];
        }
    }

    // An injected event reaches the mouse in the frame after it was pumped,
    // the buttons' looks follow in that frame's input pass and are drawn in
    // the next one.
    void Settle() { Frames(3); }

    // The centre of a button.
    KLibPoint Centre(std::int32_t button) {
        return {(areas[button].left + areas[button].right) / 2, (areas[button].top + areas[button].bottom) / 2};
    }
    void Click(std::int32_t button) {
        const KLibPoint at = Centre(button);
        PressLeft(at.x, at.y, true);
        Settle();
        PressLeft(at.x, at.y, false);
        Settle();
    }

    // The picture's cells: "off", "on", "off focus" (the glow), "off disable".
    static constexpr std::int32_t kOff = 0;
    static constexpr std::int32_t kOn = 1;
    static constexpr std::int32_t kGlow = 2;
    static constexpr std::int32_t kDisabled = 3;

    ref_ptr<IKBg> buttonsPicture;
    KLibRect cell0{};
    std::vector<std::string> names;
    std::vector<KLibRect> areas;
    std::vector<ref_ptr<AVG_TextWindowMenuBtn>> buttons;
};

TEST_F(WindowButtonsTest, TheButtonsShowTheirLooksTheFocusGlowAndAClick) {
    EXPECT_EQ(names, (std::vector<std::string>{"menu", "qsave", "qload", "auto", "log", "skip", "voice"}));
    // A fresh game: no history to show, no read page to skip, no voice.
    player->GetConfigNode()->SetString("control/message_skip", "readonly");
    Settle();
    ExpectLooks({kOff, kOff, kOff, kOff, kDisabled, kDisabled, kDisabled});

    // The page has a voice: the voice button is enabled in the next frame.
    buttons[IndexOf("voice")]->SetParam("enable", "true");
    Settle();
    ExpectLooks({kOff, kOff, kOff, kOff, kDisabled, kDisabled, kOff});

    // The pointer over "menu": its focus glow is added over its off look.
    const std::int32_t menu = IndexOf("menu");
    PointTo(Centre(menu).x, Centre(menu).y);
    Settle();
    EXPECT_TRUE(buttons[menu]->HasFocus());
    ExpectLooks({kOff, kOff, kOff, kOff, kDisabled, kDisabled, kOff}, menu);

    // A click there switches it on: its on look, without the glow.
    Click(menu);
    EXPECT_TRUE(buttons[menu]->IsOn());
    ExpectLooks({kOn, kOff, kOff, kOff, kDisabled, kDisabled, kOff});
    buttons[menu]->SetOn(false);

    // The auto-play button: the pointer and the click start auto-play
    // through the player; it is on only while auto-play runs.
    const std::int32_t autoPlay = IndexOf("auto");
    PointTo(Centre(autoPlay).x, Centre(autoPlay).y);
    Settle();
    ExpectLooks({kOff, kOff, kOff, kOff, kDisabled, kDisabled, kOff}, autoPlay);
    player->ClearPendingRequest();
    Click(autoPlay);
    ASSERT_NE(player->GetPendingRequest(), nullptr);
    EXPECT_STREQ(player->GetPendingRequest(), "autoplay");
    player->GetSystemRoot()->SetLong("avg/auto_play/state", 1);
    Settle();
    EXPECT_TRUE(buttons[autoPlay]->IsOn());
    ExpectLooks({kOff, kOff, kOff, kOn, kDisabled, kDisabled, kOff});

    // Clicked while auto-play runs it asks to end it; when auto-play ends,
    // the button goes off without asking anything.
    player->ClearPendingRequest();
    Click(autoPlay);
    ASSERT_NE(player->GetPendingRequest(), nullptr);
    EXPECT_STREQ(player->GetPendingRequest(), "autoplay_end");
    player->ClearPendingRequest();
    player->GetSystemRoot()->SetLong("avg/auto_play/state", 0);
    Settle();
    EXPECT_FALSE(buttons[autoPlay]->IsOn());
    EXPECT_EQ(player->GetPendingRequest(), nullptr);
    ExpectLooks({kOff, kOff, kOff, kOff, kDisabled, kDisabled, kOff}, autoPlay);
}

}  // namespace

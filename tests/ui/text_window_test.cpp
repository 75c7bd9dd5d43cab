// The message window over in-memory layout pictures, the real settings trees
// of a fake player and a glyph font maker: its layout, speakers and fonts,
// frame types, opacity, the buttons' requests, the voice key, the page's
// rebuild after a font change, the history screen and the wait cursor.
#include "ui/text_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/cdb_node.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "scenario/sc_actions.h"
#include "sprite/font/font.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_sprite.h"
#include "tests/fixtures/null_font.h"
#include "tests/fixtures/stub_bg_mng.h"
#include "tests/ui/button_pictures.h"
#include "tests/ui/fake_sc_player.h"
#include "tests/ui/glyph_font_maker.h"
#include "tests/ui/ui_frame_fixture.h"
#include "ui/font_sets.h"
#include "ui/name_window.h"
#include "scenario/scenario_player.h"
#include "ui/text_window_button.h"
#include "ui/wait_cursor.h"

namespace text_window_test {

// Builds AVG_TextWindow over pictures and settings held in memory, then checks where its parts
// sit, what they show and which requests reach the player. Pictures come by name from WindowBgMng,
// and font sets and glyphs from SetsFontMaker; both must be registered before a window is made,
// because it loads its pictures and works out its line pitch while being built. The tests then set
// a speaker, text or tree value and step the window, either directly through OnState or under the
// root job through Frame. The rectangles here feed both the layout picture and the expected
// positions.
constexpr KLibRect kTextRect{100, 300, 500, 400};
// 600 x 190, the size of one cell of the frame strip the fixture makes; FrameCell divides by that
// width, so the three must change together.
constexpr KLibRect kFrameRect{20, 280, 620, 470};
// 200 x 50, one cell of the plate strip, whose width PlateCell divides by.
constexpr KLibRect kPlateRect{40, 240, 240, 290};
constexpr KLibRect kNameRect{60, 250, 220, 280};
constexpr const char* kButtonNames[] = {"menu", "qsave", "qload", "auto", "log", "skip", "voice"};

// A font of one cell height, all the line pitch asks of a registered set.
class HeightFont final : public NullFont {
public:
    explicit HeightFont(std::int32_t height) : NullFont(KLibSize{0, height}) {}
};

// The glyph font maker's glyphs for every set, and registered sets of given
// character heights.
class SetsFontMaker final : public KLibCounted<IKFontMaker> {
public:
    void Register(const GUID& set, std::int32_t height) { m_sets[GuidKey(set)] = ref_ptr<HeightFont>::New(height); }

    HRESULT GetFontSet(const GUID* set, IKFont** font, FontStyle*) override {
        const auto found = m_sets.find(GuidKey(*set));
        // Failure is how the window learns that a set is not registered and falls back to another
        // one or leaves its height out of the pitch.
        if (found == m_sets.end()) return E_FAIL;
        // The font pointer may be null, when a caller asks just whether the set exists.
        if (font) found->second.CopyTo(reinterpret_cast<HeightFont**>(font));
        return S_OK;
    }
    // Accepts the call and stores nothing, so Register remains the one way a set gets into the
    // map.
    HRESULT SetFontSet(const GUID*, IKFont*, const FontStyle*) override { return S_OK; }
    HRESULT RemoveFontSet(const GUID*) override { return S_OK; }
    HRESULT ClearCache() override { return S_OK; }
    HRESULT SetCacheLimit(std::uint32_t) override { return S_OK; }
    std::uint32_t GetCacheLimit() override { return 0; }
    HRESULT RenderChar(std::uint16_t code, IKFont* font, const FontStyle* style, IKBg** picture, KLibRect* rect,
                       KLibGlyphInfo* info) override {
        return m_glyphs->RenderChar(code, font, style, picture, rect, info);
    }
    HRESULT GetFont(std::uint16_t code, const GUID* set, IKBg** picture, KLibRect* rect,
                    KLibGlyphInfo* info) override {
        return m_glyphs->GetFont(code, set, picture, rect, info);
    }
    HRESULT DrawChar(IKBg*, const FontStyle*, IKBg**, KLibRect*) override { return E_FAIL; }
    IKCDBNode* GetFontList() override { return nullptr; }
    HRESULT GetCharRect(const KLibSize*, const FontStyle*, KLibRect*) override { return E_FAIL; }

private:
    // GUID has no ordering of its own, so its raw bytes serve as the map key. The length is given
    // explicitly because the bytes may contain zeros, which would cut a plain C string short.
    static std::string GuidKey(const GUID& id) { return std::string(reinterpret_cast<const char*>(&id), sizeof id); }

    ref_ptr<GlyphFontMaker> m_glyphs = ref_ptr<GlyphFontMaker>::New();
    std::map<std::string, ref_ptr<HeightFont>> m_sets;
};

// The window's four pictures by name; every other load fails.
class WindowBgMng final : public StubBgMng {
public:
    HRESULT Load(const char* name, IKBg** out, std::int32_t flags) override {
        // Recorded before the lookup, so failed loads are listed too. The flags follow the name,
        // as in "name:5".
        loads.push_back(std::string(name) + ":" + std::to_string(flags));
        const auto found = pictures.find(name);
        // A name mapped to a null picture fails just like a name that is absent.
        if (found == pictures.end() || !found->second) return E_FAIL;
        found->second.CopyTo(out);
        return S_OK;
    }

    std::map<std::string, ref_ptr<IKBg>> pictures;
    std::vector<std::string> loads;
};

ref_ptr<IKBg> LayoutPicture() {
    ref_ptr<IKBg> layout = NewPicture(640, 480, true);
    // The last argument becomes the layer's option, which the window reads as its line pitch: 54
    // here.
    AddLayer(*layout, "%text", 0, kTextRect, "54");
    AddLayer(*layout, "%textwin", 0, kFrameRect);
    AddLayer(*layout, "%namewin", 0, kPlateRect);
    AddLayer(*layout, "%name", 0, kNameRect);
    // Every button but "skip" has its place.
    std::int32_t n = 0;
    for (const char* name : kButtonNames) {
        // Button n starts at x = 400 + 20n: "log" (n = 4) at 480, "voice" (n = 6) at 520. The
        // count also advances for "skip", which leaves a gap from 500 to 520.
        if (std::string(name) != "skip") AddLayer(*layout, "%menubtn", n, KLibRect{400 + 20 * n, 440, 420 + 20 * n, 460}, name);
        ++n;
    }
    return layout;
}

ref_ptr<IKBg> ButtonPicture() {
    // Seven names of 20 fill the 140, and each part has the same size as its place in the layout.
    ref_ptr<IKBg> picture = MakeStateStrip(140, 20, {{"off"}, {"on"}, {"off focus", "add"}, {"off disable"}});
    std::int32_t n = 0;
    for (const char* name : kButtonNames) {
        AddLayer(*picture, "%parts", n, KLibRect{20 * n, 0, 20 * (n + 1), 20}, name);
        ++n;
    }
    return picture;
}

std::string FontName(const GUID& set) {
    // Lists the sets the tests expect by name; a set missing here shows up as "?" in a failed
    // comparison, so add it before expecting it.
    const std::pair<GUID, const char*> names[] = {
        {FontSet_Text, "Text"},   {FontSet_Name, "Name"},   {FontSet_Ruby, "Ruby"},
        {FontSet_TextBlur, "TextBlur"}, {FontSet_RubyBlur, "RubyBlur"},
        {PersonTextFontSets[1], "Text1"}, {PersonTextFontSets[2], "Text2"}, {PersonRubyFontSets[2], "Ruby2"},
    };
    for (const auto& [id, name] : names) {
        if (id == set) return name;
    }
    return "?";
}

// "main/ruby/gap" of a text sprite's current font.
std::string FontText(KLibTextSprite& text) {
    const KLibTextFontDesc* font = text.GetFont();
    return FontName(font->fontSet) + "/" + FontName(font->rubyFontSet) + "/" + std::to_string(font->lineGap);
}

class TextWindowTest : public UiFrameFixture {
protected:
    TextWindowTest() {
        manager->pictures[AVG_TextWindow::kLayoutPicture] = LayoutPicture();
        manager->pictures[AVG_TextWindow::kFramePicture] = MakeStrip(600, 190, 2);
        manager->pictures[AVG_TextWindow::kPlatePicture] = MakeStrip(200, 50, 2);
        manager->pictures[AVG_TextWindow::kButtonPicture] = ButtonPicture();
        // The wait cursor's picture; its height of 30 enters the cursor test's arithmetic.
        manager->pictures["parts/frame/waitcur.png"] = NewPicture(24, 30, true);
        // Registered here, ahead of the first window, since a window asks for its pictures in its
        // constructor.
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, manager.Get());
        GetInterfaceMng()->RegisterInstance(IID_IKFontMakerForText, fonts.Get());
        SetScenarioPlayerForTests(player.Get());
        // The line gap is the pitch less this size: 54 - 24 = 30, the number at the end of the
        // expected font strings.
        player->system->SetLong("font/text/size", 24);
        player->config->SetLong("view/textwindow_alpha", 200);
        player->config->SetString("view/textfont", "ＭＳ ゴシック");
        player->config->SetLong("view/textsize_adj", 0);
    }
    ~TextWindowTest() override {
        // The slot and both registrations are cleared while the fixture's members still exist, so
        // later tests do not meet this test's objects.
        SetScenarioPlayerForTests(nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKFontMakerForText, nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, nullptr);
    }
    // Runs after each test body, so a message box raised anywhere in a test fails that test.
    void TearDown() override { EXPECT_TRUE(platform::RecordedMessageBoxes().empty()); }

    // The window has no owner and hangs under no job, so a test that uses it steps it by calling
    // OnState itself.
    ref_ptr<AVG_TextWindow> NewWindow() { return ref_ptr<AVG_TextWindow>::New(nullptr); }

    // Hangs the window under the root job and shows it.
    ref_ptr<AVG_TextWindow> HungWindow() {
        ref_ptr<AVG_TextWindow> window = NewWindow();
        root->AddChild(window.Get(), 100);
        // One step up front, so that tests start from a window that has already run once.
        Frame();
        return window;
    }

    // The plate sprite's shown cell, as the left edge of its source.
    static std::int32_t PlateCell(AVG_TextWindow& window) {
        // The cells lie side by side, 200 wide: a source starting at 0 is cell 0, one starting at
        // 200 is cell 1.
        return Shown(*window.GetNamePlate()->GetPlateSprite()).source.left / 200;
    }
    static std::int32_t FrameCell(AVG_TextWindow& window) { return Shown(*window.GetFrameSprite()).source.left / 600; }

    ref_ptr<WindowBgMng> manager = ref_ptr<WindowBgMng>::New();
    ref_ptr<SetsFontMaker> fonts = ref_ptr<SetsFontMaker>::New();
    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
};

TEST_F(TextWindowTest, LaysItselfOutFromTheLayoutPicture) {
    const ref_ptr<AVG_TextWindow> window = NewWindow();
    EXPECT_EQ(window->GetOwner(), nullptr);
    // Each picture with the windows' cache flags.
    for (const char* name : {AVG_TextWindow::kLayoutPicture, AVG_TextWindow::kFramePicture,
                             AVG_TextWindow::kPlatePicture, AVG_TextWindow::kButtonPicture}) {
        EXPECT_NE(std::find(manager->loads.begin(), manager->loads.end(), std::string(name) + ":5"),
                  manager->loads.end())
            << name;
    }
    KLibSpriteBg* container = window->GetContainer();
    EXPECT_EQ(container->GetKey(), 0);
    struct Part {
        const char* label;
        KLibSprite* sprite;
        std::int32_t key;
        KLibRect at;
        bool visible;
    };
    // Before a first speaker is set, the frame and buttons are hidden. The plate object counts as
    // visible although the sprite inside it is not, which is checked separately below. Of each
    // rectangle just the left and top are compared.
    const Part parts[] = {
        {"frame", window->GetFrameSprite(), AVG_TextWindow::kFrameKey, kFrameRect, false},
        {"plate", window->GetNamePlate(), AVG_TextWindow::kPlateKey, kPlateRect, true},
        {"text", window->GetTextSprite(), AVG_TextWindow::kTextKey, kTextRect, true},
        {"cursor", window->GetWaitCursor(), AVG_TextWindow::kCursorKey, KLibRect{}, false},
        {"menu", window->GetButton("menu"), AVG_TextWindow::kButtonKey, KLibRect{400, 440, 420, 460}, false},
        {"voice", window->GetButton("voice"), AVG_TextWindow::kButtonKey, KLibRect{520, 440, 540, 460}, false},
        // No "%menubtn" entry: the container's origin.
        {"skip", window->GetButton("skip"), AVG_TextWindow::kButtonKey, KLibRect{}, false},
    };
    for (const Part& part : parts) {
        ASSERT_NE(part.sprite, nullptr) << part.label;
        EXPECT_EQ(part.sprite->GetParent(), container) << part.label;
        EXPECT_EQ(part.sprite->GetKey(), part.key) << part.label;
        EXPECT_EQ(part.sprite->GetPositionPtr()->x, static_cast<float>(part.at.left)) << part.label;
        EXPECT_EQ(part.sprite->GetPositionPtr()->y, static_cast<float>(part.at.top)) << part.label;
        EXPECT_EQ(part.sprite->IsVisible(), part.visible) << part.label;
    }
    // The plate itself starts hidden; the window is as large as its frame.
    EXPECT_FALSE(window->GetNamePlate()->GetPlateSprite()->IsVisible());
    // From the layout's frame rectangle: 620 - 20 = 600 and 470 - 280 = 190.
    EXPECT_EQ(window->GetSizePtr()->width, 600);
    EXPECT_EQ(window->GetSizePtr()->height, 190);
    EXPECT_EQ(FrameCell(*window), 0);
    EXPECT_EQ(window->GetFrameSprite()->GetSizePtr()->width, 600);

    KLibTextSprite* text = window->GetTextSprite();
    EXPECT_EQ(text->GetSizePtr()->width, 400);
    EXPECT_EQ(text->GetSizePtr()->height, 100);
    // Starts at -1, so a margin that GetMargin left unwritten could not pass for a 0.
    std::int32_t margin[4] = {-1, -1, -1, -1};
    text->GetMargin(&margin[0], &margin[1], &margin[2], &margin[3]);
    EXPECT_EQ((std::vector<std::int32_t>(margin, margin + 4)), (std::vector<std::int32_t>{0, 15, 0, 0}));
    EXPECT_EQ(text->GetRevealWait(), AVG_TextWindow::kInitialRevealWait);
    // Pitch 54 from "%text"'s option, less the text size 24.
    EXPECT_EQ(FontText(*text), "Text/Ruby/30");
    EXPECT_EQ(text->GetCurrentAttrib()->hasUnderLayer, 0);
    EXPECT_FALSE(window->IsWaitCursorShown());
    EXPECT_FALSE(window->IsBusy());
}

TEST_F(TextWindowTest, MissingLayoutLayersLeaveThePartsAtTheOrigin) {
    // Without this entry the load fails, yet the window must still be built and usable.
    manager->pictures.erase(AVG_TextWindow::kLayoutPicture);
    const ref_ptr<AVG_TextWindow> window = NewWindow();
    for (KLibSprite* sprite : {static_cast<KLibSprite*>(window->GetTextSprite()),
                               static_cast<KLibSprite*>(window->GetFrameSprite()),
                               static_cast<KLibSprite*>(window->GetNamePlate()),
                               static_cast<KLibSprite*>(window->GetButton("menu"))}) {
        EXPECT_EQ(sprite->GetPositionPtr()->x, 0.0f);
        EXPECT_EQ(sprite->GetPositionPtr()->y, 0.0f);
    }
    // The frame picture itself still loads here, so a width of 0 shows that the window's size
    // comes from the layout and not from that picture.
    EXPECT_EQ(window->GetSizePtr()->width, 0);
    EXPECT_EQ(window->GetTextSprite()->GetSizePtr()->width, 0);
}

TEST_F(TextWindowTest, LinePitchFromTheOptionOrTheRegisteredFonts) {
    struct Case {
        const char* option;
        std::int32_t textHeight;  // 0: not registered
        std::int32_t rubyHeight;
        std::int32_t pitch;
    };
    // A usable number in the option wins: 54, although the fonts would give 60. With "0", an empty
    // option or "x" the registered heights are added: 40 + 20 = 60, 40 alone without ruby, 33 + 11
    // = 44, and 0 with neither.
    const Case cases[] = {
        {"54", 40, 20, 54},
        {"0", 40, 20, 60},
        {"0", 40, 0, 40},
        {"", 0, 0, 0},
        {"x", 33, 11, 44},
    };
    for (const Case& c : cases) {
        // A new maker per case drops the earlier registrations, and it has to be registered again
        // because the interface manager still has the previous one.
        fonts = ref_ptr<SetsFontMaker>::New();
        GetInterfaceMng()->RegisterInstance(IID_IKFontMakerForText, fonts.Get());
        if (c.textHeight) fonts->Register(FontSet_Text, c.textHeight);
        if (c.rubyHeight) fonts->Register(FontSet_Ruby, c.rubyHeight);
        // Alters the shared layout picture in place, so it must happen before the window is made;
        // each case overwrites the last one's option.
        InfoOf(*manager->pictures[AVG_TextWindow::kLayoutPicture]).SetString("LayerInfo/%text/0/option", c.option);
        const ref_ptr<AVG_TextWindow> window = NewWindow();
        EXPECT_EQ(window->GetLineHeight(), c.pitch) << c.option;
        // The gap may be negative: with no fonts and no option it is 0 - 24 = -24.
        EXPECT_EQ(window->GetTextSprite()->GetFont()->lineGap, c.pitch - 24) << c.option;
    }
}

TEST_F(TextWindowTest, TheBlurredSubFontFollowsTheSystemSetting) {
    // Set before the window is made, because the test reads the attribute straight after
    // construction, with no step between.
    player->system->SetLong("font/text/blur", 1);
    const ref_ptr<AVG_TextWindow> window = NewWindow();
    const KLibTextAttrib* attrib = window->GetTextSprite()->GetCurrentAttrib();
    EXPECT_EQ(attrib->hasUnderLayer, 1);
    EXPECT_EQ(FontName(attrib->underFont.fontSet), "TextBlur");
    EXPECT_EQ(FontName(attrib->underFont.rubyFontSet), "RubyBlur");
    // The blurred layer uses the same gap as the main font, 54 - 24, so that both layers keep to
    // the same lines.
    EXPECT_EQ(attrib->underFont.lineGap, 30);
}

TEST_F(TextWindowTest, SpeakerAndViewpointChooseTheFonts) {
    struct Case {
        const char* label;
        std::int32_t frameType;
        std::int32_t person;
        bool registerPerson2;
        const char* name;
        const char* text;  // the message text's sets and gap
        const char* nameText;
    };
    // A person's own sets are used when there is no speaker (a null or empty name), the frame type
    // is 1 and the sets are registered. Missing any of these, the message text keeps the common
    // sets. The name text follows the message text's sets in narration with frame type 1, and
    // otherwise keeps its own. Persons -1 and 5 fall back too, so the tree may hold a value with
    // no set behind it.
    const Case cases[] = {
        {"speaker, frame 0", 0, 0, false, "花子", "Text/Ruby/30", "Name/Ruby/30"},
        {"speaker, frame 1", 1, 2, true, "花子", "Text/Ruby/30", "Name/Ruby/30"},
        {"narration, frame 0", 0, 2, true, "", "Text/Ruby/30", "Name/Ruby/30"},
        {"narration, person 0", 1, 0, false, nullptr, "Text/Ruby/30", "Text/Ruby/30"},
        {"narration, person 2 registered", 1, 2, true, "", "Text2/Ruby2/30", "Text2/Ruby2/30"},
        {"narration, person 1 unregistered", 1, 1, false, "", "Text/Ruby/30", "Text/Ruby/30"},
        {"narration, person -1", 1, -1, true, "", "Text/Ruby/30", "Text/Ruby/30"},
        {"narration, person 5", 1, 5, true, "", "Text/Ruby/30", "Text/Ruby/30"},
    };
    for (const Case& c : cases) {
        // Starts each case with nothing registered, so person 2's sets from an earlier case cannot
        // leak into a case that expects them missing.
        fonts = ref_ptr<SetsFontMaker>::New();
        GetInterfaceMng()->RegisterInstance(IID_IKFontMakerForText, fonts.Get());
        if (c.registerPerson2) {
            fonts->Register(PersonTextFontSets[2], 30);
            fonts->Register(PersonRubyFontSets[2], 10);
        }
        player->system->SetLong("avg/viewpoint/frametype", c.frameType);
        player->system->SetLong("avg/viewpoint/person", c.person);
        const ref_ptr<AVG_TextWindow> window = NewWindow();
        window->SetSpeaker(c.name, "はなこ", nullptr, 0);
        EXPECT_EQ(FontText(*window->GetTextSprite()), c.text) << c.label;
        EXPECT_EQ(FontText(*window->GetNamePlate()->GetNameText()), c.nameText) << c.label;
        // Frame and buttons show on every page.
        EXPECT_TRUE(window->GetFrameSprite()->IsVisible()) << c.label;
        EXPECT_TRUE(window->GetButton("log")->IsVisible()) << c.label;
    }
}

TEST_F(TextWindowTest, APageWithASpeakerThenOneWithout) {
    const ref_ptr<AVG_TextWindow> window = HungWindow();
    window->ClearText();
    window->SetSpeaker("花子", "hana", "hana_001", -300);
    window->SetText("こんにちは");
    // This state starts the reveal and also moves the plate: it opens for a named speaker and
    // closes for an empty name.
    window->SetState("text_effect");
    AVG_NameWindow* plate = window->GetNamePlate();
    EXPECT_EQ(plate->GetState(), "open");
    // The frame limit keeps an animation that does not end from hanging the test; the check after
    // the loop then fails instead.
    for (int i = 0; i < 40 && plate->IsBusy(); ++i) Frame();
    EXPECT_TRUE(plate->IsOpen());
    EXPECT_EQ(plate->GetNameText()->GetChars().size(), 2u);
    EXPECT_TRUE(plate->GetPlateSprite()->IsVisible());
    // The plate takes the window opacity that the fixture put in the settings.
    EXPECT_EQ(plate->GetPlateSprite()->GetOpacity(), 200);

    window->ClearText();
    // Comes after ClearText, because clearing brings back the default reveal wait and would undo
    // it.
    window->SetTextSpeed(0, 0);
    window->SetSpeaker("", "", nullptr, 0);
    window->SetText("つぎ");
    window->SetState("text_effect");
    EXPECT_EQ(plate->GetState(), "close");
    // The name's characters go at once; what fades out over the next frames is the plate without a
    // name.
    EXPECT_EQ(plate->GetNameText()->GetChars().size(), 0u);
    Frame();
    Frame();
    // The new text shows while the plate still fades out.
    EXPECT_TRUE(plate->IsBusy());
    EXPECT_EQ(window->GetTextSprite()->GetChars().size(), 2u);
    EXPECT_TRUE(window->GetTextSprite()->IsAllShown());
    for (int i = 0; i < 20 && plate->IsBusy(); ++i) Frame();
    EXPECT_FALSE(plate->IsOpen());
    EXPECT_FALSE(plate->GetPlateSprite()->IsVisible());
}

TEST_F(TextWindowTest, TextEffectLastsUntilBothTextsAreShownOrItIsFinished) {
    const ref_ptr<AVG_TextWindow> window = HungWindow();
    window->SetSpeaker("花子", "hana", nullptr, 0);
    window->SetText("ながいながいぶんしょう");
    window->SetState("text_effect");
    Frame();
    Frame();
    EXPECT_EQ(window->GetState(), "text_effect");
    // Guards the test itself: had the text already been whole, FinishState would have nothing to
    // prove.
    EXPECT_FALSE(window->GetTextSprite()->IsAllShown());
    window->FinishState(3);
    // At once: idle, the text whole, the plate's opening finished.
    EXPECT_FALSE(window->IsBusy());
    EXPECT_TRUE(window->GetTextSprite()->IsAllShown());
    // The window is idle straight after FinishState, but the plate is examined after one more
    // step.
    Frame();
    EXPECT_FALSE(window->GetNamePlate()->IsBusy());
    EXPECT_TRUE(window->GetNamePlate()->IsOpen());

    // Without finishing, the reveal's end ends the state.
    window->ClearText();
    // A small but nonzero wait, set after the clearing for the same reason as above: the four
    // characters then come out over a few frames, within the limit of the loop.
    window->SetTextSpeed(1, 1);
    window->SetText("みじかい");
    window->SetState("text_effect");
    for (int i = 0; i < 20 && window->IsBusy(); ++i) Frame();
    EXPECT_FALSE(window->IsBusy());
    EXPECT_TRUE(window->GetTextSprite()->IsAllShown());

    // "open", "close" and unknown names end in their first step.
    for (const char* state : {"open", "close", "grow"}) {
        window->SetState(state);
        Frame();
        EXPECT_FALSE(window->IsBusy()) << state;
    }
}

TEST_F(TextWindowTest, FrameTypeSwapsFrameAndPlateCellsBetween0And1Only) {
    const ref_ptr<AVG_TextWindow> window = NewWindow();
    struct Step {
        std::int32_t frameType;
        std::int32_t cell;
    };
    // Values other than 0 and 1 keep the current cell, whichever it is: 2 leaves cell 1 after a 1,
    // but cell 0 after a 0. The repeated 1 shows that setting the same type again does not toggle.
    const Step steps[] = {{1, 1}, {2, 1}, {0, 0}, {2, 0}, {-1, 0}, {1, 1}, {1, 1}, {0, 0}};
    for (const Step& step : steps) {
        player->system->SetLong("avg/viewpoint/frametype", step.frameType);
        // The frame type is read from the tree in this step; no other call announces the change.
        window->OnState(0);
        EXPECT_EQ(FrameCell(*window), step.cell) << step.frameType;
        EXPECT_EQ(PlateCell(*window), step.cell) << step.frameType;
    }
}

TEST_F(TextWindowTest, WindowOpacityTakesOnlyAnIntegerSetting) {
    struct Case {
        const char* label;
        std::function<void(IKCDBNode&)> set;
        std::uint8_t window;
        std::uint8_t buttons;
    };
    // The buttons get 128 plus half the window's value, in whole numbers: 200 gives 228, 0 gives
    // 128, 101 gives 128 + 50 = 178 and 255 gives 128 + 127 = 255. They therefore stay visible
    // when the window is fully transparent. An absent or string setting changes neither value.
    const Case cases[] = {
        {"200", [](IKCDBNode& c) { c.SetLong("view/textwindow_alpha", 200); }, 200, 228},
        {"0", [](IKCDBNode& c) { c.SetLong("view/textwindow_alpha", 0); }, 0, 128},
        {"255", [](IKCDBNode& c) { c.SetLong("view/textwindow_alpha", 255); }, 255, 255},
        {"101", [](IKCDBNode& c) { c.SetLong("view/textwindow_alpha", 101); }, 101, 178},
        {"absent", [](IKCDBNode& c) { c.RemoveData("view/textwindow_alpha"); }, 77, 99},
        {"a string", [](IKCDBNode& c) { c.SetString("view/textwindow_alpha", "128"); }, 77, 99},
    };
    for (const Case& c : cases) {
        // Restores an integer first, since an earlier case may have removed the setting or left a
        // string in it.
        player->config->SetLong("view/textwindow_alpha", 77);
        const ref_ptr<AVG_TextWindow> window = NewWindow();
        // Values the case's setting must not change.
        window->GetFrameSprite()->SetOpacity(77);
        window->GetNamePlate()->SetOpacity(77);
        // 99 is not what the setting of 77 would give (128 + 38 = 166), so untouched buttons can
        // be told from recomputed ones.
        for (const char* name : kButtonNames) window->GetButton(name)->SetOpacity(99);
        c.set(*player->config);
        window->ApplyConfig();
        EXPECT_EQ(window->GetFrameSprite()->GetOpacity(), c.window) << c.label;
        EXPECT_EQ(window->GetNamePlate()->GetPlateOpacity(), c.window) << c.label;
        for (const char* name : kButtonNames) EXPECT_EQ(window->GetButton(name)->GetOpacity(), c.buttons) << c.label;
    }
}

TEST_F(TextWindowTest, EachButtonPostsItsRequestOnePerFrameInNameOrder) {
    // Keeps the auto button off, as it follows this value; switched on, it would break the final
    // check that all buttons are off.
    player->system->SetLong("avg/auto_play/state", 0);
    const ref_ptr<AVG_TextWindow> window = NewWindow();
    window->SetSpeaker("花子", "hanako", "hana_003", -250);
    struct Case {
        std::vector<const char*> clicked;
        std::vector<std::pair<std::string, std::string>> perFrame;  // one entry per frame
    };
    // Requests come out in the alphabetical order of the button names, not in click or layout
    // order: "log" before "menu", then "qsave", "skip", "voice". The voice request joins the voice
    // name, the speaker's second name and the number with colons.
    const Case cases[] = {
        {{"menu"}, {{"system", "<null>"}}},
        {{"qsave"}, {{"qsave", "<null>"}}},
        {{"qload"}, {{"qload", "<null>"}}},
        {{"log"}, {{"history", "<null>"}}},
        {{"skip"}, {{"skip_to_menu", "start"}}},
        {{"voice"}, {{"repvoc", "hana_003:hanako:-250"}}},
        {{"menu", "log"}, {{"history", "<null>"}, {"system", "<null>"}}},
        {{"voice", "qsave", "skip"},
         {{"qsave", "<null>"}, {"skip_to_menu", "start"}, {"repvoc", "hana_003:hanako:-250"}}},
    };
    for (const Case& c : cases) {
        // All the clicked buttons go on before the first step, so they wait together and each step
        // has to choose one of them.
        for (const char* name : c.clicked) window->GetButton(name)->SetOn(true);
        for (const auto& expected : c.perFrame) {
            // Emptied before each step, so a count of one means one request in this step and not
            // in total.
            player->requests.clear();
            window->OnState(0);
            ASSERT_EQ(player->requests.size(), 1u) << expected.first;
            EXPECT_EQ(player->requests[0], expected) << expected.first;
        }
        player->requests.clear();
        // One step more than there are clicks: posting switched each button off, so nothing is
        // posted twice.
        window->OnState(0);
        EXPECT_TRUE(player->requests.empty());
        for (const char* name : kButtonNames) EXPECT_FALSE(window->GetButton(name)->IsOn()) << name;
    }
}

TEST_F(TextWindowTest, TheVoiceKeySwitchesTheVoiceButtonOnEvenWithoutAVoice) {
    const ref_ptr<AVG_TextWindow> window = HungWindow();
    window->SetSpeaker("", "narrator", nullptr, 7);
    player->requests.clear();
    // The triggered flag is set for one frame, as for a key that has just gone down; afterwards
    // just the held flag remains.
    keyboard->actions[KLIB_SC_ACTION_VOICE] = kActionPressed | kActionTriggered | kActionHeld;
    Frame();
    // Held down in a later frame: no second press.
    keyboard->actions[KLIB_SC_ACTION_VOICE] = kActionHeld;
    Frame();
    Frame();
    // One request after three frames, so holding the key does not repeat it. With no voice name
    // the first field is empty, and the request is still posted although such a button is
    // disabled.
    ASSERT_EQ(player->requests.size(), 1u);
    EXPECT_EQ(player->requests[0], (std::pair<std::string, std::string>{"repvoc", ":narrator:7"}));
}

TEST_F(TextWindowTest, TheVoiceButtonIsEnabledByTheVoiceName) {
    const ref_ptr<AVG_TextWindow> window = HungWindow();
    struct Case {
        const char* voice;
        bool enabled;
    };
    // Enabled and disabled cases alternate in part, so a name that arrives or goes away must
    // change the button each time. One character is enough; null and an empty string count the
    // same.
    for (const Case& c : {Case{"hana_001", true}, Case{"", false}, Case{nullptr, false}, Case{"v", true}}) {
        window->SetSpeaker("花子", "hana", c.voice, 0);
        Frame();
        EXPECT_EQ(window->GetButton("voice")->IsEnable(), c.enabled) << (c.voice ? c.voice : "null");
    }
}

TEST_F(TextWindowTest, WhileTheHistoryIsOpenTextsShowWholeAndTheVoiceButtonSetsTheInput) {
    // Written before the window is made, so the page is set up with the history already open.
    player->local->SetLong("system/history/active", 1);
    const ref_ptr<AVG_TextWindow> window = HungWindow();
    window->SetSpeaker("花子", "hana", "hana_001", 0);
    window->SetText("ぜんぶすぐにみえる");
    window->SetState("text_effect");
    Frame();
    Frame();
    // No text speed was set and nothing was finished by hand, so the whole text after two frames
    // is due to the open history.
    EXPECT_TRUE(window->GetTextSprite()->IsAllShown());
    EXPECT_TRUE(window->GetNamePlate()->IsNameShown());
    player->requests.clear();
    window->GetButton("voice")->SetOn(true);
    Frame();
    EXPECT_TRUE(player->requests.empty());
    // The click is left as a 1 in the local tree for the history screen to pick up, in place of a
    // request to the player.
    EXPECT_EQ(player->local->GetLong("system/history/input/voiceplay"), 1);
}

TEST_F(TextWindowTest, AFontChangeRebuildsThePageFullyShownAndOpacityAloneDoesNot) {
    const ref_ptr<AVG_TextWindow> window = HungWindow();
    // Slow enough that the page is still revealing when the opacity changes; otherwise the check
    // that it was not rebuilt would prove less.
    window->SetTextSpeed(80, 300);
    window->SetSpeaker("花子", "hana", "hana_002", -100);
    window->SetText("もじ");
    // A second SetText adds to the page: 2 + 3 = 5 characters.
    window->SetText("をたす");
    Frame();
    KLibTextSprite* text = window->GetTextSprite();
    ASSERT_EQ(text->GetChars().size(), 5u);
    // The address identifies the character object, so finding it unchanged shows the page was not
    // laid out again. It is not used after the font changes, which rebuild the characters.
    const KLibTextChar* first = &text->GetChars().front();

    // Only the opacity: the same characters, still revealing.
    player->config->SetLong("view/textwindow_alpha", 100);
    window->ApplyConfig();
    EXPECT_EQ(&text->GetChars().front(), first);
    EXPECT_FALSE(text->IsAllShown());
    EXPECT_EQ(window->GetFrameSprite()->GetOpacity(), 100);

    struct Case {
        const char* label;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"face", [&] { player->config->SetString("view/textfont", "ＭＳ 明朝"); }},
        {"size", [&] { player->config->SetLong("view/textsize_adj", 2); }},
    };
    // The cases build on each other: the second starts from the page the first rebuilt, so three
    // characters is the right count for both.
    for (const Case& c : cases) {
        c.change();
        player->requests.clear();
        window->ApplyConfig();
        // The kept page (its last text only), speaker and voice, shown at once.
        EXPECT_EQ(text->GetChars().size(), 3u) << c.label;
        EXPECT_EQ(window->GetNamePlate()->GetNameText()->GetChars().size(), 2u) << c.label;
        // Not left at 0: the wait clearing brought back (the default attribute's).
        EXPECT_EQ(text->GetRevealWait(), AVG_TextWindow::kInitialRevealWait) << c.label;
        Frame();
        EXPECT_TRUE(text->IsAllShown()) << c.label;
        // Clicking voice is the way to see that the rebuild kept the voice name, the speaker and
        // the number, as they come back in the request.
        window->GetButton("voice")->SetOn(true);
        window->OnState(0);
        ASSERT_EQ(player->requests.size(), 1u) << c.label;
        EXPECT_EQ(player->requests[0].second, "hana_002:hana:-100") << c.label;
    }
}

TEST_F(TextWindowTest, AHiddenPageShowsTheFrameAndClosesThePlateWhileTheWindowIsHidden) {
    const ref_ptr<AVG_TextWindow> window = HungWindow();
    window->SetSpeaker("花子", "hana", nullptr, 0);
    for (int i = 0; i < 40 && window->GetNamePlate()->IsBusy(); ++i) Frame();
    ASSERT_TRUE(window->GetNamePlate()->IsOpen());
    // Hidden by hand, so that its reappearance below can come from nothing but the step under
    // test.
    window->GetFrameSprite()->SetVisible(false);

    // The page hides the window, but the window is still visible: nothing.
    player->page->SetLong("page_setting/window/hide", 1);
    window->OnState(0);
    EXPECT_FALSE(window->GetFrameSprite()->IsVisible());
    EXPECT_EQ(window->GetNamePlate()->GetState(), "");

    // Both conditions now hold, the page's hide setting and a hidden window. The window is stepped
    // directly, so the result does not depend on how the root job treats a hidden child.
    window->SetVisible(false);
    window->OnState(0);
    EXPECT_TRUE(window->GetFrameSprite()->IsVisible());
    // The plate is told to close although the same speaker is still set.
    EXPECT_EQ(window->GetNamePlate()->GetState(), "close");
}

TEST_F(TextWindowTest, TheWaitCursorSitsAfterTheLastCharacterCentredOnTheLine) {
    const ref_ptr<AVG_TextWindow> window = HungWindow();
    // No reveal wait, so the pen position does not depend on how far a reveal has got.
    window->SetTextSpeed(0, 0);
    window->SetText("あいう");
    window->ShowWaitCursor(true);
    EXPECT_TRUE(window->IsWaitCursorShown());
    Frame();
    Frame();
    AvgWaitCursor* cursor = window->GetWaitCursor();
    EXPECT_TRUE(cursor->IsVisible());
    // Stops here on any other height, since the lift of 3 used below is worked out from 30.
    ASSERT_EQ(cursor->GetSizePtr()->height, 30);
    const KLibPoint pen = *window->GetTextSprite()->GetPenPosition();
    EXPECT_EQ(pen.x, 30);  // three glyphs of 10
    // Text at (100, 300); lifted by (30 − 24) / 2.
    EXPECT_EQ(cursor->GetPositionPtr()->x, static_cast<float>(100 + pen.x));
    EXPECT_EQ(cursor->GetPositionPtr()->y, static_cast<float>(300 + pen.y - 3));

    // Hidden, it stays where it was.
    window->ShowWaitCursor(false);
    window->SetText("えお");
    Frame();
    Frame();
    EXPECT_FALSE(cursor->IsVisible());
    // Two more glyphs would move the pen to 50 and a following cursor to x = 150; it stays at 130.
    EXPECT_EQ(cursor->GetPositionPtr()->x, static_cast<float>(100 + pen.x));
}

TEST_F(TextWindowTest, TextFittingLaysTheTextOutNow) {
    const ref_ptr<AVG_TextWindow> window = NewWindow();
    window->SetText("みじかい");
    // Asked without a single step in between, so the call itself has to lay out the text that is
    // pending.
    EXPECT_TRUE(window->IsTextFitting());
    // Added to the first line, this makes five lines. The four gaps of 30 between them alone come
    // to 120, more than the text area's height of 100.
    window->SetText("\nいちぎょう\nにぎょう\nさんぎょう\nよんぎょう");
    EXPECT_FALSE(window->IsTextFitting());
    window->SetSpeaker("花子", "hana", nullptr, 0);
    EXPECT_TRUE(window->IsNameFitting());
}

}  // namespace text_window_test

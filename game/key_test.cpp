/*
 * Shows a fixed table of key names as sprites and recolours each one every frame from the input
 * service's state for its code. KeyTest drives it: it registers the font set first, because a
 * sprite measures its text while being constructed, then passes the measured sizes to
 * PlaceKeyTestEntries and hangs the placed sprites under the root job. From then on each sprite
 * colours itself in Exec while KeyTest runs frames until the four exit keys are held. An entry
 * with code 0 is a line break throughout and gets neither a sprite nor a size.
 */
#include "game/key_test.h"

#include "device/input.h"
#include "kernel/app_manager.h"
#include "kernel/if_singleton.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "kernel/string_util.h"
#include "sprite/font/font.h"
#include "sprite/font/font_set.h"
#include "sprite/sprite_box.h"
#include "sprite/text/text_attrib.h"
#include "sprite/text/text_sprite.h"
#include "ui/default_font_desc.h"

namespace {

constexpr std::int32_t kLeft = 40;
constexpr std::int32_t kTop = 40;
constexpr std::int32_t kLineEnd = 1200;
constexpr std::int32_t kSpacing = 4;
constexpr std::int32_t kTextMargin = 8;
constexpr std::int32_t kKeyTestJobKey = 900;
// Must not be 0, or the hint would be taken for a line break and not be shown.
constexpr std::int32_t kExitHintCode = 0xFFFF;

constexpr std::int32_t kFontHeight = 32;
constexpr char kFontFace[] = "ＭＳ ゴシック";
constexpr std::int32_t kFontQuality = 4;
// The edge's colour is written "coloe", which the font-set reader does not
// know: the edge keeps a new style's default colour.
constexpr char kFontSetText[] = "<font color=FFFFFFff><edge size=1 coloe=000000ff>";

// Colours are 0xAARRGGBB; the alpha of A0, 160 of 255, lets what lies behind shine through.
constexpr std::uint32_t kPlateColor = 0xA0000000u;
constexpr std::uint32_t kPressedColor = 0xA0FFFF00u;
constexpr std::uint32_t kReleasedColor = 0xA00000FFu;
constexpr std::uint32_t kHeldColor = 0xA0FFFFFFu;

constexpr std::uint32_t kExitKeys[] = {'T', 'E', 'I', 'X'};

void Break(std::vector<KeyTestEntry>& entries) { entries.push_back({0, ""}); }

void Add(std::vector<KeyTestEntry>& entries, std::int32_t code, const char* name) { entries.push_back({code, name}); }

// Letters and digits are named by their own character.
void AddCharacters(std::vector<KeyTestEntry>& entries, const char* characters) {
    // The character's value doubles as the key code, which holds for digits and upper-case letters
    // only. A lower-case "a" would be 97, the code listed below as num1.
    for (const char* c = characters; *c; ++c) entries.push_back({*c, FormatString("%c", *c)});
}

// Codes and printed numbers count up together: first code 112, first number 1 and count 12 give
// "F1" at 112 up to "F12" at 123.
void AddRange(std::vector<KeyTestEntry>& entries, std::int32_t firstCode, std::int32_t firstNumber,
              std::int32_t count, const char* prefix) {
    for (std::int32_t i = 0; i < count; ++i)
        entries.push_back({firstCode + i, FormatString("%s%d", prefix, firstNumber + i)});
}

std::vector<KeyTestEntry> BuildEntries() {
    std::vector<KeyTestEntry> e;
    Add(e, kExitHintCode, "press E+X+I+T to exit.");
    Break(e);
    // A second break in a row moves down by the same line height again, which leaves an empty row
    // under the hint.
    Break(e);
    Add(e, 27, "ESC");
    AddRange(e, 112, 1, 12, "F");
    Break(e);
    AddRange(e, 124, 13, 12, "F");
    Break(e);
    AddCharacters(e, "1234567890");
    Add(e, 189, "-");
    Add(e, 222, "^");
    Add(e, 220, "\\");
    Add(e, 8, "BackSpace");
    Break(e);
    Add(e, 9, "TAB");
    AddCharacters(e, "QWERTYUIOP");
    Add(e, 192, "@");
    Add(e, 219, "[");
    Break(e);
    Add(e, 20, "CAPS");
    AddCharacters(e, "ASDFGHJKL");
    Add(e, 187, ";");
    Add(e, 186, ":");
    Add(e, 221, "]");
    Add(e, 13, "Enter");
    Break(e);
    Add(e, 16, "Shift");
    AddCharacters(e, "ZXCVBNM");
    Add(e, 188, ",");
    Add(e, 190, ".");
    Add(e, 191, "/");
    // Two codes carry the name "_", so the row shows two such plates, each coloured by its own
    // code.
    Add(e, 226, "_");
    Add(e, 223, "_");
    Break(e);
    Add(e, 17, "Ctrl");
    Add(e, 32, "Space");
    Add(e, 19, "Pause");
    Break(e);
    Add(e, 45, "Ins");
    Add(e, 36, "Home");
    Add(e, 33, "PageUp");
    Add(e, 46, "Del");
    Add(e, 35, "End");
    Add(e, 34, "PageDown");
    Add(e, 37, "←");
    Add(e, 38, "↑");
    Add(e, 39, "→");
    Add(e, 40, "↓");
    Break(e);
    Add(e, 111, "num/");
    Add(e, 106, "num*");
    Break(e);
    Add(e, 103, "num7");
    Add(e, 104, "num8");
    Add(e, 105, "num9");
    Add(e, 109, "num-");
    Break(e);
    Add(e, 100, "num4");
    Add(e, 101, "num5");
    Add(e, 102, "num6");
    Add(e, 107, "num+");
    Break(e);
    Add(e, 97, "num1");
    Add(e, 98, "num2");
    Add(e, 99, "num3");
    Add(e, 146, "num=");
    Break(e);
    Add(e, 96, "num0");
    Add(e, 108, "num,");
    Add(e, 110, "num.");
    Break(e);
    Add(e, 1, "LeftClick");
    Add(e, 4, "MiddleClick");
    Add(e, 2, "RightClick");
    Add(e, kKeyWheelUp, "WheelUp");
    Add(e, kKeyWheelDown, "WheelDown");
    Break(e);
    return e;
}

IKInput* Keyboard() { return KLibIfSingleton<IKInput>::Get(IID_IKInput); }

void RegisterKeyTestFontSet() {
    IKInterfaceMng* mng = GetInterfaceMng();
    ref_ptr<IKFont> font;
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibFont, font.GetOutAddress())) || !font) return;
    font->Create(kFontHeight, kFontFace, kFontQuality);
    RegisterFontSet(&FontSet_KeyTest, font.Get(), kFontSetText);
}

bool ExitKeysHeld() {
    IKInput* keyboard = Keyboard();
    if (!keyboard) return false;
    std::uint32_t all = ~0u;
    for (std::uint32_t key : kExitKeys) all &= keyboard->GetAction(key);
    return (all & kActionHeld) != 0;
}

}  // namespace

// The table is built on the first call and then kept, so the reference stays valid for the rest of
// the program.
const std::vector<KeyTestEntry>& KeyTestEntries() {
    static const std::vector<KeyTestEntry> entries = BuildEntries();
    return entries;
}

// The order of the tests decides when several bits are set: a key that is both triggered and held
// shows as pressed. The final 0 is fully transparent, leaving just the dark plate.
std::uint32_t KeyTestStateColor(std::uint32_t state) {
    if (state & kActionTriggered) return kPressedColor;
    if (state & kActionReleased) return kReleasedColor;
    if (state & kActionHeld) return kHeldColor;
    return 0;
}

// Codes and sizes advance at different rates, since a break has a code but no size. Codes 5, 0, 6
// with sizes 100x20 and 50x20 give (40, 40) and (40, 64): the break moves down by the height of 20
// plus the spacing of 4.
std::vector<KeyTestPlace> PlaceKeyTestEntries(const std::vector<std::int32_t>& codes,
                                              const std::vector<std::pair<std::int32_t, std::int32_t>>& sizes) {
    std::vector<KeyTestPlace> places;
    std::int32_t x = kLeft;
    std::int32_t y = kTop;
    std::int32_t lineHeight = 0;
    std::size_t next = 0;
    for (std::int32_t code : codes) {
        if (code == 0) {
            // Uses the height of the entry placed last; a break before the first entry moves
            // nothing down.
            y += lineHeight;
            x = kLeft;
            continue;
        }
        // With too few sizes the result is shorter than the list of names, which is why KeyTest
        // bounds its loop by both counts.
        if (next >= sizes.size()) break;
        const auto [w, h] = sizes[next++];
        lineHeight = h + kSpacing;
        // An entry may end exactly at 1200: a width of 100 fits at x = 1100 and wraps at 1101. The
        // step down uses the wrapping entry's own height, as lineHeight has just been replaced.
        if (x + w > kLineEnd) {
            y += lineHeight;
            x = kLeft;
        }
        places.push_back({x, y});
        x += w + kSpacing;
    }
    return places;
}

KeyTestSprite::KeyTestSprite(const KeyTestEntry& entry) : m_code(entry.code) {
    m_text = ref_ptr<KLibTextSprite>::New();
    KLibTextFontDesc font;
    InitDefaultFontDesc(font);
    font.fontSet = FontSet_KeyTest;
    m_text->SetFont(font);
    m_text->SetMargin(kTextMargin, kTextMargin, kTextMargin, kTextMargin);
    m_text->SetFitMode(true, true);
    m_text->AddText(entry.name.c_str());
    // The layout has to come before GetSize, whose result sizes both boxes and the sprite itself.
    m_text->Layout();
    std::int32_t width = 0;
    std::int32_t height = 0;
    m_text->GetSize(width, height);

    CreateSpriteBox(m_stateBox);
    CreateSpriteBox(m_plate);
    for (KLibSpriteBox* box : {m_plate.Get(), m_stateBox.Get()}) {
        // A box that could not be created is left out here and below; the name still appears
        // without it.
        if (!box) continue;
        box->SetSize(width, height);
    }
    // This white lasts only until the first Exec, which sets the colour from the key's state.
    if (m_stateBox) m_stateBox->SetColor(0xFFFFFFFFu);
    if (m_plate) m_plate->SetColor(kPlateColor);
    SetSize(width, height);
    // The children go in from back to front with the same value 0: plate, state box, then text.
    if (m_plate) AddChild(m_plate.Get(), 0);
    if (m_stateBox) AddChild(m_stateBox.Get(), 0);
    AddChild(m_text.Get(), 0);
}

KeyTestSprite::~KeyTestSprite() = default;

KLibSpriteBox* KeyTestSprite::GetStateBox() const { return m_stateBox.Get(); }

void KeyTestSprite::Exec() {
    KLibSprite::Exec();
    IKInput* keyboard = Keyboard();
    // Without an input service the state counts as 0, so the box turns transparent.
    const std::uint32_t state = keyboard ? keyboard->GetAction(static_cast<std::uint32_t>(m_code)) : 0;
    if (m_stateBox) m_stateBox->SetColor(KeyTestStateColor(state));
}

void KeyTest() {
    RegisterKeyTestFontSet();
    const std::vector<KeyTestEntry>& entries = KeyTestEntries();
    KLibRootJob* root = KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob);

    std::vector<ref_ptr<KeyTestSprite>> sprites;
    std::vector<std::int32_t> codes;
    std::vector<std::pair<std::int32_t, std::int32_t>> sizes;
    for (const KeyTestEntry& entry : entries) {
        // Breaks are recorded here before being skipped, because the placement needs them, whereas
        // sprites and sizes hold names only. Index i therefore means the same entry in sprites,
        // sizes and places.
        codes.push_back(entry.code);
        if (entry.code == 0) continue;
        sprites.push_back(ref_ptr<KeyTestSprite>::New(entry));
        std::int32_t w = 0;
        std::int32_t h = 0;
        sprites.back()->GetSize(w, h);
        sizes.emplace_back(w, h);
    }
    const std::vector<KeyTestPlace> places = PlaceKeyTestEntries(codes, sizes);
    for (std::size_t i = 0; i < sprites.size() && i < places.size(); ++i) {
        sprites[i]->SetPositionXYZ(places[i].x, places[i].y, 0);
        if (root) root->AddChild(sprites[i].Get(), kKeyTestJobKey);
    }

    // The tree holds a reference to each name: they leave however the
    // screen ends (also by the quit exception).
    struct Leave {
        // The guard is declared after the vector and so destroyed before it: the sprites are still
        // referenced when Detach is called on them.
        std::vector<ref_ptr<KeyTestSprite>>& sprites;
        ~Leave() {
            for (const ref_ptr<KeyTestSprite>& sprite : sprites) sprite->Detach();
        }
    } leave{sprites};
    // A whole frame runs before each look at the exit keys, so the screen gets at least one.
    for (;;) {
        if (IKApp* app = GetApp()) app->DoFrame();
        if (ExitKeysHeld()) break;
    }
}

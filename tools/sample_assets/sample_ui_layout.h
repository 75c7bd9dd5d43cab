// The sample game's message window, its buttons, wait cursors, glyph pictures
// and font descriptions, as the generator makes them: where each part lies on
// the 1920 x 1080 screen, the cells of each strip, the colours of the flat
// fields and the files' names in the archive. These values are the pictures'
// definition: the generator draws from them and the tests read them.
#pragma once

#include <cstdint>
#include <string>

namespace sample_assets {

// Right and bottom exclusive.
struct LayoutRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;

    constexpr std::int32_t Width() const { return right - left; }
    constexpr std::int32_t Height() const { return bottom - top; }
};

inline constexpr std::int32_t kScreenWidth = 1920;
inline constexpr std::int32_t kScreenHeight = 1080;

// --- The layout picture "parts/frame/textframe.png" (screen-sized) ---

inline constexpr const char kTextFrameFile[] = "parts/frame/textframe.png";

// "%textwin": the message window's frame, across the bottom of the screen.
inline constexpr LayoutRect kTextWindowRect{160, 776, 1760, 1056};
// "%text": the page text inside it; its option is the line pitch.
inline constexpr LayoutRect kTextRect{232, 810, 1688, 1000};
inline constexpr std::int32_t kTextLinePitch = 56;
// "%namewin" and "%name": the name plate over the frame's top-left corner and
// the speaker's name inside it.
inline constexpr LayoutRect kNamePlateRect{200, 740, 620, 804};
inline constexpr LayoutRect kNameRect{224, 748, 596, 796};

// The seven window buttons, in the order the message window makes them; each
// is a "%menubtn" entry of the layout (option: the name) and a "%parts" entry
// of the button picture (option: the name).
inline constexpr std::int32_t kWindowButtonCount = 7;
inline constexpr const char* kWindowButtonNames[kWindowButtonCount] = {"menu", "qsave", "qload", "auto",
                                                                       "log",  "skip",  "voice"};
inline constexpr std::int32_t kButtonWidth = 80;
inline constexpr std::int32_t kButtonHeight = 36;
inline constexpr std::int32_t kButtonStep = 88;
// The row of buttons along the frame's bottom edge, under the text.
inline constexpr std::int32_t kButtonRowLeft = 1128;
inline constexpr std::int32_t kButtonRowTop = 1010;

// Button i on the screen ("%menubtn" entry i).
constexpr LayoutRect WindowButtonRect(std::int32_t i) {
    return {kButtonRowLeft + i * kButtonStep, kButtonRowTop, kButtonRowLeft + i * kButtonStep + kButtonWidth,
            kButtonRowTop + kButtonHeight};
}

// Colours of the layout picture's guide outlines (the picture is otherwise
// transparent; the game reads only its layers).
inline constexpr std::uint32_t kGuideTextWindow = 0xFF40C0FFu;
inline constexpr std::uint32_t kGuideText = 0xFF40FF80u;
inline constexpr std::uint32_t kGuideNamePlate = 0xFFFFC040u;
inline constexpr std::uint32_t kGuideName = 0xFFFF8040u;
inline constexpr std::uint32_t kGuideButton = 0xFFFF40C0u;

// --- Frame strips: cell 0 the normal frame, cell 1 the viewpoint frame ---

// A two-cell strip whose cell is the size of a layout rectangle: a vertical
// gradient from `top` to `bottom` (0xAARRGGBB, translucent) inside an
// outline of `border` pixels in `edge`.
struct FrameLook {
    std::uint32_t top;
    std::uint32_t bottom;
    std::uint32_t edge;
};

struct FrameStrip {
    const char* file;
    std::int32_t cellWidth;
    std::int32_t cellHeight;
    std::int32_t border;
    FrameLook cells[2];
};

inline constexpr FrameStrip kTextWindowStrip{
    "parts/frame/textwin.png",
    kTextWindowRect.Width(),
    kTextWindowRect.Height(),
    3,
    {{0xE0203048u, 0xE0101820u, 0xFFA0B4D0u}, {0xE0483420u, 0xE0201810u, 0xFFD8B890u}}};
inline constexpr FrameStrip kNamePlateStrip{
    "parts/frame/namewin.png",
    kNamePlateRect.Width(),
    kNamePlateRect.Height(),
    2,
    {{0xF0304868u, 0xF0182838u, 0xFFA0B4D0u}, {0xF0685038u, 0xF0382818u, 0xFFD8B890u}}};

// The colour of a frame cell's gradient at row y of the cell (inside the
// outline): each channel runs linearly from top to bottom, its step
// truncated toward zero.
constexpr std::uint32_t FrameColourAt(const FrameLook& look, std::int32_t y, std::int32_t height) {
    std::uint32_t colour = 0;
    const std::int32_t span = height > 1 ? height - 1 : 1;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto a = static_cast<std::int32_t>((look.top >> shift) & 0xFFu);
        const auto b = static_cast<std::int32_t>((look.bottom >> shift) & 0xFFu);
        const std::int32_t value = a + (b - a) * y / span;
        colour |= static_cast<std::uint32_t>(value) << shift;
    }
    return colour;
}

// --- The window buttons' picture "parts/frame/frm_buttons.png" ---

inline constexpr const char kButtonsFile[] = "parts/frame/frm_buttons.png";

// A strip of four cells, one per state layer in this order; each cell holds
// the seven buttons side by side ("%parts" entry i at x = i × kButtonStep).
inline constexpr std::int32_t kButtonStateCount = 4;
inline constexpr const char* kButtonStates[kButtonStateCount] = {"off", "on", "off focus", "off disable"};
// "off focus" is drawn as a glow added over the off look.
inline constexpr const char* kButtonStateOptions[kButtonStateCount] = {"", "", "add", ""};
inline constexpr std::int32_t kButtonCellWidth = (kWindowButtonCount - 1) * kButtonStep + kButtonWidth;
inline constexpr std::int32_t kButtonCellHeight = kButtonHeight;
inline constexpr std::int32_t kButtonBorder = 2;

// Each state's face (inside the border), border and icon colours.
struct ButtonLook {
    std::uint32_t face;
    std::uint32_t border;
    std::uint32_t icon;
};
inline constexpr ButtonLook kButtonLooks[kButtonStateCount] = {
    {0xFF203050u, 0xFF8090B0u, 0xFFC0C8D8u},  // off
    {0xFF4068A8u, 0xFFF0F4FFu, 0xFFFFFFFFu},  // on
    {0xFF383C48u, 0xFF707890u, 0xFF404858u},  // off focus: what the glow adds
    {0xFF383838u, 0xFF585858u, 0xFF686868u},  // off disable
};

// "%parts" entry i inside cell 0.
constexpr LayoutRect ButtonPartRect(std::int32_t i) {
    return {i * kButtonStep, 0, i * kButtonStep + kButtonWidth, kButtonHeight};
}

// --- The choice button "parts/frame/menuwin.png" ---

inline constexpr const char kChoiceButtonFile[] = "parts/frame/menuwin.png";

// A strip of two cells, one per state layer in this order: the plain look and
// the glow added over it while the choice holds the focus.
inline constexpr std::int32_t kChoiceStateCount = 2;
inline constexpr const char* kChoiceStates[kChoiceStateCount] = {"off", "off focus"};
inline constexpr const char* kChoiceStateOptions[kChoiceStateCount] = {"", "add"};
inline constexpr std::int32_t kChoiceCellWidth = 720;
inline constexpr std::int32_t kChoiceCellHeight = 80;
inline constexpr std::int32_t kChoiceBorder = 3;
// "%text": where the choice's text is laid out in a cell; "%zoom": the middle
// that stretches when a long text widens the button (option "true").
inline constexpr LayoutRect kChoiceTextRect{48, 16, 672, 64};
inline constexpr LayoutRect kChoiceZoomRect{24, 12, 696, 68};
inline constexpr ButtonLook kChoiceLooks[kChoiceStateCount] = {
    {0xFF182840u, 0xFF8090B0u, 0},  // off
    {0xFF283040u, 0xFF606878u, 0},  // off focus: what the glow adds
};

// --- Wait cursors: strips with one "pat" entry per frame ---

inline constexpr std::int32_t kWaitCursorSize = 32;
inline constexpr std::int32_t kMostWaitCursorFrames = 8;

// What a strip's frames show.
enum class WaitCursorLook { Arrow, Ring, PlayMark };

struct WaitCursorStrip {
    const char* file;
    WaitCursorLook look;
    std::int32_t frames;
    std::int32_t durations[kMostWaitCursorFrames];  // milliseconds, the "pat" options
};

// A downward arrow bobbing under the last character.
inline constexpr WaitCursorStrip kWaitCursor{"parts/frame/waitcur.png", WaitCursorLook::Arrow, 4, {150, 150, 150, 150}};
// While auto-play runs, over the arrow: a dot going round a ring ...
inline constexpr WaitCursorStrip kWaitCursorAuto{
    "parts/frame/waitcur_auto.png", WaitCursorLook::Ring, 8, {80, 80, 80, 80, 80, 80, 80, 80}};
// ... and a small play mark that blinks.
inline constexpr WaitCursorStrip kWaitCursorAuto2{
    "parts/frame/waitcur_auto2.png", WaitCursorLook::PlayMark, 2, {400, 400}};

inline constexpr const WaitCursorStrip* kWaitCursorStrips[3] = {&kWaitCursor, &kWaitCursorAuto, &kWaitCursorAuto2};

// --- Glyph pictures under "parts/font/" ---

// The private codes the message filter puts for the seven emotion marks and
// the doubled dash, and the pictures the text and history fonts draw for
// them. A picture is white, its alpha the coverage; the marks are one
// character square, the dash two characters wide.
struct GaijiGlyph {
    std::uint16_t code;
    const char* name;
};
inline constexpr std::int32_t kEmotionGlyphCount = 7;
inline constexpr GaijiGlyph kEmotionGlyphs[kEmotionGlyphCount] = {
    {0x9880, "odoroki"}, {0x9881, "ikari"}, {0x9882, "ase"},      {0x9883, "naki"},
    {0x9884, "tere"},    {0x9885, "warai"}, {0x9886, "utsumuki"},
};
inline constexpr GaijiGlyph kDashGlyph{0x9887, "dash"};

// The picture's name as a description names it (under "parts/font/"):
// "gaiji<size>_<name>.png".
inline std::string GaijiFile(std::int32_t size, const GaijiGlyph& glyph) {
    return "gaiji" + std::to_string(size) + "_" + glyph.name + ".png";
}

// The fonts' sizes; the text font and the history font each have their own
// set of glyph pictures at their size.
inline constexpr std::int32_t kTextFontSize = 32;
inline constexpr std::int32_t kRubyFontSize = 16;
inline constexpr std::int32_t kHistoryFontSize = 28;
inline constexpr std::int32_t kHistoryRubyFontSize = 14;
inline constexpr std::int32_t kMenuFontSize = 28;
inline constexpr std::int32_t kMenu2FontSize = 24;
inline constexpr std::int32_t kCommonFontSize = 24;

// "parts/font/heart32.png": the default font's picture for 0x81A5.
inline constexpr const char kHeartFile[] = "parts/font/heart32.png";
inline constexpr std::int32_t kHeartSize = 32;
inline constexpr std::uint16_t kHeartCode = 0x81A5;
inline constexpr std::uint32_t kHeartColour = 0xFFFF5C8Au;

// --- Font descriptions ---

inline constexpr const char kFontTextFile[] = "parts/font/font_text.txt";
inline constexpr const char kFontRubyFile[] = "parts/font/font_ruby.txt";
inline constexpr const char kFontMenuFile[] = "parts/font/font_menu.txt";
inline constexpr const char kFontMenu2File[] = "parts/font/font_menu2.txt";
inline constexpr const char kFontHistoryFile[] = "parts/font/font_history.txt";
inline constexpr const char kFontHistoryRubyFile[] = "parts/font/font_historyruby.txt";
inline constexpr const char kFontCommonFile[] = "parts/font/font_common.txt";
// The gallery's buttons and the save and load screens.
inline constexpr const char kFontPlainFile[] = "parts/font/font_plain.txt";
inline constexpr const char kFontSave22File[] = "parts/font/font_save_22.txt";
inline constexpr const char kFontSaveSaveFile[] = "parts/font/font_save_save.txt";
inline constexpr const char kFontSaveLoadFile[] = "parts/font/font_save_load.txt";
inline constexpr std::int32_t kPlainFontSize = 24;
inline constexpr std::int32_t kSave22FontSize = 22;
inline constexpr std::int32_t kSaveListFontSize = 24;

}  // namespace sample_assets

// The sample's message-window pictures and font descriptions as the build
// packs them into "data.kac", read through the engine's own readers with the
// archive mounted as the game mounts it: every "parts/…" member found under
// "pic/parts/…" and "parts/…", the layers the window, its name plate,
// buttons and wait cursor look for, and descriptions that parse and load
// with their gaiji pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "data/stream_mng.h"
#include "image/bg.h"
#include "image/bg_helpers.h"
#include "image/bg_mng.h"
#include "kernel/if_singleton.h"
#include "kernel/string_util.h"
#include "platform/fonts/font_service.h"
#include "platform/desktop/process.h"
#include "sprite/font/font.h"
#include "sprite/font/font_desc.h"
#include "sprite/font/font_maker.h"
#include "sprite/font/take_reference.h"
#include "sprite/picture/bg_info.h"
#include "tests/engine/sample_data_test.h"
#include "tests/engine/sample_layout_text.h"
#include "tools/sample_assets/sample_list_pictures.h"
#include "tools/sample_assets/sample_quick_slot_pictures.h"
#include "tools/sample_assets/sample_ui_layout.h"

namespace sample_ui_assets_test {

using namespace sample_assets;

// Compares the packed interface pictures and font descriptions with the generator's layout
// constants. Pictures are loaded through LoadBg and wrapped in KLibBgInfo, which gives pattern
// cells and named layers; rectangles are compared as text so that a failure prints both. Raw
// archive reads check the two virtual paths separately. SampleFontSetsTest adds a font maker on
// the synthetic backend and carries the descriptions on to drawn glyphs. Inside accepts shared
// edges, so a rectangle lies inside itself.
bool Inside(const LayoutRect& inner, const LayoutRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// A double-byte character's two bytes.
std::string CharacterOf(std::uint16_t code) {
    // The high byte comes first, as in the description files: 0x9880 becomes the bytes 98 80.
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// Every generated member under "parts/", by its name in the archive.
std::vector<std::string> PartsMembers() {
    // The archive test reads just what is listed here, so a new member has to be added to be
    // covered by it.
    std::vector<std::string> names = {kTextFrameFile, kTextWindowStrip.file, kNamePlateStrip.file, kButtonsFile,
                                      kHeartFile,     kFontTextFile,         kFontRubyFile,        kFontMenuFile,
                                      kFontMenu2File, kFontHistoryFile,      kFontHistoryRubyFile, kFontCommonFile};
    for (const WaitCursorStrip* strip : kWaitCursorStrips) names.emplace_back(strip->file);
    names.emplace_back(kChoiceButtonFile);
    // Gaiji pictures exist at the two sizes whose descriptions have gaiji lines. GaijiFile gives
    // the bare file name that the description also uses, so the folder is added here.
    for (std::int32_t size : {kTextFontSize, kHistoryFontSize}) {
        for (const GaijiGlyph& glyph : kEmotionGlyphs) names.push_back("parts/font/" + GaijiFile(size, glyph));
        names.push_back("parts/font/" + GaijiFile(size, kDashGlyph));
    }
    return names;
}

// Gives an empty string both when the stream cannot be opened and when it yields fewer bytes than
// its size. Callers must check for empty before comparing two results, or two missing files would
// count as equal.
std::string ReadAll(const std::string& path) {
    ref_ptr<IKStream> stream = OpenStreamByPath(path.c_str());
    if (!stream) return {};
    std::string bytes(stream->GetSize(), '\0');
    stream->Seek(0);
    if (stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != bytes.size()) return {};
    return bytes;
}

// Alpha is the top byte of a pixel: 0x80FFFFFF gives 0x80.
std::uint32_t Alpha(std::uint32_t pixel) { return pixel >> 24; }

// Pixels of the rectangle with some coverage.
std::int32_t CoveredPixels(IKBg& picture, const KLibRect& area) {
    // Right and bottom are exclusive and nothing is clipped, so the area must lie within the
    // picture. Even the faintest alpha counts as covered.
    std::int32_t covered = 0;
    for (std::int32_t y = area.top; y < area.bottom; ++y)
        for (std::int32_t x = area.left; x < area.right; ++x)
            if (Alpha(picture.GetLines()[y][x]) != 0) ++covered;
    return covered;
}

// The helpers report problems as non-fatal failures and still return something, so a test must
// assert on a result before it depends on it.
class SampleUiAssetsTest : public SamplePicturesTest {
protected:
    // The picture as the window loads it, through the picture manager.
    ref_ptr<IKBg> Load(const std::string& name) {
        ref_ptr<IKBg> picture = LoadBg(name.c_str(), 5);
        // After the failure is noted the empty reference is still returned; each caller asserts on
        // it before reading pixels.
        if (!picture) ADD_FAILURE() << "cannot load " << name;
        return picture;
    }

    KLibRect LayerRect(KLibBgInfo& info, const char* layer, std::int32_t index) {
        // Starts from a rectangle that no layout uses, so a lookup that leaves it untouched also
        // fails the caller's comparison.
        KLibRect rect{-1, -1, -1, -1};
        EXPECT_EQ(info.GetLayerRect(layer, index, &rect), S_OK) << layer << " " << index;
        return rect;
    }

    // A picture button's state layer: the cell it draws from (-1: the layer
    // is absent) and its option.
    struct StateCell {
        const char* layer;
        std::int32_t cell;
        const char* option;
    };
    // Every present state layer stands once, on its cell, with its option;
    // every absent one is missing. Gives the present states' cell rectangles
    // by cell number.
    std::map<std::int32_t, KLibRect> ExpectStateCells(KLibBgInfo& info, std::initializer_list<StateCell> states) {
        // Keyed by cell number, so two states on one cell would leave a single entry, and a state
        // that failed below leaves none. The callers' size checks rest on both.
        std::map<std::int32_t, KLibRect> cells;
        for (const StateCell& state : states) {
            SCOPED_TRACE(state.layer);
            // A negative cell means the layer must not exist at all; it adds nothing to the
            // result.
            if (state.cell < 0) {
                EXPECT_EQ(info.GetLayerCount(state.layer), 0);
                continue;
            }
            const std::int32_t count = info.GetLayerCount(state.layer);
            // The option is asked for only when there is exactly one layer. Null means no option
            // could be had, which is a failure, while an empty string is a valid option that
            // several states expect.
            const char* option = count == 1 ? info.GetLayerOption(state.layer, 0) : nullptr;
            if (count != 1 || option == nullptr) {
                ADD_FAILURE() << "count " << count << ", option " << (option ? option : "(none)");
                continue;
            }
            EXPECT_STREQ(option, state.option);
            KLibRect cell;
            info.GetPatternRect(state.cell, &cell);
            // The layer must coincide with the pattern cell of the given number, which ties the
            // layer's name to the cell that gets drawn.
            EXPECT_EQ(RectText(LayerRect(info, state.layer, 0)), RectText(cell));
            cells[state.cell] = cell;
        }
        return cells;
    }
};

TEST_F(SampleUiAssetsTest, EveryPartsMemberIsFoundUnderPicAndUnderParts) {
    for (const std::string& name : PartsMembers()) {
        SCOPED_TRACE(name);
        const std::string viaPic = ReadAll("pic/" + name);
        // Must come before the comparison, because a member missing under both paths would give
        // two equal empty strings.
        ASSERT_FALSE(viaPic.empty());
        EXPECT_EQ(ReadAll(name), viaPic);
    }
}

// The layout picture is as large as the screen, so its layer rectangles are screen positions as
// they stand. The test checks them against the constants and then checks the constants against
// each other.
TEST_F(SampleUiAssetsTest, TheLayoutPutsTheMessageWindowAtTheBottomOfTheScreen) {
    ref_ptr<IKBg> picture = Load("pic/parts/frame/textframe.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetExtent()->width, kScreenWidth);
    EXPECT_EQ(picture->GetExtent()->height, kScreenHeight);
    KLibBgInfo info(picture.Get());
    const struct {
        const char* layer;
        LayoutRect rect;
    } parts[] = {
        {"%textwin", kTextWindowRect}, {"%text", kTextRect}, {"%namewin", kNamePlateRect}, {"%name", kNameRect}};
    for (const auto& part : parts) {
        EXPECT_EQ(info.GetLayerCount(part.layer), 1) << part.layer;
        EXPECT_EQ(RectText(LayerRect(info, part.layer, 0)), RectText(part.rect)) << part.layer;
    }
    // The text's option is its line pitch, a decimal number.
    ASSERT_NE(info.GetLayerOption("%text", 0), nullptr);
    EXPECT_EQ(DecimalValue(info.GetLayerOption("%text", 0)), kTextLinePitch);

    // One "%menubtn" entry per button, found by its name.
    EXPECT_EQ(info.GetLayerCount("%menubtn"), kWindowButtonCount);
    // Buttons are looked up by option rather than by index, so the order of the layers in the file
    // is free and `found` may differ from i.
    for (std::int32_t i = 0; i < kWindowButtonCount; ++i) {
        SCOPED_TRACE(kWindowButtonNames[i]);
        const std::int32_t found = info.FindLayerByOption("%menubtn", kWindowButtonNames[i]);
        ASSERT_GE(found, 0);
        EXPECT_EQ(RectText(LayerRect(info, "%menubtn", found)), RectText(WindowButtonRect(i)));
        EXPECT_TRUE(Inside(WindowButtonRect(i), kTextWindowRect));
        // Under the text, and clear of the next button.
        EXPECT_GE(WindowButtonRect(i).top, kTextRect.bottom);
        // The first button has no left neighbour; the others may touch the one before but not
        // overlap it.
        if (i > 0) {
            EXPECT_GE(WindowButtonRect(i).left, WindowButtonRect(i - 1).right);
        }
    }

    // The window spans the bottom of the screen; the text lies in it, the
    // name in its plate, which overlaps the window's top edge.
    EXPECT_GE(kTextWindowRect.top, kScreenHeight / 2);
    EXPECT_LE(kTextWindowRect.bottom, kScreenHeight);
    EXPECT_TRUE(Inside(kTextRect, kTextWindowRect));
    EXPECT_TRUE(Inside(kNameRect, kNamePlateRect));
    // The plate starts above the window's top edge and ends below it, yet ends no lower than where
    // the text begins, so it cannot cover the first line.
    EXPECT_LT(kNamePlateRect.top, kTextWindowRect.top);
    EXPECT_GT(kNamePlateRect.bottom, kTextWindowRect.top);
    EXPECT_LE(kNamePlateRect.bottom, kTextRect.top);
    // Three text lines with their ruby fit the text area under its top margin.
    EXPECT_LE(15 + 3 * kTextLinePitch, kTextRect.Height());
    // One line's pitch has to hold the text and the ruby above it, or the ruby would run into the
    // line before.
    EXPECT_GE(kTextLinePitch, kTextFontSize + kRubyFontSize);
    // The guide outlines show where the parts lie; everything else is clear.
    EXPECT_EQ(picture->GetLines()[kTextRect.top][kTextRect.left], kGuideText);
    EXPECT_EQ(picture->GetLines()[kNameRect.top][kNameRect.left], kGuideName);
    // The screen's centre serves as the clear point. It lies above or on the window's top row,
    // since the window starts no higher than half the screen.
    EXPECT_EQ(Alpha(picture->GetLines()[kScreenHeight / 2][kScreenWidth / 2]), 0u);
}

TEST_F(SampleUiAssetsTest, FrameStripsHoldTheNormalAndTheViewpointFrame) {
    for (const FrameStrip* strip : {&kTextWindowStrip, &kNamePlateStrip}) {
        SCOPED_TRACE(strip->file);
        ref_ptr<IKBg> picture = Load(std::string("pic/") + strip->file);
        ASSERT_TRUE(picture);
        KLibBgInfo info(picture.Get());
        ASSERT_EQ(info.GetPatternCount(), 2);
        // Two cells side by side fill the width exactly: the first spans 0 to cellWidth, the
        // second cellWidth to 2 * cellWidth.
        EXPECT_EQ(picture->GetExtent()->width, 2 * strip->cellWidth);
        ASSERT_EQ(picture->GetExtent()->height, strip->cellHeight);
        for (std::int32_t cell = 0; cell < 2; ++cell) {
            KLibRect rect;
            info.GetPatternRect(cell, &rect);
            EXPECT_EQ(RectText(rect),
                      RectText(KLibRect{cell * strip->cellWidth, 0, (cell + 1) * strip->cellWidth, strip->cellHeight}));
            const FrameLook& look = strip->cells[cell];
            const std::int32_t middle = strip->cellHeight / 2;
            // The expected fill depends on the row and the cell height, so it is computed for the
            // middle row. The edge colour is then probed halfway along the left and top sides,
            // which leaves the corners untested.
            EXPECT_EQ(picture->GetLines()[middle][rect.left + strip->cellWidth / 2],
                      FrameColourAt(look, middle, strip->cellHeight));
            EXPECT_EQ(picture->GetLines()[middle][rect.left], look.edge);
            EXPECT_EQ(picture->GetLines()[0][rect.left + strip->cellWidth / 2], look.edge);
            // Translucent inside, opaque edge.
            EXPECT_LT(Alpha(picture->GetLines()[middle][rect.left + strip->cellWidth / 2]), 255u);
        }
        // If both looks began with the same colour, swapped cells could go unnoticed.
        EXPECT_NE(strip->cells[0].top, strip->cells[1].top);
    }
    // The name plate's cells are the plate's size, the window's the window's.
    EXPECT_EQ(kNamePlateStrip.cellWidth, kNamePlateRect.Width());
    // One dimension of each strip is compared here: the plate's width and the window's height.
    EXPECT_EQ(kTextWindowStrip.cellHeight, kTextWindowRect.Height());
}

// The history list's arrows, thumb and grip: a cell per state layer of the
// window buttons' looks; the thumb stretches through its "%zoom" middle.
TEST_F(SampleUiAssetsTest, HistoryScrollPartsHaveACellPerStateAndAResizableThumb) {
    // Width and height are those of one cell; the picture is kButtonStateCount cells wide.
    const struct {
        const char* file;
        std::int32_t width;
        std::int32_t height;
    } pictures[] = {{kHistoryButtonUpFile, kScrollArrowSize, kScrollArrowSize},
                    {kHistoryButtonDownFile, kScrollArrowSize, kScrollArrowSize},
                    {kHistoryScrollPickFile, kScrollPickWidth, kScrollPickHeight},
                    {kHistoryScrollGripFile, kScrollGripWidth, kScrollGripHeight}};
    for (const auto& expected : pictures) {
        SCOPED_TRACE(expected.file);
        ref_ptr<IKBg> picture = Load(std::string("pic/") + expected.file);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->GetExtent()->width, expected.width * kButtonStateCount);
        EXPECT_EQ(picture->GetExtent()->height, expected.height);
        KLibBgInfo info(picture.Get());
        EXPECT_EQ(info.GetPatternCount(), kButtonStateCount);
        for (std::int32_t state = 0; state < kButtonStateCount; ++state) {
            // The order of kButtonStates is the order of the cells: state 2 spans twice to three
            // times the cell width.
            EXPECT_EQ(RectText(LayerRect(info, kButtonStates[state], 0)),
                      RectText(KLibRect{state * expected.width, 0, (state + 1) * expected.width, expected.height}));
            EXPECT_STREQ(info.GetLayerOption(kButtonStates[state], 0), kButtonStateOptions[state]);
        }
    }
    // Loaded again because the loop's pictures end with each pass.
    ref_ptr<IKBg> thumb = Load(std::string("pic/") + kHistoryScrollPickFile);
    ASSERT_TRUE(thumb);
    KLibBgInfo info(thumb.Get());
    EXPECT_EQ(info.GetLayerCount("%zoom"), 1);
    EXPECT_EQ(RectText(LayerRect(info, "%zoom", 0)), RectText(kScrollPickZoom));
    EXPECT_STREQ(info.GetLayerOption("%zoom", 0), "true");
    // The arrows point the two ways: the tip row of each holds icon colour.
    ref_ptr<IKBg> up = Load(std::string("pic/") + kHistoryButtonUpFile);
    ref_ptr<IKBg> down = Load(std::string("pic/") + kHistoryButtonDownFile);
    ASSERT_TRUE(up && down);
    // Pixels are indexed row first, then column. Both arrows must hold icon colour at row 14 of
    // column 20, so that point does not tell them apart; the off-centre points at column 12 do,
    // being free near the top of the up arrow and near the bottom of the down arrow.
    EXPECT_EQ(up->GetLines()[14][20], kButtonLooks[0].icon);
    EXPECT_EQ(up->GetLines()[26][20], kButtonLooks[0].icon);
    EXPECT_EQ(down->GetLines()[14][20], kButtonLooks[0].icon);
    EXPECT_NE(up->GetLines()[12][12], kButtonLooks[0].icon);
    EXPECT_NE(down->GetLines()[27][12], kButtonLooks[0].icon);
}

// The quick-slot menu's layout places both lists with their row pitch so
// that the ten slots and the last row stay on the screen; the row button has
// a cell per state and its three text columns side by side inside a row.
TEST_F(SampleUiAssetsTest, QuickSlotPicturesPlaceTheListAndTheRowsTexts) {
    // The layout picture gives only places and pitch. The row picture, checked after it, gives the
    // look and the text columns.
    ref_ptr<IKBg> layout = Load(std::string("pic/") + kQuickSlotLayoutFile);
    ASSERT_TRUE(layout);
    KLibBgInfo places(layout.Get());
    for (const char* layer : {"%save", "%load"}) {
        SCOPED_TRACE(layer);
        const KLibRect list = LayerRect(places, layer, 0);
        // The pitch is compared as text, so the option must be the plain decimal number without
        // padding.
        EXPECT_STREQ(places.GetLayerOption(layer, 0), std::to_string(kQuickSlotPitch).c_str());
        EXPECT_GE(list.left, 0);
        EXPECT_LE(list.left + kQuickSlotRowWidth, kScreenWidth);
        // Row 10, counted from 0, is the eleventh and lowest row. With a pitch of 50 and a height
        // of 40 the list would need 540 pixels below its top.
        EXPECT_LE(list.top + 10 * kQuickSlotPitch + kQuickSlotRowHeight, kScreenHeight);
    }
    ref_ptr<IKBg> row = Load(std::string("pic/") + kQuickSlotRowFile);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->GetExtent()->width, kQuickSlotRowWidth * kButtonStateCount);
    KLibBgInfo info(row.Get());
    EXPECT_EQ(info.GetPatternCount(), kButtonStateCount);
    for (std::int32_t state = 0; state < kButtonStateCount; ++state) {
        EXPECT_STREQ(info.GetLayerOption(kButtonStates[state], 0), kButtonStateOptions[state]);
    }
    // The text columns are given in coordinates of the first cell, so a cell placed at 0,0 is what
    // they must fit into.
    const LayoutRect cell{0, 0, kQuickSlotRowWidth, kQuickSlotRowHeight};
    const LayoutRect columns[] = {kQuickSlotNumber, kQuickSlotTitle, kQuickSlotDate};
    const char* names[] = {"%num", "%title", "%date"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(RectText(LayerRect(info, names[i], 0)),
                  RectText(KLibRect{columns[i].left, columns[i].top, columns[i].right, columns[i].bottom}));
        EXPECT_TRUE(Inside(columns[i], cell));
        // The number's text is 10 pixels wider than its column.
        if (i > 0) {
            // The extra 10 applies only between number and title: a number column ending at 60
            // needs a title starting at 70 or later. Title and date may touch.
            EXPECT_LE(columns[i - 1].right + (i == 1 ? 10 : 0), columns[i].left);
        }
    }
}

// Event picture 1's "%conceal%" cell names the cover, which loads by that
// name as the thumbnails load it.
TEST_F(SampleUiAssetsTest, TheEventPicturesCoverIsNamedByTheTableAndLoads) {
    const char* conceal = player->GetScenarioNode()->GetString("cg/1/conceal");
    // The table gives the name without its extension, and the picture is then loaded by that short
    // name, so the loader has to find the ".png" itself.
    EXPECT_EQ(std::string(conceal) + ".png", kEventCoverFile);
    ref_ptr<IKBg> cover = Load(std::string("pic/") + conceal);
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->GetExtent()->width, kEventCoverWidth);
    EXPECT_EQ(cover->GetExtent()->height, kEventCoverHeight);
    // Alpha is masked out on both sides, so only the colour of the veil and of the mark is fixed
    // here.
    EXPECT_EQ(cover->GetLines()[0][0] & 0xFFFFFFu, kEventCoverVeil & 0xFFFFFFu);
    EXPECT_EQ(cover->GetLines()[kEventCoverMark.top][kEventCoverMark.left] & 0xFFFFFFu,
              kEventCoverMarkColour & 0xFFFFFFu);
}

TEST_F(SampleUiAssetsTest, ButtonPictureHasAPartPerButtonAndACellPerStateLayer) {
    ref_ptr<IKBg> picture = Load("pic/parts/frame/frm_buttons.png");
    ASSERT_TRUE(picture);
    KLibBgInfo info(picture.Get());
    // Asserted first, because the states below refer to cells by number.
    ASSERT_EQ(info.GetPatternCount(), kButtonStateCount);
    // The picture button counts the present state layers in its own order:
    // "off", "on", "off focus", "on focus", "off disable", "on disable".
    EXPECT_EQ(ExpectStateCells(info, {{"off", 0, ""},
                                      {"on", 1, ""},
                                      {"off focus", 2, "add"},
                                      {"on focus", -1, ""},
                                      {"off disable", 3, ""},
                                      {"on disable", -1, ""}})
                  .size(),
              4u);

    // The part names are the same as the layout's "%menubtn" options; the shared name is what
    // joins a button's picture to its place on the screen.
    EXPECT_EQ(info.GetLayerCount("%parts"), kWindowButtonCount);
    for (std::int32_t i = 0; i < kWindowButtonCount; ++i) {
        SCOPED_TRACE(kWindowButtonNames[i]);
        const std::int32_t found = info.FindLayerByOption("%parts", kWindowButtonNames[i]);
        ASSERT_GE(found, 0);
        const LayoutRect part = ButtonPartRect(i);
        EXPECT_EQ(RectText(LayerRect(info, "%parts", found)), RectText(part));
        // The part's size is the button's place in the layout.
        EXPECT_EQ(part.Width(), WindowButtonRect(i).Width());
        EXPECT_EQ(part.Height(), WindowButtonRect(i).Height());
        for (std::int32_t state = 0; state < kButtonStateCount; ++state) {
            // A part's rectangle is given for the first state's cell and is shifted by whole cells
            // for the others. With a part at 10 and cells 400 wide, state 3 is read from 1210.
            const std::int32_t left = state * kButtonCellWidth + part.left;
            const ButtonLook& look = kButtonLooks[state];
            EXPECT_EQ(picture->GetLines()[part.top][left], look.border) << kButtonStates[state];
            // Four pixels in from the corner must already be face, which limits how thick the
            // border may be.
            EXPECT_EQ(picture->GetLines()[part.top + 4][left + 4], look.face) << kButtonStates[state];
            // The icon: some pixels of the middle are neither face nor border.
            std::int32_t icon = 0;
            // The 6-pixel inset keeps the border out of the count at top and bottom, and columns
            // 20 to 59 take in the icon. Any pixel other than the face colour counts, so the part
            // has to be wider than 60 pixels.
            for (std::int32_t y = part.top + 6; y < part.bottom - 6; ++y)
                for (std::int32_t x = left + 20; x < left + 60; ++x)
                    if (picture->GetLines()[y][x] != look.face) ++icon;
            EXPECT_GT(icon, 40) << kButtonStates[state];
        }
        // Between two buttons the picture is clear.
        if (i + 1 < kWindowButtonCount) {
            // The probe is the third column after the part, as right is exclusive, so the gap to
            // the next button must be at least three pixels. The last button has no next one and
            // is left out.
            EXPECT_EQ(Alpha(picture->GetLines()[part.top + 10][part.right + 2]), 0u);
        }
    }
}

TEST_F(SampleUiAssetsTest, ChoiceButtonHasItsStateCellsTextRegionAndStretchableMiddle) {
    ref_ptr<IKBg> picture = Load("pic/parts/frame/menuwin.png");
    ASSERT_TRUE(picture);
    KLibBgInfo info(picture.Get());
    ASSERT_EQ(info.GetPatternCount(), kChoiceStateCount);
    // The choice button has just two of the six states; the others are listed with -1 so that a
    // layer added by mistake is caught.
    const std::map<std::int32_t, KLibRect> cells = ExpectStateCells(info, {{"off", 0, ""},
                                                                           {"on", -1, ""},
                                                                           {"off focus", 1, "add"},
                                                                           {"on focus", -1, ""},
                                                                           {"off disable", -1, ""},
                                                                           {"on disable", -1, ""}});
    // A state that failed its checks would be missing from the map and would skip the loop below,
    // so the count is checked first.
    EXPECT_EQ(cells.size(), 2u);
    for (const auto& [index, cell] : cells) {
        SCOPED_TRACE(index);
        EXPECT_EQ(cell.right - cell.left, kChoiceCellWidth);
        EXPECT_EQ(cell.bottom - cell.top, kChoiceCellHeight);
        // kChoiceLooks is indexed by the same cell number as the map, so 0 is the look of "off"
        // and 1 that of "off focus".
        const ButtonLook& look = kChoiceLooks[index];
        EXPECT_EQ(picture->GetLines()[cell.top][cell.left], look.border);
        // The centre must be plain face colour, because the choice's text is drawn over it.
        EXPECT_EQ(picture->GetLines()[cell.top + kChoiceCellHeight / 2][cell.left + kChoiceCellWidth / 2], look.face);
    }
    // The text lies inside the stretchable middle, which lies inside a cell.
    const LayoutRect cell{0, 0, kChoiceCellWidth, kChoiceCellHeight};
    ASSERT_EQ(info.GetLayerCount("%text"), 1);
    EXPECT_EQ(RectText(LayerRect(info, "%text", 0)), RectText(kChoiceTextRect));
    ASSERT_EQ(info.GetLayerCount("%zoom"), 1);
    EXPECT_EQ(RectText(LayerRect(info, "%zoom", 0)), RectText(kChoiceZoomRect));
    EXPECT_STREQ(info.GetLayerOption("%zoom", 0), "true");
    // Keeping the text region within the stretched middle lets it grow with the button, while the
    // borders around the middle keep their size.
    EXPECT_TRUE(Inside(kChoiceTextRect, kChoiceZoomRect));
    EXPECT_TRUE(Inside(kChoiceZoomRect, cell));
}

TEST_F(SampleUiAssetsTest, WaitCursorStripsTimeEachFrameByItsPatEntry) {
    for (const WaitCursorStrip* strip : kWaitCursorStrips) {
        SCOPED_TRACE(strip->file);
        // The cursor loads them by these names.
        ref_ptr<IKBg> picture = Load(strip->file);
        ASSERT_TRUE(picture);
        KLibBgInfo info(picture.Get());
        ASSERT_EQ(info.GetPatternCount(), strip->frames);
        // There must be as many "pat" layers as cells, because the loop takes layer and cell by
        // the same index.
        ASSERT_EQ(info.GetLayerCount("pat"), strip->frames);
        EXPECT_GT(strip->frames, 1);
        // Empty at first, so frame 0 passes the comparison below. The last frame is not compared
        // with the first, although a repeating cursor shows them in succession.
        std::vector<std::uint32_t> previous;
        for (std::int32_t frame = 0; frame < strip->frames; ++frame) {
            KLibRect cell;
            info.GetPatternRect(frame, &cell);
            EXPECT_EQ(cell.right - cell.left, kWaitCursorSize);
            EXPECT_EQ(RectText(LayerRect(info, "pat", frame)), RectText(cell));
            ASSERT_NE(info.GetLayerOption("pat", frame), nullptr);
            EXPECT_EQ(DecimalValue(info.GetLayerOption("pat", frame)), strip->durations[frame]);
            EXPECT_GT(strip->durations[frame], 0);
            // Keeps out frames that are blank or nearly so, which would make the cursor vanish for
            // a moment.
            EXPECT_GT(CoveredPixels(*picture, cell), 10) << frame;
            // Each frame differs from the one before it.
            std::vector<std::uint32_t> pixels;
            // The cell is a slice of a wider strip, so its pixels are collected row by row and not
            // as one block.
            for (std::int32_t y = cell.top; y < cell.bottom; ++y)
                pixels.insert(pixels.end(), picture->GetLines()[y] + cell.left, picture->GetLines()[y] + cell.right);
            EXPECT_NE(pixels, previous) << frame;
            previous = pixels;
        }
    }
}

TEST_F(SampleUiAssetsTest, HeartIsTheDefaultFontsPictureSize) {
    ref_ptr<IKBg> picture = Load(kHeartFile);
    ASSERT_TRUE(picture);
    // Comes before the pixel checks, since the clear corner and notch mean something only in a
    // picture that carries alpha.
    ASSERT_TRUE(picture->HasAlpha());
    EXPECT_EQ(picture->GetExtent()->width, kHeartSize);
    EXPECT_EQ(picture->GetExtent()->height, kHeartSize);
    EXPECT_EQ(picture->GetLines()[kHeartSize / 2][kHeartSize / 2], kHeartColour);
    EXPECT_EQ(Alpha(picture->GetLines()[0][0]), 0u);
    EXPECT_EQ(Alpha(picture->GetLines()[0][kHeartSize / 2]), 0u);  // the notch
}

// What each description holds.
struct DescriptionCase {
    const char* file;
    std::int32_t size;
    bool blur;
    std::int32_t gaijiSize;  // 0: no gaiji lines
};
// Both the parse test and the font set test go through this table, so a description added here is
// covered by the two of them.
const DescriptionCase kDescriptions[] = {
    {kFontTextFile, kTextFontSize, true, kTextFontSize},
    {kFontRubyFile, kRubyFontSize, true, 0},
    {kFontMenuFile, kMenuFontSize, false, 0},
    {kFontMenu2File, kMenu2FontSize, false, 0},
    {kFontHistoryFile, kHistoryFontSize, false, kHistoryFontSize},
    {kFontHistoryRubyFile, kHistoryRubyFontSize, false, 0},
    {kFontCommonFile, kCommonFontSize, false, 0},
};

TEST_F(SampleUiAssetsTest, FontDescriptionsParseWithTheirGaijiPairs) {
    for (const DescriptionCase& c : kDescriptions) {
        SCOPED_TRACE(c.file);
        FontDesc description;
        ASSERT_TRUE(ParseFontDescFile((std::string("pic/") + c.file).c_str(), &description));
        // Presence is checked by count before the operator[] below, because operator[] on a map
        // adds an empty entry for a missing key.
        ASSERT_EQ(description.count("font"), 1u);
        const std::vector<std::string>& font = description["font"];
        ASSERT_EQ(font.size(), 3u);
        EXPECT_EQ(DecimalValue(font[2]), c.size);
        // Colours as eight hexadecimal digits, RRGGBBAA.
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(font[i].size(), 8u);
            EXPECT_EQ(font[i].find_first_not_of("0123456789abcdefABCDEF"), std::string::npos) << font[i];
        }
        // Checked in both directions: a description without blur must not have the key at all, and
        // one with blur needs its five values as well.
        EXPECT_EQ(description.count("blur") == 1, c.blur);
        if (c.blur) {
            EXPECT_EQ(description["blur"].size(), 5u);
        }
        EXPECT_EQ(description.count(""), 0u) << "a line without a key";

        if (c.gaijiSize == 0) {
            // Asked by count, so the check itself cannot create the key it wants absent.
            EXPECT_EQ(description.count("gaiji"), 0u);
            EXPECT_EQ(description.count("gaiji_dash"), 0u);
            continue;
        }
        // The gaiji values form one flat list of character, file, character, file in the order of
        // the glyph table, so a changed order fails as surely as a wrong name.
        std::vector<std::string> pairs;
        for (const GaijiGlyph& glyph : kEmotionGlyphs) {
            pairs.push_back(CharacterOf(glyph.code));
            pairs.push_back(GaijiFile(c.gaijiSize, glyph));
        }
        EXPECT_EQ(description["gaiji"], pairs);
        // The dash's line holds only a file name; unlike the marks it names no character.
        EXPECT_EQ(description["gaiji_dash"], std::vector<std::string>{GaijiFile(c.gaijiSize, kDashGlyph)});
        // The codes run 98 80 to 98 86, the dash's is 98 87.
        EXPECT_EQ(kEmotionGlyphs[0].code, 0x9880);
        // 0x9880 to 0x9886 leaves room for seven marks, and the dash takes the code right after
        // them. A further mark would collide with it.
        EXPECT_EQ(kEmotionGlyphs[kEmotionGlyphCount - 1].code, 0x9886);
        EXPECT_EQ(kDashGlyph.code, 0x9887);
    }
}

class SampleFontSetsTest : public SampleUiAssetsTest {
protected:
    // The backend is switched before the maker is created, so the maker works on synthetic fonts
    // from the start. The maker is registered because the description loader is not handed one and
    // has to reach it through the instance manager.
    void SetUp() override {
        SampleUiAssetsTest::SetUp();
        platform::SetFontBackend(platform::FontBackend::Synthetic);
        ASSERT_EQ(mng->CreateInstance(CLSID_KLibFontMaker, maker.GetOutAddress()), S_OK);
        mng->RegisterInstance(IID_IKFontMaker, maker.Get());
    }
    // The backend is put back to the system's, because the setting is global and would otherwise
    // carry over into later tests of the same process.
    void TearDown() override {
        maker.Reset();
        platform::SetFontBackend(platform::FontBackend::System);
        SampleUiAssetsTest::TearDown();
    }

    // Kept so that the test can ask this very object for the font sets the loader has stored in
    // it.
    ref_ptr<IKFontMaker> maker;
};

TEST_F(SampleFontSetsTest, EveryDescriptionLoadsIntoAFontSetWithItsGaijiPictures) {
    for (std::size_t i = 0; i < std::size(kDescriptions); ++i) {
        const DescriptionCase& c = kDescriptions[i];
        SCOPED_TRACE(c.file);
        // Each description gets two ids of its own from its index: index 2 gives 0x5A3E0002 and
        // 0x5A3E0102. The distance of 0x100 keeps the two ranges apart for up to 256 descriptions,
        // so a set cannot be mistaken for an earlier one.
        const GUID set = {0x5A3E0000u + static_cast<std::uint32_t>(i), 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
        const GUID blurSet = {0x5A3E0100u + static_cast<std::uint32_t>(i), 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
        bool hasBlur = false;
        LoadFontDescFileEx((std::string("pic/") + c.file).c_str(), &set, &blurSet, "", 0, &hasBlur);
        EXPECT_EQ(hasBlur, c.blur);

        IKFont* handed = nullptr;
        FontStyle style;
        ASSERT_EQ(maker->GetFontSet(&set, &handed, &style), S_OK);
        // The raw pointer goes to TakeReference at once, so a later failed ASSERT can leave the
        // test without an explicit release.
        const ref_ptr<IKFont> font = TakeReference(handed);
        ASSERT_TRUE(font);
        EXPECT_NE(style.flags & kFontText, 0u);
        if (c.blur) {
            IKFont* blurFont = nullptr;
            FontStyle blurStyle;
            ASSERT_EQ(maker->GetFontSet(&blurSet, &blurFont, &blurStyle), S_OK);
            // Only the blur set's style is of interest, so its font reference is taken and dropped
            // straight away.
            TakeReference(blurFont);
            EXPECT_NE(blurStyle.flags & kFontBlur, 0u);
            EXPECT_GT(blurStyle.blurX, 0);
        }
        if (c.gaijiSize == 0) continue;

        // Each private code draws its picture: a mark one character square,
        // the dash two characters wide, with coverage in its alpha.
        std::vector<GaijiGlyph> glyphs(std::begin(kEmotionGlyphs), std::end(kEmotionGlyphs));
        // Added to the copied marks so that it runs through the same checks, differing only in its
        // width.
        glyphs.push_back(kDashGlyph);
        for (const GaijiGlyph& glyph : glyphs) {
            SCOPED_TRACE(glyph.name);
            IKBg* raw = nullptr;
            KLibGlyphInfo info{};
            ASSERT_EQ(font->GetChar(glyph.code, &raw, &info), S_OK);
            const ref_ptr<IKBg> picture = TakeReference(raw);
            ASSERT_TRUE(picture);
            // At a size of 30 a mark would be 30 x 30 and the dash 60 x 30.
            const std::int32_t width = glyph.code == kDashGlyph.code ? 2 * c.gaijiSize : c.gaijiSize;
            ASSERT_EQ(picture->GetExtent()->width, width);
            ASSERT_EQ(picture->GetExtent()->height, c.gaijiSize);
            // The advance equals the picture's width, so the next character begins right where the
            // picture ends.
            EXPECT_EQ(info.advance, width);
            const std::int32_t covered = CoveredPixels(*picture, KLibRect{0, 0, width, c.gaijiSize});
            // The bounds leave out a nearly empty picture and a filled rectangle. A mark of size
            // 24 has 576 pixels and must cover more than 48 and fewer than 432.
            EXPECT_GT(covered, width * c.gaijiSize / 12);
            EXPECT_LT(covered, width * c.gaijiSize * 3 / 4);
        }
    }
    // The loader's call has no result that is checked here, so the message boxes are looked at as
    // well; their texts are printed on failure.
    EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

}  // namespace sample_ui_assets_test

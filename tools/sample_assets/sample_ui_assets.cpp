/*
 * Gathers the interface's generated files into one list, pairing each archive name with the bytes
 * its maker returns. The drawing itself is done by the makers in the included headers; what is
 * decided here is which files exist and under which name. Nothing is checked on the way: a maker's
 * empty result is listed like the others, so whoever takes the list must look for empty bytes.
 */
#include "tools/sample_assets/sample_ui_assets.h"

#include "tools/sample_assets/sample_common_layout.h"
#include "tools/sample_assets/sample_common_pictures.h"
#include "tools/sample_assets/sample_fonts.h"
#include "tools/sample_assets/sample_frame_pictures.h"
#include "tools/sample_assets/sample_glyphs.h"
#include "tools/sample_assets/sample_history_pictures.h"
#include "tools/sample_assets/sample_list_pictures.h"
#include "tools/sample_assets/sample_quick_slot_pictures.h"
#include "tools/sample_assets/sample_ui_layout.h"

namespace sample_assets {

namespace {

// GaijiFile gives a bare file name, so the folder is put in front here, as in
// "parts/font/gaiji32_ase.png". The other names used below already carry their path.
constexpr char kFontFolder[] = "parts/font/";

// The emotion marks and the dash at one size.
void AddGaijiPictures(std::vector<GeneratedFile>& files, std::int32_t size) {
    // Adds eight files per call, the seven marks and the dash. The size is part of each name, so
    // the sets for different sizes do not collide.
    for (const GaijiGlyph& glyph : kEmotionGlyphs)
        files.push_back({kFontFolder + GaijiFile(size, glyph), MakeGaijiPng(size, glyph)});
    files.push_back({kFontFolder + GaijiFile(size, kDashGlyph), MakeGaijiPng(size, kDashGlyph)});
}

}  // namespace

// Files are listed in the order of the calls. A new picture needs its own line here to be part of
// the result.
std::vector<GeneratedFile> MakeUiFiles() {
    std::vector<GeneratedFile> files;
    files.push_back({kTextFrameFile, MakeTextFramePng()});
    files.push_back({kTextWindowStrip.file, MakeFrameStripPng(kTextWindowStrip)});
    files.push_back({kNamePlateStrip.file, MakeFrameStripPng(kNamePlateStrip)});
    files.push_back({kButtonsFile, MakeWindowButtonsPng()});
    files.push_back({kChoiceButtonFile, MakeChoiceButtonPng()});
    // The strip's own record supplies both the file name and the look, so a cursor added to
    // kWaitCursorStrips needs no change here.
    for (const WaitCursorStrip* strip : kWaitCursorStrips) files.push_back({strip->file, MakeWaitCursorPng(*strip)});
    // One set for each font that draws these glyphs, at 32 and 28 pixels. A changed font size also
    // changes the names of its pictures.
    AddGaijiPictures(files, kTextFontSize);
    AddGaijiPictures(files, kHistoryFontSize);
    files.push_back({kHeartFile, MakeHeartPng()});
    files.push_back({kCommonWindowFile, MakeCommonWindowPng()});
    files.push_back({kYesNoWindowFile, MakeYesNoWindowPng()});
    files.push_back({kCommonSelectFile, MakeCommonSelectPng()});
    files.push_back({kCommonButtonsFile, MakeCommonButtonsPng()});
    // A description's content is copied element by element into the byte vector that GeneratedFile
    // holds.
    for (const FontDescriptionFile& description : MakeFontDescriptions())
        files.push_back({description.file, {description.bytes.begin(), description.bytes.end()}});
    // One maker draws both arrows; the flag is true for the up button and false for the down
    // button.
    files.push_back({kHistoryButtonUpFile, MakeScrollArrowPng(true)});
    files.push_back({kHistoryButtonDownFile, MakeScrollArrowPng(false)});
    files.push_back({kHistoryScrollPickFile, MakeScrollPickPng()});
    files.push_back({kHistoryScrollGripFile, MakeScrollGripPng()});
    files.push_back({kEventCoverFile, MakeEventCoverPng()});
    files.push_back({kHistoryScreenFile, MakeHistoryScreenPng()});
    files.push_back({kHistoryToolbarFile, MakeHistoryToolbarPng()});
    files.push_back({kHistoryToolbarButtonsFile, MakeHistoryToolbarButtonsPng()});
    files.push_back({kHistoryPageFile, MakeHistoryPagePng()});
    files.push_back({kHistoryThumbFrameFile, MakeHistoryThumbFramePng()});
    // Again one maker for two files, with false for the voice button and true for the load button;
    // swapping the flags would put each picture under the other's name.
    files.push_back({kHistoryVoiceButtonFile, MakeHistoryEntryButtonPng(false)});
    files.push_back({kHistoryLoadButtonFile, MakeHistoryEntryButtonPng(true)});
    files.push_back({kHistoryScrollBaseFile, MakeHistoryScrollBasePng()});
    files.push_back({kQuickSlotLayoutFile, MakeQuickSlotLayoutPng()});
    files.push_back({kQuickSlotRowFile, MakeQuickSlotRowPng()});
    return files;
}

}  // namespace sample_assets

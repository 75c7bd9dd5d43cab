/*
 * Draws the title screen's pictures in memory and returns them as encoded files. The PNGs that
 * carry layers collect them in a PictureInfo while they are drawn, and Finish stores that in the
 * picture before encoding. The layout and the button strip are both drawn from the header's
 * constants and share the button order n, which ties a place on screen to its face, words and
 * name. The background goes through the JPEG saver instead. A picture that fails comes back as
 * empty bytes.
 */
#include "tools/sample_assets/sample_title_pictures.h"

#include <cstring>

#include "data/mem_stream.h"
#include "image/bg.h"
#include "image/bg_codec.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "tools/sample_assets/sample_canvas.h"
#include "tools/sample_assets/sample_png.h"

namespace sample_assets {

namespace {

// Looks by state: "off", "on", "off focus" (an additive glow), "on focus",
// "off disable", "on disable".
constexpr std::int32_t kStateCount = 6;
// These three tables share one index, the cell's number in the strip. MakeButtonsPng also tests
// for 2 (the glow) and for 4 and up (disabled), so reordering the states means changing those
// tests too.
constexpr const char* kStates[kStateCount] = {"off", "on", "off focus", "on focus", "off disable", "on disable"};
constexpr const char* kStateOptions[kStateCount] = {"", "", "add", "", "", ""};
constexpr std::uint32_t kBorders[kStateCount] = {0xFFF0F0F0u, 0xFFFFE070u, 0xFF404040u,
                                                 0xFFFFE070u, 0xFF909090u, 0xFF909090u};
constexpr std::int32_t kBorder = 4;
constexpr std::int32_t kCellWidth = kTitleButtonWidth;
// A cell holds the five buttons one above the other, 5 × 80 = 400 high; the strip of six cells is
// 2160 × 400.
constexpr std::int32_t kCellHeight = kTitleButtonHeight * kTitleButtonCount;

// The layers must be stored in the picture before it is encoded, or the PNG would lack them.
std::vector<std::uint8_t> Finish(IKBg& picture, PictureInfo& info) {
    if (!info.StoreIn(picture)) return {};
    return EncodePng(picture);
}

// Button n's place within a cell, right and bottom exclusive: button 1 covers (0, 80) to (360,
// 160). The buttons touch here, unlike on screen, where they are 96 apart.
KLibRect ButtonPart(std::int32_t n) {
    return {0, n * kTitleButtonHeight, kTitleButtonWidth, (n + 1) * kTitleButtonHeight};
}

// Moves a rectangle from the first cell to another; for state 3 the shift is 3 × 360 = 1080.
KLibRect Shifted(const KLibRect& r, std::int32_t dx) { return {r.left + dx, r.top, r.right + dx, r.bottom}; }

// Each face says what its button does, in the middle third of the face so
// that the face's plain colour shows on either side of the words.
bool DrawFaceWords(IKBg& picture, const KLibRect& face, std::int32_t n, std::uint32_t colour) {
    // Twice the plain inset is kept free on each side, 48 pixels, which leaves 264 of the face's
    // 360 for the words.
    const KLibRect words{face.left + kTitleButtonPlainInset * 2, face.top, face.right - kTitleButtonPlainInset * 2,
                         face.bottom};
    return PaintLabel(picture, words, kTitleButtonWords[n], kTitleButtonWordSize, colour);
}

// Outlines each button's place and records it as a layer named "%" plus the button's name. Button
// 1, "load", has its top at 560 + 96 = 656.
std::vector<std::uint8_t> MakeLayoutPng() {
    ref_ptr<IKBg> picture = NewPicture(kBackgroundWidth, kBackgroundHeight, true);
    if (!picture) return {};
    PictureInfo info;
    for (std::int32_t n = 0; n < kTitleButtonCount; ++n) {
        const KLibRect button{kTitleButtonLeft, TitleButtonTop(n), kTitleButtonLeft + kTitleButtonWidth,
                              TitleButtonTop(n) + kTitleButtonHeight};
        OutlineArea(*picture, button, 2, 0x80FFFFFFu);
        info.AddLayer(std::string("%") + kTitleButtonNames[n], button, "");
    }
    // These layers share one name and have no option, so their order is what matches them to the
    // buttons. Each marker is centred on its button's height: (80 - 48) / 2 = 16 below the top, so
    // 576 for button 0.
    for (std::int32_t n = 0; n < kTitleButtonCount; ++n)
        info.AddLayer("%focus",
                      KLibRect{kTitleFocusLeft, TitleFocusTop(n), kTitleFocusLeft + kTitleFocusWidth,
                               TitleFocusTop(n) + kTitleFocusHeight},
                      "");
    return Finish(*picture, info);
}

std::vector<std::uint8_t> MakeButtonsPng() {
    ref_ptr<IKBg> picture = NewPicture(kCellWidth * kStateCount, kCellHeight, true);
    if (!picture) return {};
    PictureInfo info;
    info.SetPattern(kCellWidth, kCellHeight, kStateCount);
    for (std::int32_t state = 0; state < kStateCount; ++state) {
        const std::int32_t left = state * kCellWidth;
        // The glow cell gets only an outline of twice the usual width, 8 pixels, with no face or
        // words, because it is added over another look.
        const bool glow = state == 2;
        const bool disabled = state >= 4;
        for (std::int32_t n = 0; n < kTitleButtonCount; ++n) {
            const KLibRect face = Shifted(ButtonPart(n), left);
            if (glow) {
                OutlineArea(*picture, face, kBorder * 2, kBorders[state]);
                continue;
            }
            FillArea(*picture, face, disabled ? kTitleButtonDisabledFace : kTitleButtonFaces[n]);
            OutlineArea(*picture, face, kBorder, kBorders[state]);
            if (!DrawFaceWords(*picture, face, n, disabled ? 0xFFA0A0A0u : 0xFFFFFFFFu)) return {};
        }
        // One layer per state covers its whole cell, all five buttons included.
        info.AddLayer(kStates[state], KLibRect{left, 0, left + kCellWidth, kCellHeight}, kStateOptions[state]);
    }
    // The parts are given once, in the first cell's coordinates, with the button's name as option.
    for (std::int32_t n = 0; n < kTitleButtonCount; ++n) info.AddLayer("%parts", ButtonPart(n), kTitleButtonNames[n]);
    return Finish(*picture, info);
}

std::vector<std::uint8_t> MakeFocusPng() {
    ref_ptr<IKBg> picture = NewPicture(kTitleFocusWidth, kTitleFocusHeight, true);
    if (!picture) return {};
    const KLibRect all{0, 0, kTitleFocusWidth, kTitleFocusHeight};
    // The triangle's corners are (0, 0), (32, 24) and (0, 48), so it points right, towards the
    // button. It has no layers and is encoded directly.
    PaintShape(*picture, all, kTitleFocusWidth, kTitleFocusHeight,
               Triangle(0, 0, kTitleFocusWidth, kTitleFocusHeight / 2, 0, kTitleFocusHeight), kTitleFocusColour);
    return EncodePng(*picture);
}

}  // namespace

std::vector<std::uint8_t> MakeTitleBackgroundJpeg() {
    IKInterfaceMng* mng = GetInterfaceMng();
    ref_ptr<IKBg> picture;
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibBg, picture.GetOutAddress())) || !picture.IsValid()) return {};
    const SampleBackground& background = kTitleBackground;
    if (FAILED(picture->Create(background.width, background.height, false, false))) return {};
    const std::vector<std::uint32_t> pixels = DrawBackground(background);
    const std::size_t width = static_cast<std::size_t>(background.width);
    // Copied row by row, because the picture is reached through line pointers while the source is
    // one block without gaps; row y starts at y × width.
    for (std::int32_t y = 0; y < background.height; ++y)
        std::memcpy(picture->GetLines()[y], &pixels[static_cast<std::size_t>(y) * width],
                    width * sizeof(std::uint32_t));
    ref_ptr<IKBgSaver> saver;
    if (FAILED(mng->CreateInstance(CLSID_KLibJPEGSaver, saver.GetOutAddress())) || !saver.IsValid()) return {};
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    // Full quality without chroma subsampling keeps the marker colours close to their definition,
    // also at the markers' edges.
    if (FAILED(saver->Save(stream.Get(), picture.Get(), "<jpeg quality=100 sample=444>"))) return {};
    std::vector<std::uint8_t> bytes(stream->GetSize());
    stream->Seek(0);
    if (stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != bytes.size()) return {};
    return bytes;
}

// A failed picture keeps its entry with empty bytes, so the caller has to check each one.
std::vector<GeneratedFile> MakeTitleFiles() {
    return {
        {kTitleLayoutFile, MakeLayoutPng()},
        {kTitleBackground.file, MakeTitleBackgroundJpeg()},
        {kTitleButtonsFile, MakeButtonsPng()},
        {kTitleFocusFile, MakeFocusPng()},
        {kBrandLogo.file, MakeBackgroundPng(kBrandLogo)},
        {kCaution.file, MakeBackgroundPng(kCaution)},
    };
}

}  // namespace sample_assets

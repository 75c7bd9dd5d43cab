/*
 * Builds the menu's two kinds of row, both latching buttons over the same row picture. A slot row
 * reads its save once, in the constructor, and hangs up to three texts at the picture's layers;
 * the last row measures its single text and centres it. The texts are not refreshed afterwards, so
 * a changed save needs a new row.
 */
#include "save/quick_slot_rows.h"

#include <cstdio>

#include "image/bg_helpers.h"
#include "kernel/numeric.h"
#include "scenario/save_file_info.h"
#include "sprite/picture/bg_info.h"
#include "sprite/text/text_sprite.h"
#include "ui/common_window_support.h"
#include "ui/default_font_desc.h"
#include "ui/picture_cells.h"

namespace {

// The number's column is wider than its layer: "10:" must not wrap.
constexpr std::int32_t kNumberExtraWidth = 10;

bool LayerRect(IKBg* picture, const char* layer, KLibRect& rect) {
    // A null picture counts as a missing layer, so a slot row whose picture failed to load goes
    // without its texts.
    return picture && SUCCEEDED(KLibBgInfo(picture).GetLayerRect(layer, 0, &rect));
}

// A text sprite at the layer's top-left with the layer's size (widened by
// `extraWidth`) holding the plain text, hung on the row; null without the
// layer. Names from save files are plain text, never markup.
ref_ptr<KLibTextSprite> PlaceText(KLibSprite& row, IKBg* picture, const char* layer, const std::string& text,
                                  std::int32_t extraWidth) {
    KLibRect rect;
    if (!LayerRect(picture, layer, rect)) return {};
    ref_ptr<KLibTextSprite> sprite = NewQuickSlotText();
    sprite->SetSize(AddClampedInt32(PositiveSpan(rect.left, rect.right), extraWidth),
                    PositiveSpan(rect.top, rect.bottom));
    sprite->SetPositionXYZ(rect.left, rect.top, 0);
    sprite->AddText(text.c_str());
    row.AddChild(sprite.Get(), 0);
    return sprite;
}

std::string DateText(AVGSaveFileInfo& info) {
    const platform::LocalDateTime& d = info.GetFileDate().Calendar();
    char text[64];
    // Padding keeps the width at 16 characters for years up to 9999: month 3 becomes 03.
    std::snprintf(text, sizeof text, "%4d/%02d/%02d %02d:%02d", d.year, d.month, d.day, d.hour, d.minute);
    return text;
}

}  // namespace

ref_ptr<KLibTextSprite> NewQuickSlotText() {
    ref_ptr<KLibTextSprite> sprite = ref_ptr<KLibTextSprite>::New();
    KLibTextFontDesc font;
    InitDefaultFontDesc(font);
    // The defaults are filled in first, so that these two settings stand.
    font.fontSet = FontSet_Common;
    font.rubyFontSet = FontSet_Common;
    sprite->SetMargin(0, 0, 0, 0);
    sprite->SetFont(font);
    sprite->ResetAttrib();
    return sprite;
}

QSaveDataSelectSprite::QSaveDataSelectSprite(std::int32_t index, AVGSaveFileInfo& info, std::int32_t mode)
    : AVGPtButton(kTypeLatch, true), m_mode(mode == 0 ? 0 : 1), m_index(index) {
    const ref_ptr<IKBg> picture = LoadBg(quick_slot::kRowPicture, quick_slot::kPictureFlags);
    SetImage(picture.Get(), nullptr);
    char number[16];
    std::snprintf(number, sizeof number, "%02d:", index + 1);
    const bool valid = info.IsValid();
    m_number = PlaceText(*this, picture.Get(), "%num", number, kNumberExtraWidth);
    // An invalid save is not asked for its name or date. Its date text is still made, but empty.
    m_title = PlaceText(*this, picture.Get(), "%title", valid ? info.GetGameName() : std::string("no data"), 0);
    m_date = PlaceText(*this, picture.Get(), "%date", valid ? DateText(info) : std::string(), 0);
    // In save mode an empty slot stays choosable, since it can be written to.
    if (!valid && m_mode == 1) SetEnable(false);
}

QSaveDataSelectSprite::~QSaveDataSelectSprite() {
    m_number.Reset();
    m_title.Reset();
    m_date.Reset();
}

KLibTextSprite* QSaveDataSelectSprite::GetNumberText() const { return m_number.Get(); }
KLibTextSprite* QSaveDataSelectSprite::GetTitleText() const { return m_title.Get(); }
KLibTextSprite* QSaveDataSelectSprite::GetDateText() const { return m_date.Get(); }

QSaveTextSprite::QSaveTextSprite(const std::string& text) : AVGPtButton(kTypeLatch, true) {
    const ref_ptr<IKBg> picture = LoadBg(quick_slot::kRowPicture, quick_slot::kPictureFlags);
    SetImage(picture.Get(), nullptr);
    m_text = NewQuickSlotText();
    m_text->SetFitMode(true, true);
    m_text->AddText(text.c_str());
    // The text is laid out before its size is read below, because the centring depends on the
    // width.
    m_text->Layout();
    KLibRect number;
    KLibRect date;
    LayerRect(picture.Get(), "%num", number);
    LayerRect(picture.Get(), "%date", date);
    std::int32_t width = 0;
    std::int32_t height = 0;
    m_text->GetSize(width, height);
    // The middle of the span from the number's left to the date's right, less half the text's
    // width: 10 to 310 with width 100 gives 10 + 150 - 50 = 110. The 64-bit sums keep extreme
    // layer positions from overflowing.
    const std::int64_t x = static_cast<std::int64_t>(number.left) +
                           (static_cast<std::int64_t>(date.right) - number.left) / 2 - width / 2;
    m_text->SetPositionXYZ(TruncDoubleToInt32(static_cast<double>(x)), number.top, 0);
    AddChild(m_text.Get(), 0);
}

QSaveTextSprite::~QSaveTextSprite() { m_text.Reset(); }

KLibTextSprite* QSaveTextSprite::GetText() const { return m_text.Get(); }

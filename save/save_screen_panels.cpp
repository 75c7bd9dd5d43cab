/*
 * Builds small sprites for the save and load screens from pictures and a text child, placing them
 * by their layout where they need one. The title runs by itself: activation starts its timer, and
 * Exec turns the time into an opacity each frame. The sort button and the disk panel wait for
 * their owner, which polls and clears the clicked flag and calls Refresh when the sizes may have
 * changed.
 */
#include "save/save_screen_panels.h"

#include "game/app_class.h"
#include "game/game_font_sets.h"
#include "image/bg_helpers.h"
#include "kernel/string_util.h"
#include "save/save_data_folder.h"
#include "save/save_load_image_path.h"
#include "scenario/scenario_player.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite_matrix.h"
#include "sprite/text/text_sprite.h"
#include "ui/default_font_desc.h"
#include "ui/thumb_sprite.h"

AvgSaveTitleSprite::AvgSaveTitleSprite() {
    if (SUCCEEDED(CreateSpriteBg(m_word)) && m_word) {
        const ref_ptr<IKBg> word = LoadSaveLoadPicture("title_word.png");
        m_word->SetBg(word.Get());
        // The value OpacityAt gives at time 0, so the word does not stand brighter before the
        // first Exec.
        m_word->SetOpacity(kStartOpacity);
        AddChild(m_word.Get(), 0);
    }
}

AvgSaveTitleSprite::~AvgSaveTitleSprite() = default;

void AvgSaveTitleSprite::OnActivate() {
    KLibSprite::OnActivate();
    m_fade.Reset(0, 0);
}

std::uint8_t AvgSaveTitleSprite::OpacityAt(std::int64_t t, std::int32_t state) {
    if (state != 0 || t >= static_cast<std::int64_t>(kFadeMs)) return 255;
    if (t < 0) return kStartOpacity;
    const float a = static_cast<float>(t) / static_cast<float>(kFadeMs);
    return static_cast<std::uint8_t>((1.0f - a) * static_cast<float>(kStartOpacity) + a * 255.0f);
}

void AvgSaveTitleSprite::Exec() {
    KLibSprite::Exec();
    const std::int64_t t = m_fade.GetTime();
    const std::uint8_t opacity = OpacityAt(t, m_fade.GetState());
    // The opacity was worked out above with the old state; past kFadeMs it is 255 in both states,
    // so the change does not show.
    if (m_fade.GetState() == 0 && t > static_cast<std::int64_t>(kFadeMs)) m_fade.Reset(0, 1);
    if (!m_word) return;
    m_word->SetVisible(true);
    m_word->SetOpacity(opacity);
    KLibSpriteMatrix matrix;
    matrix.SetScale(1.0f, 1.0f);
    matrix.Apply(m_word.Get());
}

AvgSavePreviewThumb::AvgSavePreviewThumb() = default;

// Every early return leaves m_thumbnail null and the sprite without a child, so GetThumbnail can
// return null.
AvgSavePreviewThumb::AvgSavePreviewThumb(IKStream* thumbnail, IKCDBNode* info) {
    if (!thumbnail || !info) return;
    const ref_ptr<IKBg> frame = LoadSaveLoadPicture("btn_inf_thumb.png");
    KLibBgInfo layers(frame.Get());
    KLibRect area;
    // Without its rectangle the preview shows no picture.
    if (FAILED(layers.GetLayerRect("%thumb", 0, &area))) return;
    m_thumbnail = ref_ptr<AvgThumbSprite>::New();
    m_thumbnail->Setup(area.right - area.left, area.bottom - area.top, thumbnail, info);
    m_thumbnail->CreatePicture();
    m_thumbnail->LoadFromStream();
    m_thumbnail->Compose();
    m_thumbnail->SetPositionXYZ(area.left, area.top, 0);
    AddChild(m_thumbnail.Get(), 0);
}

AvgSavePreviewThumb::~AvgSavePreviewThumb() = default;

// m_normal starts as the opposite of the wanted direction. Otherwise SetDirection would see no
// change and return before it loads the picture.
AvgSaveSortButton::AvgSaveSortButton(const std::string& normalPart, const std::string& reversedPart, bool normal)
    : AVGPtButton(kTypeLatch, true), m_normalPart(normalPart), m_reversedPart(reversedPart), m_normal(!normal) {
    SetDirection(normal);
}

AvgSaveSortButton::~AvgSaveSortButton() = default;

void AvgSaveSortButton::OnPressState(bool cancelled, bool byMouse) {
    // The flag stays up until ClearClicked, so an owner that looks once a frame does not miss the
    // click.
    if (!cancelled) m_clicked = true;
    AVGPtButton::OnPressState(cancelled, byMouse);
}

void AvgSaveSortButton::SetDirection(bool normal) {
    if (normal == m_normal) return;
    m_normal = normal;
    const ref_ptr<IKBg> picture = LoadSaveLoadPicture("btn_sort.png");
    SetImage(picture.Get(), GetShownPart().c_str());
}

// Compares the part name of the normal direction, even while the reversed part is shown: an
// "update" button gives 2, and 3 once reversed.
std::int32_t AvgSaveSortButton::GetSortType() const {
    std::int32_t code = -1;
    if (m_normalPart == "default") code = 0;
    else if (m_normalPart == "update") code = 2;
    else if (m_normalPart == "name") code = 4;
    else if (m_normalPart == "favorite") code = 6;
    if (code < 0) return 0;
    return m_normal ? code : code + 1;
}

AvgSaveDiskUsage::AvgSaveDiskUsage() {
    KLibTextFontDesc font;
    InitDefaultFontDesc(font);
    font.fixedPitch = 0;
    font.lineGap = 14;
    font.fontSet = FontSet_Save22;
    font.face = "ＭＳ Ｐ明朝";
    font.rubyFace = "ＭＳ Ｐ明朝";
    m_text = ref_ptr<KLibTextSprite>::New();
    m_text->SetFont(font);
    m_text->SetFitMode(false, false);
    m_text->SetMargin(0, 0, 0, 0);
    m_text->ResetAttrib();
    AddChild(m_text.Get(), 0);
}

AvgSaveDiskUsage::~AvgSaveDiskUsage() = default;

void AvgSaveDiskUsage::SetSize(std::int32_t width, std::int32_t height) {
    if (m_text) m_text->SetSize(width, height);
    KLibSprite::SetSize(width, height);
}

void AvgSaveDiskUsage::SetSizeFrom(const KLibSize& size) {
    if (m_text) m_text->SetSizeFrom(size);
    KLibSprite::SetSizeFrom(size);
}

std::string AvgSaveDiskUsage::UsageText(std::uint64_t used, std::uint64_t free) {
    return "セーブデータの\nディスク使用量 " + FormatByteSize(used) + "\n（空き容量 " + FormatByteSize(free) + ")";
}

void AvgSaveDiskUsage::Refresh() {
    if (!m_text) return;
    AvgSaveDataFolder folder(GetAppClass(), GetScenarioPlayer());
    const std::uint64_t used = folder.GetSaveDataSize() + folder.GetPictureSize();
    const std::string text = UsageText(used, folder.GetFreeSpace());
    // Without this, each Refresh would add its lines after the old ones.
    m_text->Clear();
    m_text->AddText(text.c_str());
}

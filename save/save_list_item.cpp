/*
 * Builds one row of the save or load list from an AVGSaveFileInfo record and the layer rectangles
 * stored in "btn_data.png", then animates it and turns input into commands. Realize creates the
 * child sprites, RealizeInBackground decodes the thumbnail, and OnRealizeFinished attaches it and
 * starts the fade that Exec steps. The string m_kind decides which of these paths a row takes:
 * only a "normal" row has fields, stars, a delete button and a thumbnail. Commands leave through
 * NotifyCommand, carrying a data index, a path or both. Names and ratings are written through
 * RenameSave and RateSave first, and the row is then drawn from m_info again, so what it shows
 * follows the record.
 */
#include "save/save_list_item.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "device/input.h"
#include "director/engine/published.h"
#include "game/app_class.h"
#include "game/game_font_sets.h"
#include "game/jump_list.h"
#include "image/bg_helpers.h"
#include "kernel/save_folders.h"
#include "kernel/service_ids.h"
#include "kernel/startup_tables.h"
#include "kernel/string_util.h"
#include "save/save_data_folder.h"
#include "save/save_load_image_path.h"
#include "save/save_name_entry.h"
#include "save/save_screen_panels.h"
#include "scenario/sc_actions.h"
#include "scenario/sc_player.h"
#include "scenario/scenario_player.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite_matrix.h"
#include "sprite/text/text_sprite.h"
#include "ui/common_msg_box.h"
#include "ui/common_yes_no.h"
#include "ui/default_font_desc.h"
#include "ui/popup_notice.h"
#include "ui/protagonist_names.h"
#include "ui/thumb_sprite.h"

namespace {

constexpr std::int32_t kQuestionKey = 100000;
constexpr std::int32_t kNoticeKey = 300;
constexpr std::int32_t kBusyKey = 1001;
constexpr std::int32_t kFailedMs = 3000;
constexpr const char* kNameNotWritten = "セーブデータの名前を変更できませんでした。";
constexpr const char* kStarNotWritten = "お気に入りを変更できませんでした。";
// InfoFontHeight clamps to these bounds; the lower one is also its answer when an option names no
// height.
constexpr std::int32_t kMinFontHeight = 8;
constexpr std::int32_t kMaxFontHeight = 60;
constexpr std::int32_t kInfoKey = 0;
constexpr std::int32_t kThumbnailKey = 1;
constexpr std::int32_t kDeleteKey = 10;
constexpr double kPi = 3.141592;

// Check found before trusting the result: when the layer has no such index the rectangle is
// returned as constructed. BuildThumbnail still uses it to place its sprite, which then has no
// picture to draw.
KLibRect LayerRect(KLibBgInfo& info, const char* layer, std::int32_t index, bool& found) {
    KLibRect rect;
    found = index < info.GetLayerCount(layer) && SUCCEEDED(info.GetLayerRect(layer, index, &rect));
    return rect;
}

// A copy the item's thumbnail reads on the worker alone; the record's own
// stream stays for the preview on the main thread.
ref_ptr<IKStream> CopyStream(IKStream* source) {
    // A null source gives a null copy, which the callers pass on as it is.
    if (!source) return {};
    const std::uint32_t size = source->GetSize();
    std::vector<std::uint8_t> bytes(size);
    // The source stream is shared, so its position may be anywhere. It is rewound before the read
    // to copy from the first byte, and after it for the next reader.
    source->Seek(0);
    const std::uint32_t read = size ? source->Read(bytes.data(), size) : 0;
    source->Seek(0);
    ref_ptr<KLibMemStream> copy = ref_ptr<KLibMemStream>::New();
    // Only the bytes that were really read go into the copy, so a short read gives a shorter
    // stream, not one padded with zeros.
    if (read) copy->Write(bytes.data(), read);
    // Writing leaves the position at the end; the reader of the copy expects to start at its first
    // byte.
    copy->Seek(0);
    return copy;
}

// Without a published input service this answers false, as if the key had not been touched.
bool InputReleased(std::uint32_t action) {
    const ref_ptr<IKInput> input = PublishedService<IKInput>(IID_IKInput);
    return input && (input->GetAction(action) & kActionReleased) != 0;
}

IKCDBNode* ConfigNode() {
    IKScPlayer* player = GetScenarioPlayer();
    return player ? player->GetConfigNode() : nullptr;
}

// Realize can run more than once, because RealizeNow calls it. The Build methods therefore take
// the child of the previous run out of the row before they replace the member.
void DetachChild(KLibJob* child) {
    if (child) child->Detach();
}

}  // namespace

// ---- AvgSaveMenuItem2 ----

AvgSaveMenuItem2::AvgSaveMenuItem2(AvgUICallback callback) : AvgListParts(std::move(callback)) {}

AvgSaveMenuItem2::~AvgSaveMenuItem2() = default;

// AvgSaveDataItem2 overrides this and calls AvgListParts::Exec directly. Its double click sends a
// path instead of an index, and running this version too would pop the event before it could see
// it. While input is locked the event is not popped here at all.
void AvgSaveMenuItem2::Exec() {
    AvgListParts::Exec();
    if (IsInputLocked()) return;
    if (PopEvent() == kEventDoubleClick) NotifyCommand("exec", m_dataIndex);
}

// The list's SelectItem calls SetSelected(true) before TakeFocus, so a focus gain caused by the
// selection itself finds IsSelected true and sends no second "point".
void AvgSaveMenuItem2::OnFocusGained(bool byPointer) {
    AvgListParts::OnFocusGained(byPointer);
    if (!byPointer && !IsSelected()) NotifyCommand("point", m_dataIndex);
}

void AvgSaveMenuItem2::OnPressStart(bool byMouse) {
    AvgListParts::OnPressStart(byMouse);
    NotifyCommand(byMouse ? "select" : "exec", m_dataIndex);
}

// The qualified calls run the AvgListParts versions of the three steps even if a derived class
// overrides them. A class with its own steps must override this method as well, as
// AvgSaveDataItem2 does.
void AvgSaveMenuItem2::RealizeNow() {
    AvgListParts::Realize();
    AvgListParts::RealizeInBackground();
    AvgListParts::OnRealizeFinished();
}

// ---- AvgSaveDataItem2::StarButton ----

AvgSaveDataItem2::StarButton::StarButton(IKBg* picture) : AVGPtButton(picture, "", kTypeToggle, false) {}

AvgSaveDataItem2::StarButton::~StarButton() = default;

// The focus looks lie two places after the plain ones: while highlighted, index 0 becomes 2 and 1
// becomes 3. An index of 2 or more is already another look and stays as it is.
std::int32_t AvgSaveDataItem2::StarButton::GetStateIndex(std::uint32_t flags) {
    const std::int32_t index = AVGPtButton::GetStateIndex(flags);
    if (m_highlighted && (index == 0 || index == 1)) return index + 2;
    return index;
}

// StepStars calls this for the stars on every pass, so the early return spares an image update
// where the flag does not change.
void AvgSaveDataItem2::StarButton::SetHighlighted(bool highlighted) {
    if (m_highlighted == highlighted) return;
    m_highlighted = highlighted;
    UpdateStateImage();
}

// ---- AvgSaveDataItem2 ----

AvgSaveDataItem2::AvgSaveDataItem2(std::int32_t dataIndex, const std::string& path, AvgUICallback callback,
                                   bool loadMode)
    : AvgSaveMenuItem2(std::move(callback)), m_kind("normal"), m_loadMode(loadMode), m_info(path) {
    // m_dataIndex belongs to the base class and so cannot stand in the initialiser list.
    m_dataIndex = dataIndex;
}

AvgSaveDataItem2::AvgSaveDataItem2(std::int32_t dataIndex, AvgUICallback callback)
    : AvgSaveMenuItem2(std::move(callback)), m_kind("new") {
    // m_info stays without a path and m_loadMode stays false, so CanExec answers true although no
    // file exists yet. GetSavePath fills in the path later.
    m_dataIndex = dataIndex;
}

AvgSaveDataItem2::AvgSaveDataItem2(std::int32_t dataIndex, const std::string& path, bool loadMode)
    : AvgSaveMenuItem2(AvgUICallback{}), m_kind("disable"), m_loadMode(loadMode), m_info(path) {
    m_dataIndex = dataIndex;
    SetEnable(false);
}

AvgSaveDataItem2::~AvgSaveDataItem2() = default;

// Null for a field the layout does not offer; SetFieldText depends on this to ignore such fields.
KLibTextSprite* AvgSaveDataItem2::GetField(std::int32_t field) const {
    const auto found = m_fields.find(field);
    return found == m_fields.end() ? nullptr : found->second.Get();
}

// Stars are numbered from 1 while the array starts at 0, so star 1 is m_stars[0]. Null can mean a
// number out of range or a star without a "%star" rectangle, so callers check the result.
AvgSaveDataItem2::StarButton* AvgSaveDataItem2::GetStar(std::int32_t number) const {
    if (number < 1 || number > kStarCount) return nullptr;
    return m_stars[static_cast<std::size_t>(number - 1)].Get();
}

// Reads the number after the first colon: "chapter:24" gives 24, "name:4" is raised to 8 and
// "name:90" is lowered to 60. A word after the colon that is no number reads as 0 and also ends up
// as 8.
std::int32_t AvgSaveDataItem2::InfoFontHeight(const std::string& option) {
    const std::size_t colon = option.find(':');
    if (colon == std::string::npos) return kMinFontHeight;
    const std::int32_t height = static_cast<std::int32_t>(std::strtol(option.c_str() + colon + 1, nullptr, 10));
    return std::clamp(height, kMinFontHeight, kMaxFontHeight);
}

void AvgSaveDataItem2::Realize() {
    const ref_ptr<IKBg> data = LoadSaveLoadPicture("btn_data.png");
    KLibBgInfo info(data.Get());
    if (m_kind == "new") {
        const ref_ptr<IKBg> slot = LoadSaveLoadPicture("btn_newdata.png");
        SetImage(slot.Get(), "");
    } else {
        SetImage(data.Get(), "");
    }
    // Rows of kind "new" and "disable" stop at their background picture, so their child members
    // stay null and the later steps have to check for that.
    if (m_kind == "normal") {
        BuildFields(info);
        BuildThumbnail(info);
        // An invalid record leaves the fields empty. Without this test the name field would show
        // the default protagonist name, which GetPlayerName returns when there is no information
        // tree.
        if (m_info.IsValid()) {
            SetFieldText(kFieldChapter, GetTitle());
            SetFieldText(kFieldDate, GetDateText(false));
            SetFieldText(kFieldName, GetPlayerName("both"));
        }
        BuildStars(info);
        BuildDeleteButton(info);
        BuildNewMark(info);
        IKCDBNode* tree = m_info.IsValid() ? m_info.GetSaveInfoTree() : nullptr;
        // Zero stands for "no picture number known"; CreatePreview looks again when it finds a
        // zero here.
        m_eventPicture = tree ? tree->GetLong("page/plane/cg/no") : 0;
    }
    AvgListParts::Realize();
}

void AvgSaveDataItem2::BuildFields(KLibBgInfo& info) {
    const std::int32_t count = info.GetLayerCount("%inf");
    for (std::int32_t n = 0; n < count; ++n) {
        const char* optionText = info.GetLayerOption("%inf", n);
        const std::string option = optionText ? optionText : "";
        // Without a colon, find returns npos and substr keeps the whole option, so "date" and
        // "date:20" both give "date".
        const std::string word = option.substr(0, option.find(':'));
        std::int32_t field = -1;
        if (word == "date") field = kFieldDate;
        else if (word == "chapter") field = kFieldChapter;
        else if (word == "name") field = kFieldName;
        // The first entry for a field wins and later duplicates are skipped. The same test keeps
        // the existing text sprites when Realize runs again, so they are not added twice; their
        // text is set anew afterwards.
        if (field < 0 || m_fields.count(field)) continue;
        KLibRect area;
        if (FAILED(info.GetLayerRect("%inf", n, &area))) continue;
        KLibTextFontDesc font;
        InitDefaultFontDesc(font);
        font.fixedPitch = 0;
        font.lineGap = 14;
        font.fontSet = FontSet_SaveLoad;
        font.rubyFontSet = FontSet_SaveLoad;
        font.face = "ＭＳ Ｐ明朝";
        font.rubyFace = "ＭＳ Ｐ明朝";
        const ref_ptr<KLibTextSprite> text = ref_ptr<KLibTextSprite>::New();
        text->SetPositionXYZ(area.left, area.top, 0);
        text->SetSize(area.right - area.left, area.bottom - area.top);
        text->SetFont(font);
        text->SetMargin(0, 0, 0, 0);
        // The font description above sets no height of its own, so the size comes from the layout
        // option.
        text->SetFontSize(InfoFontHeight(option));
        text->ResetAttrib();
        AddChild(text.Get(), kInfoKey);
        m_fields[field] = text;
    }
}

ref_ptr<IKCDBNode> AvgSaveDataItem2::BuildThumbInfoTree() {
    IKCDBNode* tree = m_info.GetSaveInfoTree();
    if (!tree) return {};
    ref_ptr<IKCDBNode> fresh = ref_ptr<KLibCDBNode>::New();
    // The children of "page" move up to the root, so a value at "page/plane/cg/no" in the save is
    // found at "plane/cg/no" here. Either part may be missing; the tree is still returned,
    // possibly empty.
    if (IKCDBNode* page = tree->FindNode("page")) fresh->Copy(page);
    if (IKCDBNode* added = tree->FindNode("thumbaddinfo")) fresh->GetOrCreateNode("history/thumbnail")->Copy(added);
    return fresh;
}

// A thumbnail sprite is made in every case, but it gets a picture only when the layout has the
// rectangle and the save has an information tree. Without a picture HasThumbnailToDraw is false
// and the later steps leave the sprite alone. It is not yet a child of the row: OnRealizeFinished
// adds it after the decoding.
void AvgSaveDataItem2::BuildThumbnail(KLibBgInfo& info) {
    bool found = false;
    const KLibRect area = LayerRect(info, "%thumb", 0, found);
    DetachChild(m_thumbnail.Get());
    m_thumbnail = ref_ptr<AvgThumbSprite>::New();
    if (found && m_info.IsValid()) {
        if (const ref_ptr<IKCDBNode> tree = BuildThumbInfoTree()) {
            const ref_ptr<IKStream> stream = CopyStream(m_info.GetThumbnailStream());
            m_thumbnail->Setup(area.right - area.left, area.bottom - area.top, stream.Get(), tree.Get());
            m_thumbnail->CreatePicture();
        }
    }
    m_thumbnail->SetPositionXYZ(area.left, area.top, 0);
    m_thumbnail->SetVisible(false);
}

void AvgSaveDataItem2::BuildStars(KLibBgInfo& info) {
    const ref_ptr<IKBg> picture = LoadSaveLoadPicture("btn_star.png");
    for (std::int32_t i = 0; i < kStarCount; ++i) {
        ref_ptr<StarButton>& star = m_stars[static_cast<std::size_t>(i)];
        DetachChild(star.Get());
        // Cleared before the rectangle is looked up, so a star that the layout lacks leaves a null
        // member and not one from an earlier run.
        star.Reset();
        bool found = false;
        const KLibRect area = LayerRect(info, "%star", i, found);
        if (!found) continue;
        star = ref_ptr<StarButton>::New(picture.Get());
        star->SetPositionXYZ(area.left, area.top, 0);
        AddChild(star.Get(), 0);
    }
    // New buttons know nothing of the rating, so the stored one is applied once all of them exist.
    ShowStars(m_info.GetStar());
}

void AvgSaveDataItem2::BuildDeleteButton(KLibBgInfo& info) {
    DetachChild(m_deleteButton.Get());
    // If the layout has no "%del" rectangle the member stays null, and Exec then skips the delete
    // handling.
    m_deleteButton.Reset();
    bool found = false;
    const KLibRect area = LayerRect(info, "%del", 0, found);
    if (!found) return;
    const ref_ptr<IKBg> picture = LoadSaveLoadPicture("btn_del.png");
    m_deleteButton = ref_ptr<AVGPtButton>::New(picture.Get(), "", KLibUIButton::kTypeLatch, true);
    m_deleteButton->SetPositionXYZ(area.left, area.top, 0);
    AddChild(m_deleteButton.Get(), kDeleteKey);
}

void AvgSaveDataItem2::BuildNewMark(KLibBgInfo& info) {
    DetachChild(m_newMark.Get());
    m_newMark.Reset();
    bool found = false;
    const KLibRect area = LayerRect(info, "%new", 0, found);
    // A missing rectangle and a failed sprite creation end the same way, with a row that has no
    // mark. StepNewMark checks for that.
    if (!found || FAILED(CreateSpriteBg(m_newMark)) || !m_newMark) return;
    const ref_ptr<IKBg> picture = LoadSaveLoadPicture("new.png");
    m_newMark->SetBg(picture.Get());
    m_newMark->SetPositionXYZ(area.left, area.top, 0);
    // The newness is set by the list and may change at any time, so the mark starts hidden and
    // StepNewMark decides on each pass whether it shows.
    m_newMark->SetVisible(false);
    AddChild(m_newMark.Get(), 0);
}

void AvgSaveDataItem2::ShowStars(std::int32_t rating) {
    const std::int32_t n = std::clamp(rating, 0, kStarCount);
    for (std::int32_t k = 1; k <= kStarCount; ++k)
        if (StarButton* star = GetStar(k)) star->SetOn(k <= n);
}

void AvgSaveDataItem2::SetFieldText(std::int32_t field, const std::string& text) {
    KLibTextSprite* sprite = GetField(field);
    if (!sprite) return;
    sprite->Clear();
    sprite->AddText(text.c_str());
}

// RealizeInBackground and OnRealizeFinished ask the same question, so a row that decoded nothing
// also attaches nothing and starts no fade.
bool AvgSaveDataItem2::HasThumbnailToDraw() {
    return m_kind == "normal" && m_info.IsValid() && m_thumbnail && m_thumbnail->GetPicture();
}

bool AvgSaveDataItem2::CanStartRealize() { return IsRealized() && AvgSaveMenuItem2::CanStartRealize(); }

// The list's worker runs this, so only the thumbnail's own picture may be touched here. Adding
// children and changing visibility belong in OnRealizeFinished.
void AvgSaveDataItem2::RealizeInBackground() {
    if (HasThumbnailToDraw()) m_thumbnail->LoadFromStream();
}

void AvgSaveDataItem2::OnRealizeFinished() {
    if (!HasThumbnailToDraw()) return;
    m_thumbnail->Compose();
    m_thumbnail->SetVisible(false);
    AddChild(m_thumbnail.Get(), kThumbnailKey);
    // State 1 marks the fade as running, and StepThumbnailFade does nothing in any other state.
    // The thumbnail stays hidden until that method's first pass, so it does not flash up at full
    // opacity.
    m_fade.Reset(0, 1);
}

void AvgSaveDataItem2::RealizeNow() {
    if (m_kind == "new") {
        // The kind changes first, so that GetSavePath just returns the path the record holds and
        // does not go looking for a new file name.
        m_kind = "normal";
        m_info = AVGSaveFileInfo(GetSavePath());
    }
    // Realize asks IsValid and reads titles, stars and the information tree, so the record has to
    // be read and checked again before it.
    m_info.Reload();
    m_info.CheckSaveHeader();
    Realize();
    RealizeInBackground();
    OnRealizeFinished();
}

// No command goes out without a path, which happens for a "disable" row or when no name could be
// made for a "new" one. The kind goes along so that the receiver can tell a new file from an
// existing one.
void AvgSaveDataItem2::SendExec() {
    const std::string path = GetSavePath();
    if (!path.empty()) NotifyCommand("exec", path, m_kind);
}

void AvgSaveDataItem2::OnPressStart(bool byMouse) {
    AvgListParts::OnPressStart(byMouse);
    if (m_kind == "disable") return;
    // For a "new" row this call may choose the file name, so a press can already fix the path that
    // a later save will use.
    const std::string path = GetSavePath();
    if (path.empty()) return;
    if (byMouse) {
        NotifyCommand("select", m_dataIndex, path);
    } else {
        NotifyCommand("exec", path, m_kind);
    }
}

void AvgSaveDataItem2::Exec() {
    AvgListParts::Exec();
    // The lock is tested first so that the event is not popped while input is locked.
    if (!IsInputLocked() && PopEvent() == kEventDoubleClick) SendExec();
    if (m_kind == "normal") {
        StepStars();
        if (m_deleteButton) {
            const std::uint32_t flags = m_deleteButton->StateFlags();
            // A press counts only when it has ended and was not cancelled. The button is a latch,
            // so it is switched off by hand before the command is sent.
            if ((flags & KLibUIButton::kStatePressEnded) && !(flags & KLibUIButton::kStatePressCancelled)) {
                m_deleteButton->SetOn(false);
                NotifyCommand("delete", GetSavePath(), m_kind);
            }
        }
        StepNewMark();
        StepThumbnailFade();
    } else if (m_kind == "new") {
        // The save-now action has the effect of a double click, but only on the new slot; the
        // other rows ignore it.
        if (InputReleased(KLIB_SC_ACTION_SAVENOW)) SendExec();
        if (m_newMark) m_newMark->SetVisible(false);
    }
}

// Works out the rating from the stars' press flags and writes it only when it differs from the
// stored one. Star 1 stands for the whole set: without it nothing is done.
void AvgSaveDataItem2::StepStars() {
    if (!GetStar(1)) return;
    const std::int32_t stored = m_info.GetStar();
    std::int32_t rating = stored;
    // All highlights are cleared first and then set again below the focused star. With the focus
    // on star 4, stars 1 to 3 are highlighted; star 4 shows its own focus look.
    for (std::int32_t k = 1; k <= kStarCount; ++k)
        if (StarButton* star = GetStar(k)) star->SetHighlighted(false);
    for (std::int32_t k = 1; k <= kStarCount; ++k) {
        StarButton* star = GetStar(k);
        if (!star) continue;
        // Pressing the star that equals the stored rating clears it. With 3 stored, a press on
        // star 3 gives 0 and a press on star 5 gives 5.
        if (star->StateFlags() & KLibUIButton::kStatePressBegan) rating = stored == k ? 0 : k;
        if (star->HasFocus() && k > 1)
            for (std::int32_t lower = 1; lower < k; ++lower)
                if (StarButton* below = GetStar(lower)) below->SetHighlighted(true);
    }
    if (rating == stored) {
        // A toggle switches itself on a press: the stars show the rating.
        ShowStars(stored);
        return;
    }
    // The stars show what the file holds, also when it could not be written.
    RateSave(m_info, rating);
    ShowStars(m_info.GetStar());
}

// A sine around 1.0 whose period grows and whose swing shrinks with the rank. For newness 1 the
// scale is about 1.22 at 175 ms, a quarter of the 700 ms period, and about 0.78 at 525 ms. A
// newness of 0 also gives 1.0.
float AvgSaveDataItem2::NewMarkScale(std::int32_t newness, std::uint32_t t) {
    double period = 0.0;
    double amplitude = 0.0;
    switch (newness) {
        case 1: period = 700.0, amplitude = 0.22; break;
        case 2: period = 800.0, amplitude = 0.12; break;
        case 3: period = 900.0, amplitude = 0.08; break;
        default: return 1.0f;
    }
    return static_cast<float>(1.0 + amplitude * std::sin(2.0 * kPi * static_cast<double>(t) / period));
}

void AvgSaveDataItem2::StepNewMark() {
    if (!m_newMark) return;
    if (m_newness <= 0) {
        m_newMark->SetVisible(false);
        return;
    }
    m_newMark->SetVisible(true);
    const float scale = NewMarkScale(m_newness, m_pulse.GetTime());
    KLibSpriteMatrix matrix;
    matrix.SetScale(scale, scale);
    matrix.Apply(m_newMark.Get());
}

// Opacity rises in a straight line over kThumbFadeMs: at 70 ms it is 70 * 255 / 140 = 127, and
// from 140 ms on it is 255. The value stays below 255 before the end, so the cast to eight bits
// loses nothing.
void AvgSaveDataItem2::StepThumbnailFade() {
    if (!m_thumbnail || m_fade.GetState() != 1) return;
    const std::uint32_t t = m_fade.GetTime();
    const std::uint8_t opacity = t >= kThumbFadeMs ? 255 : static_cast<std::uint8_t>(t * 255 / kThumbFadeMs);
    // The time was read above, so stopping the counter here does not disturb this pass, which
    // still sets full opacity.
    if (t > kThumbFadeMs) m_fade.Reset(0, 0);
    m_thumbnail->SetVisible(true);
    m_thumbnail->SetOpacity(opacity);
}

std::string AvgSaveDataItem2::GetTitle() {
    if (m_kind == "normal") return m_info.GetGameName();
    if (m_kind == "new") return "新規ファイルへセーブ";
    return {};
}

// The short form drops the year when it equals that of now; the long form keeps year and seconds.
// The tag depends only on the first four characters of the file name, and a shorter name simply
// matches neither prefix.
std::string AvgSaveDataItem2::FormatDate(const platform::LocalDateTime& d, const platform::LocalDateTime& now,
                                         const std::string& fileName, bool longForm) {
    std::string text;
    if (longForm) {
        text = FormatString("%04d/%02d/%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
    } else if (d.year == now.year) {
        text = FormatString("%02d/%02d %02d:%02d", d.month, d.day, d.hour, d.minute);
    } else {
        text = FormatString("%04d/%02d/%02d %02d:%02d", d.year, d.month, d.day, d.hour, d.minute);
    }
    const std::string prefix = fileName.substr(0, 4);
    if (prefix == "auto") text += longForm ? " [AUTO SAVE]" : " [AUTO]";
    else if (prefix == "abor") text += longForm ? " [前回中断時]" : "[中断]";
    return text;
}

std::string AvgSaveDataItem2::GetDateText(bool longForm) {
    if (m_kind != "normal" || !m_info.IsValid()) return {};
    return FormatDate(m_info.GetFileDate().Calendar(), platform::LocalTimeNow(), m_info.GetFileName(), longForm);
}

std::string AvgSaveDataItem2::GetPlayerName(const std::string& part) {
    std::string family = kDefaultFamilyName;
    std::string given = kDefaultGivenName;
    IKCDBNode* tree = m_info.IsValid() ? m_info.GetSaveInfoTree() : nullptr;
    IKCDBNode* names = tree ? tree->FindNode("game/namemod") : nullptr;
    // The defaults stand unless the save enables its own names with exactly 1. Once enabled, a
    // missing part becomes empty and does not fall back to the default.
    if (names && names->GetLong("enable") == 1) {
        const char* last = names->GetString("current/last");
        const char* first = names->GetString("current/first");
        family = last ? last : "";
        given = first ? first : "";
    }
    if (part == "first") return given;
    if (part == "last") return family;
    return family + given;
}

std::string AvgSaveDataItem2::GetPageText() {
    IKCDBNode* tree = m_info.GetSaveInfoTree();
    const char* text = tree ? tree->GetString("page/text/text") : nullptr;
    // GetString can give null, and std::string must not be built from a null pointer.
    return text ? text : "";
}

// More than a getter: the first call on a "new" row chooses a file name and keeps it in m_info, so
// later calls return the same path. If no name can be made the result is empty and the next call
// tries again.
std::string AvgSaveDataItem2::GetSavePath() {
    if (m_kind == "disable") return {};
    if (m_kind == "new" && m_info.GetPath().empty()) {
        const std::string path = MakeNormalSaveFileName();
        if (!path.empty()) m_info = AVGSaveFileInfo(path);
    }
    return m_info.GetPath();
}

// out receives a preview in both cases; false only says that it is a blank one.
bool AvgSaveDataItem2::CreatePreview(ref_ptr<AvgSavePreviewThumb>& out) {
    IKStream* stream = m_kind == "normal" && m_info.IsValid() ? m_info.GetThumbnailStream() : nullptr;
    const ref_ptr<IKCDBNode> tree = stream ? BuildThumbInfoTree() : ref_ptr<IKCDBNode>{};
    if (!stream || !tree) {
        out = ref_ptr<AvgSavePreviewThumb>::New();
        return false;
    }
    // "page" sits at the root of this tree, hence the path without the "page/" that Realize uses.
    if (m_eventPicture == 0) m_eventPicture = tree->GetLong("plane/cg/no");
    const ref_ptr<IKStream> copy = CopyStream(stream);
    out = ref_ptr<AvgSavePreviewThumb>::New(copy.Get(), tree.Get());
    return true;
}

bool AvgSaveDataItem2::CanRename() { return m_kind == "normal" && m_info.IsValid(); }

bool AvgSaveDataItem2::CanDelete() { return CanRename(); }

// When saving, a row with an unreadable file may still be chosen, since it will be overwritten;
// loading needs a valid record.
bool AvgSaveDataItem2::CanExec() {
    if (m_kind == "disable") return false;
    if (!m_loadMode) return true;
    return m_info.IsValid();
}

bool AvgSaveDataItem2::Rename() {
    if (!CanRename()) return false;
    const std::string before = m_info.GetGameName();
    AvgSaveLoadNameEntry dialog(GetMainWindowHandle(), before);
    if (FAILED(dialog.DoModal())) return false;
    // The dialog hands the entered text back through the startup tables, so it is read only after
    // DoModal has succeeded. An unchanged name ends here without touching the file.
    const std::string after = GetStartupTables().saveName;
    if (after == before) return false;
    if (!RenameSave(m_info, after)) return false;
    SetFieldText(kFieldChapter, m_info.GetGameName());
    // Reached only once the file holds the new name, so the jump list is not refreshed after a
    // failed write.
    UpdateJumpListRecentSaves();
    if (AvgJumpList* jumpList = GetJumpList()) jumpList->Commit();
    return true;
}

// True means the file is gone; the row itself is not removed here, so that is left to the caller.
// Refusing the question and a failed deletion both give false, the latter after a message.
bool AvgSaveDataItem2::Delete() {
    IKCDBNode* config = ConfigNode();
    const bool toTrash = config && config->GetLong("system/save_use_trashbox") == 1;
    if (!CanDelete()) return false;
    const std::string question =
        FormatString("セーブデータ「%s」を\n削除してよろしいでしょうか。", m_info.GetGameName().c_str());
    if (!AskYesNo(question.c_str(), 0, kQuestionKey, nullptr)) return false;
    AvgSaveDataFolder folder(GetAppClass(), GetScenarioPlayer());
    if (folder.DeleteFile(m_info.GetPath(), toTrash)) return true;
    ShowMessageAndWait("ファイル削除エラー", 1, 0, kNoticeKey);
    return false;
}

// Reads the path from m_info and not through GetSavePath, so sorting does not make a file name for
// the new slot. Time, name and star keep their initial values when the record is invalid.
SaveSortKey AvgSaveDataItem2::GetSortKey() {
    SaveSortKey key;
    key.isNewSlot = m_kind == "new";
    key.valid = m_info.IsValid();
    key.path = m_info.GetPath();
    if (key.valid) {
        key.fileTime = m_info.GetFileDate().FileTime();
        key.name = m_info.GetGameName();
        key.star = m_info.GetStar();
    }
    return key;
}

bool RenameSave(AVGSaveFileInfo& save, const std::string& name) {
    if (save.SetGameName(name)) return true;
    ShowPopup(kNameNotWritten, kFailedMs, kBusyKey);
    return false;
}

bool RateSave(AVGSaveFileInfo& save, std::int32_t stars) {
    if (save.SetStar(stars)) return true;
    ShowPopup(kStarNotWritten, kFailedMs, kBusyKey);
    return false;
}

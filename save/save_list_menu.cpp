/*
 * Runs a save or load list together with the panel that describes the selected save. Setup reads
 * the geometry from "screen.png", lets Fill create the rows and Layout place them, and then builds
 * the scroll parts and the panel. Rows report through ItemCallback into the list's own event
 * queue; Exec takes the records that concern selection and scrolling and leaves others, such as
 * "exec" and "delete", in the queue. SelectItem is where a row becomes the selected one and the
 * panel is rebuilt from it. AvgSaveDataListMenu adds the data side: it enumerates the files of one
 * tab, keeps the rows in a container and ranks the newest saves.
 */
#include "save/save_list_menu.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "data/cdb_node.h"
#include "device/input.h"
#include "device/mouse.h"
#include "director/engine/published.h"
#include "game/game_font_sets.h"
#include "image/bg_helpers.h"
#include "kernel/callback.h"
#include "kernel/service_ids.h"
#include "save/save_list_item.h"
#include "save/save_load_image_path.h"
#include "save/save_page_text.h"
#include "save/save_screen_panels.h"
#include "scenario/avg_date_time.h"
#include "scenario/save_file_enum.h"
#include "scenario/sc_player.h"
#include "scenario/scenario_player.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_sprite.h"
#include "ui/default_font_desc.h"
#include "ui/pt_button.h"
#include "ui/scroll_pick.h"

namespace {

constexpr std::int32_t kWheelNotch = 120;
constexpr std::int32_t kAnimationMs = 100;
// The gap between rows and columns when the layout has no "%margin" entry.
constexpr std::int32_t kDefaultGap = 10;
constexpr std::int32_t kPanelTextKey = 10;
constexpr std::int32_t kPageTextHeight = 22;
constexpr std::uint32_t kPageTextColour = 0xFF7AE8FF;
// The page actions (Page Up / wheel up, Page Down / wheel down) and the keys
// acting on release.
constexpr std::uint32_t kActionPageUp = 0x10000015;
constexpr std::uint32_t kActionPageDown = 0x10000016;
constexpr std::uint32_t kActionHome = 0x24;
constexpr std::uint32_t kActionEnd = 0x23;
constexpr std::uint32_t kActionDelete = 0x2E;

// The rectangle, or false when the layout has no such entry.
bool ReadRect(KLibBgInfo& info, const char* layer, std::int32_t index, KLibRect& out) {
    // If the layer has no such index, GetLayerRect is not called and out keeps its value. Setup
    // relies on this: it fills a rectangle with its default first and ignores the result.
    return index < info.GetLayerCount(layer) && SUCCEEDED(info.GetLayerRect(layer, index, &out));
}

// Without an input service no flag is set, so every test for a pressed or released key fails
// quietly.
std::uint32_t ActionState(std::uint32_t action) {
    const ref_ptr<IKInput> input = PublishedService<IKInput>(IID_IKInput);
    return input ? input->GetAction(action) : 0;
}

// A save the lists show as a save: its header valid and its information
// readable (a file cut after its header is as damaged as one with a bad
// header).
bool IsListableSave(AVGSaveFileInfo& save) { return save.IsValid() && save.GetSaveInfoTree() != nullptr; }

// The starting record for a row that has none yet. Layout then overwrites all four directions, so
// what remains of it is the flag.
KLibJob::NavigationRecord NearestEachWay() {
    KLibJob::NavigationRecord record;
    record.left = record.right = record.up = record.down = KLibJob::kNavigateOwnDirection;
    record.flag = 0;
    return record;
}

}  // namespace

// ---- AvgSaveListMenu2 ----

AvgSaveListMenu2::AvgSaveListMenu2(std::int32_t mode) : m_mode(mode) {}

AvgSaveListMenu2::~AvgSaveListMenu2() = default;

// The numbers are the "%inf_text" indices that Setup uses. A valid line still gives null when the
// layout has no rectangle for it.
KLibTextSprite* AvgSaveListMenu2::GetPanelText(std::int32_t line) const {
    switch (line) {
        case 0: return m_titleText.Get();
        case 1: return m_dateText.Get();
        case 2: return m_pageText.Get();
        default: return nullptr;
    }
}

void AvgSaveListMenu2::Setup() {
    const ref_ptr<IKBg> layout = LoadSaveLoadPicture("screen.png");
    KLibBgInfo info(layout.Get());
    // These defaults give both gaps a value of 10; a "%margin" entry replaces them with its height
    // and width.
    KLibRect margin{0, 0, kDefaultGap, kDefaultGap};
    ReadRect(info, "%margin", 0, margin);
    stepDivisor = 10;
    stepTime = kAnimationMs;
    scrollToTime = kAnimationMs;
    rowGap = margin.bottom - margin.top;
    columnGap = margin.right - margin.left;
    reversed = false;
    columnCount = 0;
    KLibRect scrollArea;
    // Without a "%scrollarea" entry the whole picture serves as the scroll area. If the picture
    // itself is missing, the rectangle keeps its initial state.
    if (!ReadRect(info, "%scrollarea", 0, scrollArea) && layout) {
        const KLibSize* extent = layout->GetExtent();
        scrollArea = {0, 0, extent->width, extent->height};
    }
    // The list fills the scroll area unless "%list" narrows it.
    KLibRect listArea = scrollArea;
    ReadRect(info, "%list", 0, listArea);
    clipRect = scrollArea;
    viewRect = listArea;
    SetFollowFocus(true);
    // The gaps and rectangles above must be set before this point, since the rows are placed with
    // them. Fill comes before Layout because Layout links the rows that Fill has created.
    Fill();
    Layout();

    KLibRect place;
    // One record is reused with a new name for each part. The names must match those that
    // StepScrolling and TakeListRecord look for.
    AvgUICallbackStatus record;
    if (ReadRect(info, "%btn_up", 0, place)) {
        record.name = "btn_up";
        const ref_ptr<IKBg> up = LoadSaveLoadPicture("btn_up.png");
        AddScrollButton(place.left, place.top, up.Get(), record);
    }
    if (ReadRect(info, "%btn_down", 0, place)) {
        record.name = "btn_down";
        const ref_ptr<IKBg> down = LoadSaveLoadPicture("btn_down.png");
        AddScrollButton(place.left, place.top, down.Get(), record);
    }
    if (ReadRect(info, "%scr_base", 0, place) && SUCCEEDED(CreateSpriteBg(m_scrollBase)) && m_scrollBase) {
        const ref_ptr<IKBg> base = LoadSaveLoadPicture("scr_base.png");
        m_scrollBase->SetBg(base.Get());
        m_scrollBase->SetPositionXYZ(place.left, place.top, 0);
        AddChild(m_scrollBase.Get(), 0);
    }
    if (ReadRect(info, "%scr_area", 0, place)) {
        record.name = "scr_pick";
        const ref_ptr<IKBg> pick = LoadSaveLoadPicture("scr_pick.png");
        SetScrollPick(pick.Get(), place, record);
        const ref_ptr<IKBg> centre = LoadSaveLoadPicture("scr_pick_center.png");
        SetScrollPickImage(centre.Get());
    }
    // Comes after the scroll parts are made, because SetVisibleAll can only hide a base picture
    // that already exists. Short lists show none of these parts.
    SetVisibleAll(GetItemCount() > kScrollPartsAbove);

    // This blank preview holds the place of the panel's picture: SelectItem reads its position and
    // hands it to the preview that replaces it. It is not added as a child itself.
    m_preview = ref_ptr<AvgSavePreviewThumb>::New();
    if (ReadRect(info, "%inf_thumb", 0, place)) m_preview->SetPositionXYZ(place.left, place.top, 0);

    KLibTextFontDesc font;
    InitDefaultFontDesc(font);
    font.lineGap = 14;
    font.fontSet = m_mode == 0 ? FontSet_SaveSave : FontSet_SaveLoad;
    font.rubyFontSet = font.fontSet;
    font.face = "ＭＳ Ｐ明朝";
    font.rubyFace = "ＭＳ Ｐ明朝";
    // The order follows the "%inf_text" indices and GetPanelText: title, date, page text. A line
    // without a rectangle stays null, so each use checks its pointer.
    ref_ptr<KLibTextSprite>* lines[] = {&m_titleText, &m_dateText, &m_pageText};
    for (std::int32_t i = 0; i < 3; ++i) {
        if (!ReadRect(info, "%inf_text", i, place)) continue;
        ref_ptr<KLibTextSprite>& text = *lines[i];
        text = ref_ptr<KLibTextSprite>::New();
        text->SetPositionXYZ(place.left, place.top, 0);
        text->SetSize(place.right - place.left, place.bottom - place.top);
        text->SetFont(font);
        if (i == 2) {
            text->SetFontSize(kPageTextHeight);
            text->SetColor(kPageTextColour);
        }
        text->ResetAttrib();
        AddChild(text.Get(), kPanelTextKey);
    }
    const std::pair<const char*, ref_ptr<AVGPtButton>*> buttons[] = {
        {"%inf_btn_ren", &m_renameButton}, {"%inf_btn_del", &m_deleteButton}, {"%inf_btn_open", &m_openButton}};
    // The buttons start hidden and without a picture. ShowPanelButton supplies both once a row
    // that allows the action is selected.
    for (const auto& [layer, button] : buttons) {
        if (!ReadRect(info, layer, 0, place)) continue;
        *button = ref_ptr<AVGPtButton>::New();
        (*button)->SetPositionXYZ(place.left, place.top, 0);
        (*button)->SetVisible(false);
        AddChild(button->Get(), 0);
    }
}

// The base class does not know m_scrollBase, which this class adds, so it has to be switched along
// with the other scroll parts.
void AvgSaveListMenu2::SetVisibleAll(bool visible) {
    AvgListControl::SetVisibleAll(visible);
    if (m_scrollBase) m_scrollBase->SetVisible(visible);
}

// Links each visible row to its neighbours for moving by keyboard. With 3 columns, row 4 gets 3 on
// the left, 5 on the right, 1 above and 7 below; with only 7 rows, index 7 does not exist and that
// direction keeps kNavigateOwnDirection.
void AvgSaveListMenu2::Layout() {
    AvgListControl::Layout();
    const std::int32_t count = GetItemCount();
    // At least one column, since a count of 0 would make the up and down links of a row point to
    // itself.
    const std::int32_t columns = std::max(GetColumnCount(), 1);
    const auto visibleItem = [&](std::int32_t i) -> KLibJob::NavigationLink {
        if (i < 0 || i >= count) return kNavigateOwnDirection;
        AvgListParts* item = GetItem(i);
        // A hidden neighbour is never linked, so the focus cannot land on a row that is not on
        // screen.
        return item && item->IsVisible() ? KLibJob::NavigationLinkTo(item) : kNavigateOwnDirection;
    };
    for (std::int32_t i = 0; i < count; ++i) {
        AvgListParts* item = GetItem(i);
        if (!item || !item->IsVisible()) continue;
        KLibJob::NavigationRecord record = NearestEachWay();
        // A record the row already holds is taken over first, so that only its four directions
        // change.
        if (const KLibJob::NavigationRecord* held = item->GetNavigation()) record = *held;
        record.left = visibleItem(i - 1);
        record.right = visibleItem(i + 1);
        record.up = visibleItem(i - columns);
        record.down = visibleItem(i + columns);
        item->SetNavigation(&record);
    }
}

// Finds the first row that is on although it is not the selected one, which is how a fresh press
// stands out before SelectItem has run. index may be null when only the answer matters.
bool AvgSaveListMenu2::FindOnItem(std::int32_t* index) {
    const std::int32_t count = GetItemCount();
    for (std::int32_t i = 0; i < count; ++i) {
        AvgListParts* item = GetItem(i);
        if (!item || i == m_selected || !item->IsOn()) continue;
        if (index) *index = i;
        return true;
    }
    return false;
}

// When the picture cannot be loaded the button stays hidden, as SelectItem left it.
void AvgSaveListMenu2::ShowPanelButton(AVGPtButton* button, const char* picture) {
    if (!button) return;
    const ref_ptr<IKBg> look = LoadSaveLoadPicture(picture);
    if (!look) return;
    button->SetImage(look.Get(), "");
    button->SetVisible(true);
}

void AvgSaveListMenu2::FillPageText(AvgSaveDataItem2& item) {
    if (!m_pageText) return;
    m_pageText->Clear();
    FormatTextWithSaveNames(m_pageText.Get(), item.GetPageText(), item, GetScenarioPlayer());
}

// Hides the whole panel first and shows again only what the selected row can fill. In an empty
// list the loop does not run, so the panel stays hidden.
void AvgSaveListMenu2::SelectItem(std::int32_t index) {
    if (m_preview) m_preview->SetVisible(false);
    for (KLibTextSprite* text : {m_titleText.Get(), m_dateText.Get(), m_pageText.Get()})
        if (text) text->SetVisible(false);
    for (AVGPtButton* button : {m_renameButton.Get(), m_deleteButton.Get(), m_openButton.Get()})
        if (button) button->SetVisible(false);
    m_selected = ClampItemIndex(index);
    const std::int32_t count = GetItemCount();
    for (std::int32_t i = 0; i < count; ++i) {
        AvgSaveDataItem2* item = GetSaveItem(i);
        if (!item) continue;
        // Every other row loses both its selected mark and its on state, so at most one row keeps
        // them.
        if (i != m_selected) {
            item->SetSelected(false);
            item->SetOn(false);
            continue;
        }
        // Must come before TakeFocus: a row that gains the keyboard focus without being marked as
        // selected would send "point" and start another selection.
        item->SetSelected(true);
        item->TakeFocus();
        item->SetOn(true);
        std::int32_t x = 0;
        std::int32_t y = 0;
        if (m_preview) {
            // The position is read before the old preview is released, because the new one must
            // appear in the same place.
            m_preview->GetPositionXY(x, y);
            m_preview->Detach();
        }
        m_preview.Reset();
        ref_ptr<AvgSavePreviewThumb> preview;
        // The result can be ignored: a row without a picture still returns a blank preview, which
        // is what carries the position on to the next selection.
        item->CreatePreview(preview);
        if (preview) {
            m_preview = preview;
            m_preview->SetPositionXYZ(x, y, 0);
            m_preview->SetVisible(true);
            AddChild(m_preview.Get(), 0);
        }
        if (m_titleText) {
            m_titleText->Clear();
            m_titleText->AddText(item->GetTitle().c_str());
            m_titleText->SetVisible(true);
        }
        if (m_dateText) {
            m_dateText->Clear();
            m_dateText->AddText(item->GetDateText(true).c_str());
            m_dateText->SetVisible(true);
        }
        if (m_pageText) {
            FillPageText(*item);
            m_pageText->SetVisible(true);
        }
        if (item->CanRename()) ShowPanelButton(m_renameButton.Get(), "btn_inf_ren.png");
        if (item->CanDelete()) ShowPanelButton(m_deleteButton.Get(), "btn_inf_del.png");
        if (item->CanExec() && item->GetCategory() != "folder") ShowPanelButton(m_openButton.Get(), "btn_inf_exec.png");
    }
}

// Looks at the name first and pops only records it handles, at most one in each call. Anything
// else stays in the queue.
void AvgSaveListMenu2::TakeListRecord() {
    const std::string name = PeekEventName();
    AvgUICallbackStatus record;
    if (name == "scr_pick") {
        PopEvent(record);
        // A record without values would make the index access invalid, so it is dropped without
        // scrolling.
        if (!record.values.empty()) ScrollTo(record.values[0]);
    } else if (name == "select") {
        PopEvent(record);
        // OnSelect switches the other rows off but does not change m_selected, and FindOnItem
        // relies on that difference.
        OnSelect(record.index);
    } else if (name == "point") {
        PopEvent(record);
        SelectItem(record.index);
    }
}

// The index may lie outside the list, since it is clamped here; callers simply add or subtract a
// page.
void AvgSaveListMenu2::MoveCursor(std::int32_t index) {
    const std::int32_t target = ClampItemIndex(index);
    FocusItem(target, true);
    SelectItem(target);
}

// The wheel and the two buttons only scroll, while the page keys move the selection. The page
// actions also cover the wheel, so the wheel is tested first; otherwise one turn would move the
// selection as well.
void AvgSaveListMenu2::StepScrolling() {
    const ref_ptr<IKMouse> mouse = PublishedService<IKMouse>(IID_IKMouse);
    const std::int32_t wheel = mouse ? mouse->GetWheel() : 0;
    AvgUICallbackStatus record;
    std::int32_t next = 0;
    std::int32_t previous = 0;
    if (wheel < 0) {
        // Whole notches only: a value of -240 scrolls down by two, and one of -60 divides to 0 and
        // does nothing.
        next = std::abs(wheel / kWheelNotch);
    } else if (ActionState(kActionPageDown) & kActionTriggered) {
        MoveCursor(ClampItemIndex(m_selected) + kPageItems);
    } else if (PeekEventName() == "btn_down") {
        PopEvent(record);
        next = 1;
    }
    if (wheel > 0) {
        previous = std::abs(wheel / kWheelNotch);
    } else if (ActionState(kActionPageUp) & kActionTriggered) {
        MoveCursor(ClampItemIndex(m_selected) - kPageItems);
    } else if (PeekEventName() == "btn_up") {
        PopEvent(record);
        previous = 1;
    }
    if (next > 0) ScrollDown(next);
    if (previous > 0) ScrollUp(previous);
}

void AvgSaveListMenu2::StepKeys() {
    if (ActionState(kActionHome) & kActionReleased) MoveCursor(0);
    // For an empty list this passes -1, which MoveCursor clamps.
    if (ActionState(kActionEnd) & kActionReleased) MoveCursor(GetItemCount() - 1);
    // This "delete" carries no values, unlike the one from a row's own button, which adds path and
    // kind. Its receiver has to work from the selection.
    if ((ActionState(kActionDelete) & kActionReleased) && m_selected >= 0)
        if (AvgSaveDataItem2* item = GetSaveItem(m_selected)) item->NotifyCommand("delete");
}

// Turns a panel button that is on into a command of the selected row and then switches it off, so
// that one press is not reported again on the next pass. The command goes through the row and so
// arrives in the queue like the row's own.
void AvgSaveListMenu2::StepPanelButtons() {
    AvgSaveDataItem2* item = m_selected >= 0 ? GetSaveItem(m_selected) : nullptr;
    if (!item) return;
    if (item->CanRename() && m_renameButton && m_renameButton->IsOn()) {
        item->NotifyCommand("rename", m_selected);
        m_renameButton->SetOn(false);
    }
    if (item->CanDelete() && m_deleteButton && m_deleteButton->IsOn()) {
        item->NotifyCommand("delete");
        m_deleteButton->SetOn(false);
    }
    if (item->CanExec() && m_openButton && m_openButton->IsOn()) {
        if (item->GetCategory() == "folder") {
            item->NotifyCommand("exec", item->GetIndex());
        } else {
            // Sends the same path and kind as a double click on the row.
            item->NotifyCommand("exec", item->GetSavePath(), item->GetSaveKind());
        }
        m_openButton->SetOn(false);
    }
}

// The base class goes first. TakeListRecord then removes at most one record before StepScrolling
// looks at the queue for the scroll buttons. The panel comes last, so it acts on the row that is
// selected after the keys were handled.
void AvgSaveListMenu2::Exec() {
    AvgListControl::Exec();
    TakeListRecord();
    StepScrolling();
    StepKeys();
    StepPanelButtons();
}

// ---- AvgSaveDataListMenu ----

AvgSaveDataListMenu::AvgSaveDataListMenu(std::int32_t listId, std::int32_t mode, std::int32_t sortCode)
    : AvgSaveListMenu2(mode),
      m_listId(listId),
      m_container(std::make_unique<AvgSaveListDataItemContainer>()),
      m_sortCode(sortCode) {}

AvgSaveDataListMenu::~AvgSaveDataListMenu() = default;

// The callback holds a plain pointer to this list, so a row must not send commands after the list
// is gone.
AvgUICallback AvgSaveDataListMenu::ItemCallback() {
    return [this](const AvgUICallbackStatus& record) { PushEvent(record); };
}

AvgListItemContainer* AvgSaveDataListMenu::GetContainer() { return m_container.get(); }

// The callback object is made once and kept; handing it over again makes the list control take the
// container's present contents.
void AvgSaveDataListMenu::Provide() {
    if (!m_provider) m_provider = MakeCallback(this, &AvgSaveDataListMenu::GetContainer);
    SetItemProvider(m_provider.Get());
}

void AvgSaveDataListMenu::AddSaveItems(const std::vector<std::string>& paths) {
    const bool loadMode = GetMode() == 1;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        const auto item = ref_ptr<AvgSaveDataItem2>::New(index, paths[i], ItemCallback(), loadMode);
        m_container->SetItem(index, item.Get());
    }
}

// Collects the paths of the tab's saves, creates the rows, sorts them and only then hands the
// container over. The auto and quick tabs stay empty when saving, since their files are offered
// for loading only.
void AvgSaveDataListMenu::Fill() {
    const bool loadMode = GetMode() == 1;
    std::vector<std::string> paths;
    if (m_listId == kAuto) {
        if (loadMode) {
            AVGAutoSaveFileEnum saves(nullptr);
            saves.ForEach([&](AVGSaveFileInfo& save) {
                if (IsListableSave(save)) paths.push_back(save.GetPath());
            });
            m_container->Reserve(static_cast<std::int32_t>(paths.size()));
            AddSaveItems(paths);
        }
    } else if (m_listId == kQuick) {
        if (loadMode) {
            // Each quick slot gets a row, damaged or missing ones included, so the number of rows
            // does not depend on the state of the files.
            m_container->Reserve(kQuickSlots);
            AVGQuickSaveFileEnum slots;
            std::int32_t index = 0;
            slots.ForEach([&](AVGSaveFileInfo& slot) {
                ref_ptr<AvgSaveDataItem2> item;
                // A slot that cannot be listed becomes a disabled row in its place and does not
                // close the gap.
                if (IsListableSave(slot)) {
                    item = ref_ptr<AvgSaveDataItem2>::New(index, slot.GetPath(), ItemCallback(), true);
                } else {
                    item = ref_ptr<AvgSaveDataItem2>::New(index, slot.GetPath(), true);
                }
                m_container->SetItem(index, item.Get());
                ++index;
            });
        }
    } else {
        AVGNormalSaveFileEnum saves;
        saves.ForEach([&](AVGSaveFileInfo& save) {
            if (IsListableSave(save)) paths.push_back(save.GetPath());
        });
        // One place more than there are saves, for the new slot that may follow.
        m_container->Reserve(static_cast<std::int32_t>(paths.size()) + 1);
        AddSaveItems(paths);
        // No hand-over here, because the container has yet to be sorted; Provide follows below.
        AddNewSlot(false);
    }
    m_container->Sort(m_sortCode);
    Provide();
}

// Returns the new row's index, or -1 when none is added. With a limit of 100, a count of 99 adds
// row 99 and a count of 100 gives -1. Without a system node the limit is 0, so no slot is offered.
std::int32_t AvgSaveDataListMenu::AddNewSlot(bool provide) {
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* system = player ? player->GetSystemRoot() : nullptr;
    const std::int32_t limit = system ? system->GetLong("savedata/maxsavefile") : 0;
    if (GetMode() == 1 || m_container->GetCount() >= limit) return -1;
    const std::int32_t index = m_container->GetCount();
    const auto slot = ref_ptr<AvgSaveDataItem2>::New(index, ItemCallback());
    m_container->SetItem(index, slot.Get());
    if (provide) Provide();
    return index;
}

// Walks from the newest time to the oldest. With a threshold of 50 and the times 90, 70 and 40,
// both 90 and 70 are taken; 40 ends the walk and is itself taken only if its position, 2, is below
// kNewestAlways. kNewestMost caps the result.
std::map<std::uint64_t, std::string> AvgSaveDataListMenu::PickNewest(
    const std::map<std::uint64_t, std::string>& byTime, std::uint64_t threshold) {
    std::map<std::uint64_t, std::string> newest;
    std::int32_t position = 0;
    for (auto it = byTime.rbegin(); it != byTime.rend(); ++it, ++position) {
        if (static_cast<std::int32_t>(newest.size()) >= kNewestMost) break;
        if (position < kNewestAlways) newest[it->first] = it->second;
        if (it->first < threshold) break;
        newest[it->first] = it->second;
    }
    return newest;
}

// Ranks the saves of all three sorts together, so a single tab may show only some of the marks, or
// none.
void AvgSaveDataListMenu::UpdateNewMarks() {
    std::map<std::uint64_t, std::string> byTime;
    const auto take = [&](AVGSaveFileInfo& save) {
        // The file time is the key, so of two saves with the same time only the one read last
        // remains: a normal save replaces a quick one, and a quick one an automatic one.
        if (IsListableSave(save)) byTime[save.GetFileDate().FileTime()] = save.GetPath();
    };
    AVGAutoSaveFileEnum(nullptr).ForEach(take);
    AVGQuickSaveFileEnum().ForEach(take);
    AVGNormalSaveFileEnum().ForEach(take);
    AvgDateTime threshold;
    threshold.Subtract(kRecentHours, 0, 0);
    m_newest = PickNewest(byTime, threshold.FileTime());
    std::vector<std::string> ranked;
    // The map runs from old to new, so it is read backwards. The newest save gets rank 0 and thus
    // newness 1, which has the strongest pulse.
    for (auto it = m_newest.rbegin(); it != m_newest.rend(); ++it) ranked.push_back(it->second);
    const std::int32_t count = m_container->GetCount();
    for (std::int32_t i = 0; i < count; ++i) {
        AvgSaveDataItem2* item = m_container->GetSaveItem(i);
        if (!item) continue;
        // Reset first, so that a save that has dropped out of the newest loses its mark.
        item->SetNewness(0);
        // Asking a new slot for its path would make it choose a file name, so it is skipped before
        // GetSavePath.
        if (item->GetSaveKind() == "new") continue;
        const std::string path = item->GetSavePath();
        for (std::size_t rank = 0; rank < ranked.size(); ++rank)
            if (!path.empty() && ranked[rank] == path) item->SetNewness(static_cast<std::int32_t>(rank) + 1);
    }
}

// Reorders the container only; the row positions and the navigation links are not renewed here.
void AvgSaveDataListMenu::Sort(std::int32_t sortCode) { m_container->Sort(sortCode); }

// RealizeNow reads the file again, so this suits a row whose save has just been written. An index
// without a row is ignored.
void AvgSaveDataListMenu::RefreshItem(std::int32_t index) {
    if (AvgSaveDataItem2* item = m_container->GetSaveItem(index)) item->RealizeNow();
}

AvgSaveDataItem2* AvgSaveDataListMenu::GetSaveItem(std::int32_t index) {
    return m_container ? m_container->GetSaveItem(index) : nullptr;
}

// A row counts only when it has the focus and also lies under the pointer, so a row focused by
// keyboard elsewhere is not reported. Without a mouse the answer is -1.
std::int32_t AvgSaveDataListMenu::GetPointedItem() {
    const ref_ptr<IKMouse> mouse = PublishedService<IKMouse>(IID_IKMouse);
    const KLibPoint* point = mouse ? mouse->GetPos() : nullptr;
    if (!point) return -1;
    const std::int32_t count = m_container->GetCount();
    for (std::int32_t i = 0; i < count; ++i) {
        AvgSaveDataItem2* item = m_container->GetSaveItem(i);
        if (item && item->HasFocus() && item->HitTest(*point)) return i;
    }
    return -1;
}

// Leaves the on state of the pressed row alone and clears that of the others. An index that
// matches no row therefore switches all of them off.
std::int32_t AvgSaveDataListMenu::OnSelect(std::int32_t index) {
    const std::int32_t count = m_container->GetCount();
    for (std::int32_t i = 0; i < count; ++i)
        if (i != index)
            if (AvgSaveDataItem2* item = m_container->GetSaveItem(i)) item->SetOn(false);
    return count;
}

/*
 * Runs the save and load screen as a modal loop and carries out the saving, loading, renaming,
 * deleting and sorting chosen in it. OpenSaveLoadScreen puts up the background and title and calls
 * RunSaveLoadScreen once for each tab visited. Each call makes a TabRun, which builds the tab's
 * parts, polls buttons, keys and list events between frames, and returns a result code; its
 * destructor takes the parts down. The sort choice passes from one visit of a tab to the next
 * through the "savescreen" node of the player's system root.
 */
#include "save/save_screens.h"

#include <array>
#include <vector>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "device/input.h"
#include "director/engine/published.h"
#include "director/fader/scene_fader_calls.h"
#include "director/transitions/sf_cross_fade.h"
#include "game/app_class.h"
#include "game/jump_list.h"
#include "game/load_failure.h"
#include "image/bg_helpers.h"
#include "kernel/app_base.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "save/save_data_folder.h"
#include "save/save_list_item.h"
#include "save/save_list_menu.h"
#include "save/save_load_image_path.h"
#include "save/save_screen_panels.h"
#include "scenario/run_frame.h"
#include "scenario/save_file_stream.h"
#include "scenario/sc_player.h"
#include "scenario/scenario_player.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"
#include "ui/common_msg_box.h"
#include "ui/common_window_support.h"
#include "ui/common_yes_no.h"
#include "ui/popup_notice.h"
#include "ui/pt_button.h"
#include "ui/scroll_pick.h"

namespace save {

namespace {

constexpr std::int32_t kCrossFadeEasing = 4;
constexpr std::uint32_t kCloseFadeMs = 400;
constexpr std::uint32_t kSortFadeMs = 80;
// Root-job keys.
constexpr std::int32_t kBackgroundKey = 0;
constexpr std::int32_t kTitleKey = 50;
constexpr std::int32_t kTabKey = 89;
constexpr std::int32_t kListBackgroundKey = 90;
constexpr std::int32_t kPartKey = 100;
constexpr std::int32_t kQuestionKey = 100000;
constexpr std::int32_t kBusyKey = 1001;
constexpr std::int32_t kSavedMs = 2000;
constexpr std::int32_t kFailedMs = 3000;

// A missing rectangle puts its part at (0, 0) without size.
KLibRect LayerRect(KLibBgInfo& info, const char* layer, std::int32_t index) {
    KLibRect rect{0, 0, 0, 0};
    if (index >= info.GetLayerCount(layer) || FAILED(info.GetLayerRect(layer, index, &rect))) return {0, 0, 0, 0};
    return rect;
}

ref_ptr<KLibRootJob> RootJob() { return PublishedService<KLibRootJob>(IID_KLibRootJob); }

void AddToRoot(KLibJob* job, std::int32_t key) {
    if (!job) return;
    if (const ref_ptr<KLibRootJob> root = RootJob()) root->AddChild(job, key);
}

// Accepts null, because some parts are not made for a tab or may fail to be created.
void Leave(KLibJob* job) {
    if (job) job->Detach();
}

KLibJob::NavigationRecord NearestEachWay() {
    KLibJob::NavigationRecord record;
    record.left = record.right = record.up = record.down = KLibJob::kNavigateOwnDirection;
    record.flag = 0;
    return record;
}

IKScPlayer* Player() { return GetScenarioPlayer(); }

// "control/bypass_conf_…" of the configuration, made 0 when absent.
bool QuestionBypassed(const char* key) {
    IKScPlayer* player = Player();
    IKCDBNode* config = player ? player->GetConfigNode() : nullptr;
    if (!config) return false;
    const std::string path = std::string("control/") + key;
    if (!config->GetData(path.c_str())) config->SetLong(path, 0);
    return config->GetLong(path) != 0;
}

// Save paths are full paths outside the virtual file system.
bool FileOpens(const std::string& path) { return static_cast<bool>(OpenSaveFileStream(path.c_str())); }

// The second half of a fade: PrepareSceneFade has to be called before the sprites change, and this
// after they have.
void CrossFade(std::uint32_t ms) {
    const ref_ptr<SfCrossFade> fade = ref_ptr<SfCrossFade>::New(kCrossFadeEasing);
    RunSceneFade(fade.Get(), ms);
}

// An unknown tab gives null; ReadSortType then finds no node and the tab's sort is not kept.
const char* TabNodePath(std::int32_t tab) {
    switch (tab) {
        case AvgSaveDataListMenu::kNormal: return "savescreen/normal";
        case AvgSaveDataListMenu::kQuick: return "savescreen/quick";
        case AvgSaveDataListMenu::kAuto: return "savescreen/auto";
        default: return nullptr;
    }
}

// Tests the release and not the held key, so a key kept down does not act in each frame.
bool InputReleased(std::uint32_t action) {
    const ref_ptr<IKInput> input = PublishedService<IKInput>(IID_IKInput);
    return input && (input->GetAction(action) & kActionReleased) != 0;
}

// Lets StepKeys stand back while a modal job is up, so a key meant for that job does not also
// close the screen.
bool InputHeldByModalJob() {
    const ref_ptr<KLibRootJob> root = RootJob();
    return root && root->GetModalScope() != nullptr;
}

ref_ptr<AvgSaveDataListMenu> MakeSaveDataListMenu(std::int32_t listId, std::int32_t mode, std::int32_t sortCode) {
    const auto list = ref_ptr<AvgSaveDataListMenu>::New(listId, mode, sortCode);
    list->Setup();
    return list;
}

// One tab of the screen: its parts, built when the run starts and dropped
// when it returns.
class TabRun {
public:
    // The path is kept by reference, so the caller's string must outlive the run. It is written
    // only when a load has been accepted.
    TabRun(std::string& path, std::int32_t tab, std::int32_t mode) : m_path(path), m_tab(tab), m_mode(mode) {}
    ~TabRun();
    TabRun(const TabRun&) = delete;
    TabRun& operator=(const TabRun&) = delete;

    std::int32_t Run(std::int32_t& nextTab);

private:
    void Build();
    void BuildSortButtons(KLibBgInfo& info);
    void BuildTabs(KLibBgInfo& info);
    void ReadSortType();
    void StoreSortType();
    bool CurrentDirection() const { return !m_currentSort || m_currentSort->GetDirection(); }

    void StepSelection();
    void StepSortButtons();
    void PickSortButton(AvgSaveSortButton* button, char letter);
    void StepKeys();
    void StepCommand();
    void ExecSave(const AvgUICallbackStatus& record);
    void ExecLoad(const AvgUICallbackStatus& record);
    void RenameItem(const AvgUICallbackStatus& record);
    void DeleteItem(const AvgUICallbackStatus& record);
    bool StepTabs(std::int32_t& nextTab);

    std::string& m_path;
    std::int32_t m_tab;
    std::int32_t m_mode;
    ref_ptr<IKBg> m_layout;
    ref_ptr<AVGPtButton> m_close;
    ref_ptr<AvgSaveDiskUsage> m_diskUsage;
    std::array<ref_ptr<AvgSaveSortButton>, 3> m_sorts;  // favorite, update, name
    ref_ptr<AVGPtButton> m_defaultSort;
    // Points into m_sorts, which owns the button; null stands for the default order.
    AvgSaveSortButton* m_currentSort = nullptr;
    ref_ptr<KLibSpriteBg> m_listBackground;
    std::array<ref_ptr<AVGPtButton>, 3> m_tabs;  // normal, quick, auto
    ref_ptr<AvgSaveDataListMenu> m_list;
    // The first letter is the kind of sort, the second, if there is one, the direction as read
    // from the node ("ur" is update reversed). After a click only the first letter is kept, and
    // the direction is asked of the button.
    std::string m_sortType = "dn";
    // Borrowed from the system root; null when there is no player, root or path for the tab.
    IKCDBNode* m_tabNode = nullptr;
    bool m_running = true;
    // Returned once m_running is false; it stays at closed unless ExecLoad changes it.
    std::int32_t m_result = kScreenClosed;
};

// The three sort tables and m_sorts share one index, which also picks the "%btn_sort" rectangle:
// index 1 is "update", "update_r" and 'u'. A change of order has to be made in all of them and in
// the layout.
constexpr std::array<const char*, 3> kSortParts = {"favorite", "update", "name"};
constexpr std::array<const char*, 3> kSortReversedParts = {"favorite_r", "update_r", "name_r"};
constexpr std::array<char, 3> kSortLetters = {'f', 'u', 'n'};
// Shares its index with kTabParts, m_tabs and the "%list_tab" rectangles. The normal tab must stay
// first, since BuildTabs leaves out every index above 0 in save mode.
constexpr std::array<std::int32_t, 3> kTabIds = {AvgSaveDataListMenu::kNormal, AvgSaveDataListMenu::kQuick,
                                                 AvgSaveDataListMenu::kAuto};
constexpr std::array<const char*, 3> kTabParts = {"normal", "quick", "auto"};

// Takes the parts off the root job before the members give up their references, so a finished tab
// does not stay on screen under the next one.
TabRun::~TabRun() {
    Leave(m_close.Get());
    Leave(m_diskUsage.Get());
    for (const ref_ptr<AvgSaveSortButton>& sort : m_sorts) Leave(sort.Get());
    Leave(m_defaultSort.Get());
    Leave(m_listBackground.Get());
    for (const ref_ptr<AVGPtButton>& tab : m_tabs) Leave(tab.Get());
    Leave(m_list.Get());
}

// Must run before BuildSortButtons, which reads m_sortType. When nothing is stored, the initial
// "dn" stands: default order, normal direction.
void TabRun::ReadSortType() {
    IKScPlayer* player = Player();
    IKCDBNode* system = player ? player->GetSystemRoot() : nullptr;
    const char* nodePath = TabNodePath(m_tab);
    m_tabNode = system && nodePath ? system->GetOrCreateNode(nodePath) : nullptr;
    if (!m_tabNode) return;
    IKCDBData* stored = GetStringDataByPath(m_tabNode, "sorttype");
    if (stored) m_sortType = static_cast<IKCDBDataString*>(stored)->Get();
}

// Joins the letter and the current button's direction again: 'u' with a reversed button is stored
// as "ur", and the default order, which has no current button, as "dn".
void TabRun::StoreSortType() {
    if (!m_tabNode) return;
    const char letter = m_sortType.empty() ? 'd' : m_sortType[0];
    const bool reversed = m_currentSort && !m_currentSort->GetDirection();
    m_tabNode->SetString("sorttype", std::string(1, letter) + (reversed ? "r" : "n"));
}

void TabRun::BuildSortButtons(KLibBgInfo& info) {
    const KLibJob::NavigationRecord navigation = NearestEachWay();
    const char first = m_sortType.empty() ? '\0' : m_sortType[0];
    // A stored value of one letter counts as normal.
    const bool storedNormal = m_sortType.size() < 2 || m_sortType[1] == 'n';
    for (std::size_t i = 0; i < m_sorts.size(); ++i) {
        // Only the button of the stored letter takes the stored direction. With "ur" the update
        // button starts reversed and the other two normal; with "dn" no letter matches and
        // m_currentSort stays null.
        const bool normal = first != kSortLetters[i] || storedNormal;
        m_sorts[i] = ref_ptr<AvgSaveSortButton>::New(kSortParts[i], kSortReversedParts[i], normal);
        const KLibRect place = LayerRect(info, "%btn_sort", static_cast<std::int32_t>(i));
        m_sorts[i]->SetPositionXYZ(place.left, place.top, 0);
        m_sorts[i]->SetNavigation(&navigation);
        AddToRoot(m_sorts[i].Get(), kPartKey);
        if (first == kSortLetters[i]) m_currentSort = m_sorts[i].Get();
    }
    const ref_ptr<IKBg> sortPicture = LoadSaveLoadPicture("btn_sort.png");
    m_defaultSort = ref_ptr<AVGPtButton>::New(sortPicture.Get(), "default", KLibUIButton::kTypeLatch, true);
    // Rectangle 3 follows those of the three buttons in m_sorts.
    const KLibRect place = LayerRect(info, "%btn_sort", 3);
    m_defaultSort->SetPositionXYZ(place.left, place.top, 0);
    m_defaultSort->SetNavigation(&navigation);
    AddToRoot(m_defaultSort.Get(), kPartKey);
    if (m_currentSort) m_currentSort->SetOn(true);
}

void TabRun::BuildTabs(KLibBgInfo& info) {
    if (SUCCEEDED(CreateSpriteBg(m_listBackground)) && m_listBackground) {
        const ref_ptr<IKBg> background = LoadSaveLoadPicture("list_bg.png");
        m_listBackground->SetBg(background.Get());
        // The pattern follows the tab: 1 for quick, 2 for auto, 0 for the rest.
        m_listBackground->SetPattern(m_tab == AvgSaveDataListMenu::kQuick ? 1
                                     : m_tab == AvgSaveDataListMenu::kAuto ? 2
                                                                            : 0);
        const KLibRect place = LayerRect(info, "%list_bg", 0);
        m_listBackground->SetPositionXYZ(place.left, place.top, 0);
        AddToRoot(m_listBackground.Get(), kListBackgroundKey);
    }
    const ref_ptr<IKBg> tabPicture = LoadSaveLoadPicture("list_tab.png");
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        // The shown tab has no button; the save screen has the normal tab only.
        if (m_tab == kTabIds[i] || (i > 0 && m_mode == 0)) continue;
        m_tabs[i] = ref_ptr<AVGPtButton>::New(tabPicture.Get(), kTabParts[i], KLibUIButton::kTypeLatch, true);
        const KLibRect place = LayerRect(info, "%list_tab", static_cast<std::int32_t>(i));
        m_tabs[i]->SetPositionXYZ(place.left, place.top, 0);
        AddToRoot(m_tabs[i].Get(), kTabKey);
    }
}

void TabRun::Build() {
    m_layout = LoadSaveLoadPicture("screen.png");
    KLibBgInfo info(m_layout.Get());
    const KLibJob::NavigationRecord navigation = NearestEachWay();
    const ref_ptr<IKBg> closePicture = LoadSaveLoadPicture("btn_close.png");
    m_close = ref_ptr<AVGPtButton>::New(closePicture.Get(), "", KLibUIButton::kTypeLatch, true);
    KLibRect place = LayerRect(info, "%bt_close", 0);
    m_close->SetPositionXYZ(place.left, place.top, 0);
    m_close->SetNavigation(&navigation);
    AddToRoot(m_close.Get(), kPartKey);

    m_diskUsage = ref_ptr<AvgSaveDiskUsage>::New();
    place = LayerRect(info, "%diskusage", 0);
    m_diskUsage->SetPositionXYZ(place.left, place.top, 0);
    m_diskUsage->SetSize(place.right - place.left, place.bottom - place.top);
    m_diskUsage->Refresh();
    AddToRoot(m_diskUsage.Get(), kPartKey);

    // The order matters: the stored sort sets up the buttons, these set m_currentSort, and its
    // code below is the order the list is made with. A stored "ur" gives 3, no current button
    // gives 0.
    ReadSortType();
    BuildSortButtons(info);
    BuildTabs(info);
    const std::int32_t sortCode = m_currentSort ? m_currentSort->GetSortType() : 0;
    m_list = MakeSaveDataListMenu(m_tab, m_mode, sortCode);
    m_list->UpdateNewMarks();
    AddToRoot(m_list.Get(), kPartKey);
}

// Keeps the list's selection on the item that is on. ApplySaveListSort relies on this selection to
// find the item the cursor must stay with.
void TabRun::StepSelection() {
    std::int32_t index = -1;
    if (m_list->FindOnItem(&index)) m_list->SelectItem(index);
}

void TabRun::PickSortButton(AvgSaveSortButton* button, char letter) {
    m_currentSort = button;
    // Without this the same click would be handled again in the next frame and turn the direction
    // back.
    button->ClearClicked();
    // A second click on the current kind reverses it. A click on another kind puts the rest back
    // to off and normal, so no button but the current one is ever reversed and a newly picked one
    // starts in normal direction.
    if (!m_sortType.empty() && m_sortType[0] == letter) {
        button->SetDirection(!button->GetDirection());
    } else {
        for (const ref_ptr<AvgSaveSortButton>& other : m_sorts) {
            if (other.Get() == button) continue;
            other->SetOn(false);
            other->SetDirection(true);
        }
    }
    button->SetOn(true);
    // Drops the direction letter; from here on the button alone holds the direction.
    m_sortType = std::string(1, letter);
    ApplySaveListSort(m_list.Get(), m_sortType, button->GetDirection());
}

// Handles at most one click a frame. The sort buttons are asked for their clicked flag, because
// the current one stays on and its on state would not show a new click. The default button is
// switched off again at once, so its on state is enough.
void TabRun::StepSortButtons() {
    for (std::size_t i = 0; i < m_sorts.size(); ++i) {
        if (!m_sorts[i]->IsClicked()) continue;
        PickSortButton(m_sorts[i].Get(), kSortLetters[i]);
        return;
    }
    if (!m_defaultSort->IsOn()) return;
    if (m_currentSort) {
        m_currentSort->SetOn(false);
        // Back to normal, so that a later click on this button starts in normal direction.
        m_currentSort->SetDirection(true);
        m_currentSort = nullptr;
    }
    m_defaultSort->SetOn(false);
    m_sortType = "d";
    ApplySaveListSort(m_list.Get(), m_sortType, true);
}

void TabRun::StepKeys() {
    if (InputHeldByModalJob()) return;
    // Only switches the button on; Run sees it at the top of its next pass, so a frame runs with
    // the button on before the screen closes.
    if (InputReleased(kActionRightButton) || InputReleased(kActionEscape)) m_close->SetOn(true);
}

// The record carries the save path in strings[0] and "new" in strings[1] for an empty slot. A
// record with fewer strings is ignored.
void TabRun::ExecSave(const AvgUICallbackStatus& record) {
    if (record.strings.size() < 2) return;
    std::string placed = record.strings[0];
    // Only a new slot passes the address of placed, so only there can the save end up under
    // another path than the one asked for.
    if (SaveToListItem(record.strings[0], record.strings[1] == "new" ? &placed : nullptr)) {
        // The item must learn its real path before RefreshItem, or it would go on standing for the
        // name that was not used.
        if (AvgSaveDataItem2* item = m_list->GetSaveItem(record.index); item && placed != record.strings[0])
            item->UseSavePath(placed);
        m_list->RefreshItem(record.index);
        m_list->SelectItem(record.index);
        if (record.strings[1] == "new") {
            // The slot just filled is no longer empty, so the list gets another one for the next
            // new save.
            m_list->AddNewSlot(true);
            if (m_list->GetItemCount() > AvgSaveListMenu2::kScrollPartsAbove) m_list->SetVisibleAll(true);
        }
        if (m_currentSort) {
            ApplySaveListSort(m_list.Get(), m_sortType, m_currentSort->GetDirection());
        } else {
            // With no sort button current the list is put back into the default order.
            ApplySaveListSort(m_list.Get(), "d", true);
        }
        m_list->UpdateNewMarks();
        m_diskUsage->Refresh();
    }
    m_list->FocusItem(record.index, true);
    AvgUICallbackStatus dropped;
    // Events queued while the question, the busy box and the notice were up are thrown away, so
    // StepCommand does not act on them in the next frame.
    while (m_list->PopEvent(dropped)) {
    }
}

void TabRun::ExecLoad(const AvgUICallbackStatus& record) {
    if (record.strings.empty()) return;
    // A refused question or an unreadable save leaves m_running set, and the player goes on
    // choosing.
    if (!LoadFromListItem(m_path, record.strings[0])) return;
    m_result = kScreenLoadChosen;
    m_running = false;
    // Called while the tab's parts are still in the tree; they leave it when the run is over.
    PrepareSceneFade();
}

void TabRun::RenameItem(const AvgUICallbackStatus& record) {
    if (record.values.empty()) return;
    AvgSaveDataItem2* item = m_list->GetSaveItem(record.values[0]);
    if (!item) return;
    ref_ptr<AvgSaveDataItem2> held;
    // The item is remembered by reference, because the sort below can give it a new index: the
    // cursor follows the renamed save and not the old position.
    held.ResetCom(item);
    item->Rename();
    m_list->RefreshItem(record.index);
    m_list->SelectItem(record.index);
    // The default order is not applied again here; only an order picked with a button is.
    if (m_currentSort) ApplySaveListSort(m_list.Get(), m_sortType, m_currentSort->GetDirection());
    m_list->FocusItem(held->GetIndex(), true);
    // The recent saves are updated before the commit, so that the jump list is committed with the
    // new name.
    UpdateJumpListRecentSaves();
    if (AvgJumpList* jumpList = GetJumpList()) jumpList->Commit();
}

void TabRun::DeleteItem(const AvgUICallbackStatus& record) {
    AvgSaveDataItem2* item = m_list->GetSaveItem(record.index);
    if (!item) return;
    if (item->Delete()) {
        m_list->RemoveItem(record.index);
        // The counterpart of the test in ExecSave, with the same bound: above kScrollPartsAbove
        // items the parts are shown, at that number or below they are hidden.
        if (m_list->GetItemCount() <= AvgSaveListMenu2::kScrollPartsAbove) m_list->SetVisibleAll(false);
        m_list->UpdateNewMarks();
        m_diskUsage->Refresh();
    }
    // Runs after a refused delete as well, so the focus returns to the list either way.
    m_list->FocusItem(record.index, true);
}

// Looks at the name first and takes the event out only when it is one handled here; other events
// stay queued. One command is handled per frame.
void TabRun::StepCommand() {
    const std::string name = m_list->PeekEventName();
    if (name != "exec" && name != "rename" && name != "delete") return;
    AvgUICallbackStatus record;
    m_list->PopEvent(record);
    if (name == "exec") {
        if (m_mode == 0) {
            ExecSave(record);
        } else {
            ExecLoad(record);
        }
    } else if (name == "rename") {
        RenameItem(record);
    } else {
        DeleteItem(record);
    }
}

// The shown tab and those left out in save mode have no button, hence the null test. The sort is
// stored before the run ends, so that coming back to this tab finds it again.
bool TabRun::StepTabs(std::int32_t& nextTab) {
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        if (!m_tabs[i] || !m_tabs[i]->IsOn()) continue;
        nextTab = kTabIds[i];
        StoreSortType();
        return true;
    }
    return false;
}

// Steps in a fixed order until the tab is left. A tab switch or a waiting request returns before
// the next frame, while closing and an accepted load only clear m_running and still let one frame
// run.
std::int32_t TabRun::Run(std::int32_t& nextTab) {
    Build();
    IKScPlayer* player = Player();
    for (;;) {
        StepSelection();
        if (m_close->IsOn()) {
            m_close->SetOn(false);
            m_running = false;
        }
        StepSortButtons();
        StepKeys();
        StepCommand();
        if (StepTabs(nextTab)) return kScreenSwitchTab;
        // This loop holds up whoever called it, so a request waiting at the player has to end it;
        // the caller sees a plain close.
        if (player && player->IsRequestWaiting()) return kScreenClosed;
        klib_scenario::RunFrame();
        if (!m_running) return m_result;
    }
}

// The parts of a tab leave the tree with the run, whichever way it ends.
class TabParts {
public:
    // Neither the list nor its jobs are owned here: both must outlive this object, which is why
    // OpenSaveLoadScreen drops its references only after the block.
    explicit TabParts(std::vector<KLibJob*>& parts) : m_parts(parts) {}
    ~TabParts() {
        for (KLibJob* part : m_parts) Leave(part);
    }

private:
    std::vector<KLibJob*>& m_parts;
};

}  // namespace

// Uses the same numbers as AvgSaveSortButton::GetSortType, so the list made in Build and one
// sorted later agree: 'n' is 4, and reversed 5. Here, though, an unknown letter gives -1 and not
// 0.
std::int32_t SortCodeOf(char letter, bool normal) {
    std::int32_t code = -1;
    switch (letter) {
        case 'd': code = 0; break;
        case 'u': code = 2; break;
        case 'n': code = 4; break;
        case 'f': code = 6; break;
        default: return -1;
    }
    return normal ? code : code + 1;
}

void ApplySaveListSort(AvgSaveDataListMenu* list, const std::string& sortType, bool normal) {
    if (!list) return;
    const std::int32_t selected = list->GetSelectedIndex();
    ref_ptr<AvgSaveDataItem2> remembered;
    // Keeps the item and not its index, since sorting moves it: an item at 2 may be at 7
    // afterwards, and the focus has to go to 7.
    remembered.ResetCom(selected >= 0 ? list->GetSaveItem(selected) : nullptr);
    const std::int32_t code = SortCodeOf(sortType.empty() ? '\0' : sortType[0], normal);
    // Checked before PrepareSceneFade, so an unknown letter does not leave a prepared fade that is
    // never run.
    if (code < 0) return;
    PrepareSceneFade();
    list->Sort(code);
    list->RequestLayout();
    CrossFade(kSortFadeMs);
    if (remembered) list->FocusItem(remembered->GetIndex(), false);
}

bool SaveToListItem(const std::string& savePath, std::string* newSavePath) {
    const bool bypass = QuestionBypassed("bypass_conf_save");
    if (savePath.empty()) return false;
    // Asked once, before the question, and used twice: for its wording and for the choice between
    // a new file and the known path.
    const bool exists = FileOpens(savePath);
    if (!bypass) {
        const char* question = exists ? "上書きセーブしてもよろしいですか？" : "セーブしてもよろしいですか？";
        if (!AskYesNo(question, 0, kQuestionKey, nullptr)) return false;
    }
    // Declared outside the block because the notice needs it after the quit hold and the busy box
    // are gone.
    bool saved = false;
    {
        // A quit answered while the box stands waits for the save.
        KLibQuitHold saving;
        AvgScopedMsgBox busy("セーブ中です……", false, kBusyKey);
        AvgSaveDataFolder folder(GetAppClass(), Player());
        if (newSavePath && !exists) {
            *newSavePath = savePath;
            saved = folder.SaveNewToFile(*newSavePath);
        } else {
            saved = folder.SaveToFile(savePath);
        }
        busy.Close();
    }
    if (saved) {
        ShowPopup("セーブしました。", kSavedMs, kBusyKey);
    } else {
        ShowPopup("セーブに失敗しました。", kFailedMs, kBusyKey);
    }
    return saved;
}

bool LoadFromListItem(std::string& out, const std::string& savePath) {
    const bool bypass = QuestionBypassed("bypass_conf_load");
    // A file that does not open ends the attempt before any question, and without a message.
    if (!FileOpens(savePath)) return false;
    if (!bypass && !AskYesNo("ロードしてもよろしいですか？", 0, kQuestionKey, nullptr)) return false;
    // Leaving the screen for a load ends the game in progress: a save that
    // does not read completely is refused here and the screen stays.
    const ref_ptr<IKStream> stream = OpenSaveFileStream(savePath.c_str());
    IKScPlayer* player = Player();
    // A missing stream or player counts as a failed read and gets the same message.
    const HRESULT read = stream && player ? ReadWholeSave(*player, *stream) : E_FAIL;
    if (FAILED(read)) {
        ShowLoadFailure(read);
        return false;
    }
    // Written only once the save has been read completely, so a refusal leaves the caller's path
    // as it was.
    out = savePath;
    return true;
}

// The run is local: its destructor has detached this tab's parts by the time the caller starts the
// next tab.
std::int32_t RunSaveLoadScreen(std::string& path, std::int32_t tab, std::int32_t mode, std::int32_t& nextTab) {
    TabRun run(path, tab, mode);
    return run.Run(nextTab);
}

bool OpenSaveLoadScreen(std::string& path, std::int32_t mode) {
    AVGSaveLoadImagePath& pictures = GetSaveLoadImagePath();
    // Set before the first picture is loaded, so that the pictures are looked up for this mode;
    // any other value leaves the mode as it is.
    if (mode == 0 || mode == 1) pictures.SetMode(mode);
    ref_ptr<IKBg> layout = LoadSaveLoadPicture("screen.png");
    KLibBgInfo info(layout.Get());
    ref_ptr<KLibSpriteBg> background;
    if (SUCCEEDED(CreateSpriteBg(background)) && background) {
        const ref_ptr<IKBg> picture = LoadSaveLoadPicture("screen.jpg");
        background->SetBg(picture.Get());
        AddToRoot(background.Get(), kBackgroundKey);
    }
    ref_ptr<AvgSaveTitleSprite> title = ref_ptr<AvgSaveTitleSprite>::New();
    const KLibRect place = LayerRect(info, "%title", 0);
    title->SetPositionXYZ(place.left, place.top, 0);
    AddToRoot(title.Get(), kTitleKey);
    // Forgets the sort types of the last opening, so each tab starts in default order and keeps
    // its choice only while the screen is open. It must come before the first tab run, which holds
    // a pointer into this node.
    if (IKScPlayer* player = Player())
        if (IKCDBNode* system = player->GetSystemRoot()) system->RemoveNode("savescreen");

    bool chosen = false;
    // The background may be null here when its sprite could not be created; Leave passes over it.
    std::vector<KLibJob*> decoration = {background.Get(), title.Get()};
    {
        TabParts leaveWithScreen(decoration);
        std::int32_t tab = AvgSaveDataListMenu::kNormal;
        for (;;) {
            // Filled in by the run only when another tab was chosen, and read only for that
            // result.
            std::int32_t next = -1;
            const std::int32_t result = RunSaveLoadScreen(path, tab, mode, next);
            if (result == kScreenClosed) break;
            if (result == kScreenLoadChosen) {
                chosen = true;
                break;
            }
            if (result == kScreenSwitchTab) tab = next;
        }
        // Prepared while the background and title still stand; the end of the block detaches them,
        // and the fade below then leads to what lies behind.
        PrepareSceneFade();
    }
    title.Reset();
    background.Reset();
    layout.Reset();
    CrossFade(kCloseFadeMs);
    return chosen;
}

}  // namespace save

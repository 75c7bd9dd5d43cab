/*
 * Runs a scrolling grid of thumbnails and the queue of records that flows through it. A derived
 * list fills its table and completion in its constructor; Setup then reads the layout picture,
 * creates one item per table record and places them. Items report into the list's own queue
 * through ItemCallback. On each Exec the list looks at the front of that queue, uses up the scroll
 * records and reissues an item's "on" as "push". A record with a name it doesn't know stays at the
 * front.
 */
#include "screens/gallery/mem_thumb_list.h"

#include <cstdlib>

#include "device/input.h"
#include "device/mouse.h"
#include "director/engine/published.h"
#include "image/bg_helpers.h"
#include "kernel/service_ids.h"
#include "scenario/sc_player.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"
#include "scenario/scenario_player.h"
#include "ui/scroll_pick.h"

namespace {

constexpr std::int32_t kThumbListLoadOption = 5;
constexpr std::int32_t kWheelNotch = 120;
constexpr std::int32_t kPageSteps = 10;
// A page action held longer than this scrolls five times as far.
constexpr std::uint32_t kLongHoldMs = 1000;
constexpr std::int32_t kLongHoldFactor = 5;
constexpr std::int32_t kScrollMs = 100;
// The list kit's own gaps, kept when the layout has no "%margin".
constexpr std::int32_t kDefaultGap = 10;

IKScPlayer* Player() { return GetScenarioPlayer(); }

}  // namespace

MemThumbListMenu::MemThumbListMenu() = default;

MemThumbListMenu::~MemThumbListMenu() = default;

AvgUICallback MemThumbListMenu::ItemCallback() {
    // The lambda holds a plain pointer to the list, so items may call it only while the list
    // exists.
    return [this](const AvgUICallbackStatus& record) { PushEvent(record); };
}

void MemThumbListMenu::ProvideItems(AvgListItemContainer* store) {
    // ProvidedStore returns m_store, so it is set before the provider is handed over. The store is
    // borrowed: it is a member of the derived list.
    m_store = store;
    m_provider = MakeCallback(this, &MemThumbListMenu::ProvidedStore);
    SetItemProvider(m_provider.Get());
}

void MemThumbListMenu::Setup() {
    const ref_ptr<IKBg> layout = LoadBg(kGalleryLayoutPicture, kThumbListLoadOption);
    KLibBgInfo info(layout.Get());
    KLibRect margin{0, 0, kDefaultGap, kDefaultGap};
    info.GetLayerRect("%margin", 0, &margin);
    stepDivisor = 10;
    stepTime = kScrollMs;
    scrollToTime = kScrollMs;
    // The gaps are the size of the margin rectangle, not its position; the default of 0, 0, 10, 10
    // gives 10 both ways.
    rowGap = margin.bottom - margin.top;
    columnGap = margin.right - margin.left;
    reversed = false;
    columnCount = 0;
    KLibRect scrollArea;
    if (info.GetLayerCount("%scrollarea") > 0) {
        info.GetLayerRect("%scrollarea", 0, &scrollArea);
    } else if (layout) {
        const KLibSize* extent = layout->GetExtent();
        scrollArea = {0, 0, extent->width, extent->height};
    }
    // Starting from the scroll area gives the list a usable rectangle when the layout has no
    // "%list".
    KLibRect listArea = scrollArea;
    info.GetLayerRect("%list", 0, &listArea);
    clipRect = scrollArea;
    viewRect = listArea;
    SetFollowFocus(true);
    // CreateItems is virtual and is called here, not in the base constructor, where the derived
    // version would not yet be reached. Layout follows because it needs the items as well as the
    // gaps and rectangles set above.
    CreateItems();
    Layout();
}

void MemThumbListMenu::Exec() {
    AvgListControl::Exec();
    // Sampled after the base class has run; TakeListRecords updates it by reference, so Scroll
    // sees the state after any pop.
    bool queued = !PeekEventName().empty();
    TakeListRecords(queued);
    Scroll(queued);
    TurnOnIntoPush();
}

// Takes at most one record per call, and only from the front. A "scr_pick" carries its scroll
// target in values[0] and is dropped when it has none.
void MemThumbListMenu::TakeListRecords(bool& queued) {
    if (!queued) return;
    const std::string name = PeekEventName();
    AvgUICallbackStatus record;
    if (name == "scr_pick") {
        PopEvent(record);
        if (!record.values.empty()) ScrollTo(record.values[0]);
    } else if (name == "select") {
        // Nothing is done with a "select", but it has to be popped or it would block the records
        // behind it.
        PopEvent(record);
    }
    queued = !PeekEventName().empty();
}

// Each direction tries the wheel first, then the page action, then the button record, and takes
// the first that applies. Both directions are tested in turn, so if both ask in the same call the
// later one, backwards, wins.
void MemThumbListMenu::Scroll(bool queued) {
    const ref_ptr<IKMouse> mouse = PublishedService<IKMouse>(IID_IKMouse);
    const ref_ptr<IKInput> input = PublishedService<IKInput>(IID_IKInput);
    const std::int32_t wheel = mouse ? mouse->GetWheel() : 0;
    enum class Direction { kNone, kNext, kPrev } direction = Direction::kNone;
    std::int32_t steps = 0;
    std::uint32_t held = 0;
    AvgUICallbackStatus record;
    if (wheel < 0) {
        direction = Direction::kNext;
        // Whole notches only: -240 gives 2 steps, while -60 divides to 0 and moves nothing.
        steps = std::abs(wheel / kWheelNotch);
    } else if (input && (input->GetAction(kActionPageDown) & kActionTriggered)) {
        direction = Direction::kNext;
        steps = kPageSteps;
        held = input->GetHoldTime(kActionPageDown);
    } else if (queued && PeekEventName() == "btn_down") {
        PopEvent(record);
        direction = Direction::kNext;
        steps = 1;
    }
    // The button test in this chain looks at the queue again instead of using queued, because the
    // first chain may have popped a record.
    if (wheel > 0) {
        direction = Direction::kPrev;
        steps = std::abs(wheel / kWheelNotch);
    } else if (input && (input->GetAction(kActionPageUp) & kActionTriggered)) {
        direction = Direction::kPrev;
        steps = kPageSteps;
        held = input->GetHoldTime(kActionPageUp);
    } else if (!PeekEventName().empty() && PeekEventName() == "btn_up") {
        PopEvent(record);
        direction = Direction::kPrev;
        steps = 1;
    }
    // Only the page actions set held. A page press held for 1500 ms moves 10 * 5 = 50 steps; at
    // exactly 1000 ms it is still 10.
    if (held > kLongHoldMs) steps *= kLongHoldFactor;
    if (direction == Direction::kNext) ScrollDown(steps);
    if (direction == Direction::kPrev) ScrollUp(steps);
}

void MemThumbListMenu::TurnOnIntoPush() {
    if (PeekEventName() != "on") return;
    AvgUICallbackStatus record;
    PopEvent(record);
    // Items are switched off before the push goes out, so none stays on after its press has been
    // passed along.
    if (m_store) {
        m_store->ForEach([](std::int32_t, AvgListParts* item) {
            if (item) item->SetOn(false);
        });
    }
    // Only the name changes; values, strings and index reach the reader as the item sent them. The
    // new name also keeps the next Exec from taking the record again.
    record.name = "push";
    PushEvent(record);
}

MemThumbCgListMenu::MemThumbCgListMenu(std::int32_t code) {
    // The code has to be set before the table is built, as BuildCgTable filters the entries by it.
    m_code = code;
    BuildCgTable();
}

MemThumbCgListMenu::~MemThumbCgListMenu() = default;

void MemThumbCgListMenu::BuildCgTable() {
    IKScPlayer* player = Player();
    IKCDBNode* scenario = player ? player->GetScenarioNode() : nullptr;
    IKCDBNode* global = player ? player->GetGlobalNode() : nullptr;
    // Without a scenario player this list is empty, which leaves the table empty and the
    // completion at 0.
    const std::vector<std::int32_t> numbers = CollectGalleryEntries(scenario, "cg", m_code);
    std::int32_t seen = 0;
    m_table = BuildCgRecords(numbers, global, seen);
    // Every collected number counts, even one a full group left out: it
    // stays unseen in the gallery, so the character is never complete.
    m_completion = CompletionPercent(seen, static_cast<std::int32_t>(numbers.size()));
}

void MemThumbCgListMenu::CreateItems() {
    const AvgUICallback callback = ItemCallback();
    // Items are added in table order, so item i shows m_table[i]; Refresh relies on this.
    for (const CgData& cg : m_table) {
        const ref_ptr<MemCgThumbItem> item = ref_ptr<MemCgThumbItem>::New(cg, callback);
        m_items.AddItem(item.Get());
    }
    ProvideItems(&m_items);
}

// Updates existing items in place and neither adds nor removes any. The loop stops at the shorter
// of the two, so a record without an item is passed over.
void MemThumbCgListMenu::Refresh() {
    BuildCgTable();
    const std::int32_t count = m_items.GetCount();
    for (std::int32_t i = 0; i < count && i < static_cast<std::int32_t>(m_table.size()); ++i)
        if (MemCgThumbItem* item = m_items.GetTypedItem(i)) item->SetCgData(m_table[static_cast<std::size_t>(i)]);
}

MemCgThumbItem* MemThumbCgListMenu::GetCgItem(std::int32_t index) { return m_items.GetTypedItem(index); }

MemThumbEvListMenu::MemThumbEvListMenu(std::int32_t code) {
    m_code = code;
    BuildEvTable();
}

MemThumbEvListMenu::~MemThumbEvListMenu() = default;

void MemThumbEvListMenu::BuildEvTable() {
    IKScPlayer* player = Player();
    IKCDBNode* scenario = player ? player->GetScenarioNode() : nullptr;
    IKCDBNode* global = player ? player->GetGlobalNode() : nullptr;
    const std::vector<std::int32_t> numbers = CollectGalleryEntries(scenario, "event", m_code);
    std::int32_t seen = 0;
    m_table = BuildEvRecords(numbers, scenario, global, seen);
    m_completion = CompletionPercent(seen, static_cast<std::int32_t>(numbers.size()));
}

void MemThumbEvListMenu::CreateItems() {
    const AvgUICallback callback = ItemCallback();
    for (const EvData& scene : m_table) {
        // The item keeps the address of this table element. m_table must not grow or be rebuilt
        // while the items exist, or their pointers would dangle.
        const ref_ptr<MemEvThumbItem> item = ref_ptr<MemEvThumbItem>::New(&scene, callback);
        m_items.AddItem(item.Get());
    }
    ProvideItems(&m_items);
}

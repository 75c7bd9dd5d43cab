/*
 * Runs a menu that blocks its caller while frames go on. Run shows the items, performs the chosen
 * one's action and repeats until a closing item is chosen or the player cancels. ShowOnce builds a
 * new menu from m_items on each pass, so items that an action adds or disables take effect the
 * next time round.
 */
#include "game/select_menu.h"

#include "device/input.h"
#include "kernel/app_manager.h"
#include "kernel/if_singleton.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "ui/common_menu.h"

namespace {

constexpr std::uint32_t kCancelAction = 0x10000020;

void RunSelectMenuFrame() {
    if (IKApp* app = GetApp()) app->DoFrame();
}

bool NewlyPressed(IKInput& keyboard, std::uint32_t action) {
    return (keyboard.GetAction(action) & kActionPressed) != 0;
}

// The cancel action or cursor right went down in the last poll.
bool CancelPressed() {
    IKInput* keyboard = KLibIfSingleton<IKInput>::Get(IID_IKInput);
    if (!keyboard) return false;
    const bool cancel = NewlyPressed(*keyboard, kCancelAction);
    const bool right = NewlyPressed(*keyboard, kActionRight);
    return cancel || right;
}

}  // namespace

AvgSelectMenu::AvgSelectMenu(bool addExitItem) : m_addExitItem(addExitItem) {}

std::int32_t AvgSelectMenu::AddItem(const std::string& text, std::function<void()> action, bool closes,
                                    bool enabled) {
    Item item;
    item.id = m_nextId++;
    item.text = text;
    // Calling an empty std::function throws, so a missing action becomes one that does nothing and
    // Run can call it unchecked.
    item.action = action ? std::move(action) : [] {};
    item.closes = closes;
    m_items.push_back(std::move(item));
    // The item must already be in the list, because SetItemEnabled looks it up there by its id.
    if (!enabled) SetItemEnabled(m_items.back().id, false);
    if (closes) m_hasClosingItem = true;
    return m_items.back().id;
}

// Changes the stored item only; a menu already on screen keeps its state until the next pass. An
// unknown id changes nothing.
void AvgSelectMenu::SetItemEnabled(std::int32_t id, bool enabled) {
    for (Item& item : m_items)
        if (item.id == id) item.enabled = enabled;
}

// Returns the chosen item's index in m_items, not the id given out by AddItem, or -1 when
// cancelled.
std::int32_t AvgSelectMenu::ShowOnce(bool cancelAllowed, std::int32_t rootJobKey) {
    ref_ptr<AvgCommonMenu> menu = ref_ptr<AvgCommonMenu>::New();
    for (std::size_t index = 0; index < m_items.size(); ++index) {
        const auto id = static_cast<std::int32_t>(index);
        menu->AddItem(id, m_items[index].text.c_str());
        menu->SetItemEnable(id, m_items[index].enabled);
    }
    menu->SetPositionXYZ(m_x, m_y, 0);
    if (KLibRootJob* root = KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob)) root->AddChild(menu.Get(), rootJobKey);
    // The root job holds the menu: it must leave however this pass ends
    // (the quit request's exception too).
    struct Leave {
        AvgCommonMenu& menu;
        ~Leave() { menu.Detach(); }
    } leave{*menu};

    menu->SetState("open");
    while (menu->IsBusy()) RunSelectMenuFrame();
    std::int32_t chosen = -1;
    for (;;) {
        chosen = menu->GetResult();
        if (chosen != -1) break;
        RunSelectMenuFrame();
        // Here chosen still holds the -1 read before the frame, so a cancel press wins over a
        // choice made in that same frame.
        if (cancelAllowed && CancelPressed()) break;
    }
    // Cancelled or not, the menu finishes closing before the guard detaches it.
    menu->SetState("close");
    while (menu->IsBusy()) RunSelectMenuFrame();
    return chosen;
}

void AvgSelectMenu::Run(std::string& result, bool cancelAllowed, std::int32_t rootJobKey) {
    // Makes sure there is an item to leave by, if one was asked for. AddItem notes it as closing,
    // so a second Run does not add another.
    if (m_addExitItem && !m_hasClosingItem) AddItem(kExitItemText, [] {}, true, true);
    for (;;) {
        const std::int32_t chosen = ShowOnce(cancelAllowed, rootJobKey);
        if (chosen < 0) {
            result.clear();
            return;
        }
        if (static_cast<std::size_t>(chosen) >= m_items.size()) continue;
        // A copy: the action may add items.
        const Item item = m_items[static_cast<std::size_t>(chosen)];
        // The menu has already left the screen when the action runs, and the action runs before
        // the menu ends, for closing items too.
        item.action();
        if (item.closes) {
            result = item.text;
            return;
        }
    }
}

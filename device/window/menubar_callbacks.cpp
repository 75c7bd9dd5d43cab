// Command callbacks of the menu bar and their handles, which are also the
// commands' identifiers (the low 16 bits of WM_COMMAND's first parameter).
//
// Handles stay below 0x10000 and callbacks of removed items are freed: each
// rebuild of the bar lets go of the callbacks whose handle no item holds any
// more; a new handle is one more than the largest still registered and,
// where that would pass 0xFFFF, the lowest free one from 1.
#include <set>
#include <vector>

#include "data/cdb_node.h"
#include "device/menubar.h"
#include "device/window/menubar_tree.h"

using namespace menubar_tree;

namespace {

constexpr std::int32_t kLargestHandle = 0xFFFF;

// The handles that items of the description hold, every level included.
std::set<std::int32_t> HeldHandles(IKCDBNode* root) {
    std::set<std::int32_t> held;
    std::vector<IKCDBNode*> levels{root};
    while (!levels.empty()) {
        IKCDBNode* level = levels.back();
        levels.pop_back();
        if (!level) continue;
        level->ForEachNode([&](IKCDBNode* item) {
            if (NumberOf(item) < 0) return;
            if (const std::int32_t handle = ReadLong(item, kCallbackHandle)) held.insert(handle);
            levels.push_back(SubmenuOf(item));
        });
    }
    return held;
}

// The item holding the handle, depth first from the level (items in order,
// each menu item's level before the next item).
IKCDBNode* ItemHolding(IKCDBNode* level, std::int32_t handle) {
    IKCDBNode* found = nullptr;
    ForEachItem(level, [&](IKCDBNode* item, std::int32_t) {
        if (ReadLong(item, kCallbackHandle) == handle)
            found = item;
        else if (IKCDBNode* submenu = SubmenuOf(item))
            found = ItemHolding(submenu, handle);
        return found == nullptr;
    });
    return found;
}

}  // namespace

std::int32_t KLibMenubar::RegisterCallback(KLibMenuCallback* callback, std::int32_t) {
    if (!callback) return 0;
    std::int32_t handle = m_callbacks.empty() ? 1 : m_callbacks.rbegin()->first + 1;
    if (handle > kLargestHandle) {
        handle = 0;
        std::int32_t candidate = 1;
        for (const auto& [used, unused] : m_callbacks) {
            if (used != candidate) break;
            ++candidate;
        }
        if (candidate <= kLargestHandle) handle = candidate;
    }
    if (handle == 0) return 0;  // every handle is taken
    m_callbacks[handle].ResetCom(callback);
    return handle;
}

void KLibMenubar::Dispatch(std::int32_t handle) {
    const auto found = m_callbacks.find(handle);
    if (found == m_callbacks.end() || !found->second.IsValid()) return;
    // Held for the call: the callback may rebuild the bar.
    const ref_ptr<KLibMenuCallback> callback = found->second;
    ref_ptr<IKCDBNode> item;
    item.ResetCom(ItemHolding(Level(nullptr), handle));
    const std::int32_t parameter = item.IsValid() ? ReadLong(item.Get(), kCallbackParam) : 0;
    callback->Invoke(static_cast<unsigned long>(static_cast<std::uint32_t>(parameter)), item.Get());
}

void KLibMenubar::ReleaseStaleCallbacks() {
    IKCDBNode* root = Level(nullptr);
    const std::set<std::int32_t> held = HeldHandles(root);
    std::erase_if(m_callbacks, [&held](const auto& entry) { return !held.contains(entry.first); });
}

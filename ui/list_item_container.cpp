/*
 * Keeps list items in numbered slots, each holding a reference or nothing. Enumeration goes
 * through ForEach to GetItemAt, whose range check turns a bad index into null. An item's own index
 * is written only by Renumber, so filling a slot leaves it unchanged.
 */
#include "ui/list_item_container.h"

#include <algorithm>

#include "ui/list_parts.h"

AvgListItemContainer::AvgListItemContainer() = default;

AvgListItemContainer::~AvgListItemContainer() = default;

std::int32_t AvgListItemContainer::GetCount() { return static_cast<std::int32_t>(m_items.size()); }

std::int32_t AvgListItemContainer::Resize(std::int32_t count) {
    // A negative count is taken as 0 and empties the store; shrinking releases the items in the
    // slots cut off.
    m_items.resize(static_cast<std::size_t>(std::max(count, 0)));
    return GetCount();
}

std::int32_t AvgListItemContainer::Reserve(std::int32_t count) {
    m_items.reserve(static_cast<std::size_t>(std::max(count, 0)));
    return GetCount();
}

AvgListParts* AvgListItemContainer::GetItem(std::int32_t index) { return GetItemAt(index); }

void AvgListItemContainer::EnumItems(IKCallbackProc_v2<int, AvgListParts*>* callback) {
    if (!callback) return;
    ForEach([callback](std::int32_t index, AvgListParts* item) { callback->Invoke(index, item); });
}

bool AvgListItemContainer::RemoveAt(std::int32_t index) {
    if (index < 0 || index >= GetCount()) return false;
    m_items.erase(m_items.begin() + index);
    // After slot 2 is erased, the item from slot 3 sits in slot 2 but still carries index 3 until
    // this call.
    Renumber();
    return true;
}

void AvgListItemContainer::ForEach(const std::function<void(std::int32_t, AvgListParts*)>& function) {
    // By index, re-reading the count: the function may change the store.
    for (std::int32_t i = 0; i < GetCount(); ++i) function(i, GetItemAt(i));
}

AvgListParts* AvgListItemContainer::GetItemAt(std::int32_t index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_items[static_cast<std::size_t>(index)].Get();
}

void AvgListItemContainer::SetItem(std::int32_t index, AvgListParts* item) {
    if (index < 0) return;
    // Setting index 5 in a store of 3 slots makes 6, with slots 3 and 4 left empty.
    if (index >= GetCount()) m_items.resize(static_cast<std::size_t>(index) + 1);
    m_items[static_cast<std::size_t>(index)].ResetCom(item);
}

void AvgListItemContainer::AddItem(AvgListParts* item) {
    ref_ptr<AvgListParts> slot;
    slot.ResetCom(item);
    m_items.push_back(std::move(slot));
}

void AvgListItemContainer::Renumber() {
    for (std::int32_t i = 0; i < GetCount(); ++i) {
        if (AvgListParts* item = GetItemAt(i)) item->SetIndex(i);
    }
}

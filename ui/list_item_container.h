// The item store behind a scrolling list: numbered slots holding list items,
// empty slots allowed. The list owns no item; it asks its provider for the
// store whenever it needs it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/callback.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

class AvgListParts;

class AvgListItemContainer : public KLibObject {
public:
    AvgListItemContainer();
    ~AvgListItemContainer() override;

    // Slots, empty ones included.
    virtual std::int32_t GetCount();
    // New slots are empty; returns the count.
    virtual std::int32_t Resize(std::int32_t count);
    // Room for `count` slots; returns the count.
    virtual std::int32_t Reserve(std::int32_t count);
    virtual AvgListParts* GetItem(std::int32_t index);
    // (index, item) for every slot in order; an empty slot gives null.
    virtual void EnumItems(IKCallbackProc_v2<int, AvgListParts*>* callback);
    // Erases the slot (the later ones move up) and renumbers; false for an
    // index outside the slots.
    virtual bool RemoveAt(std::int32_t index);
    virtual void ForEach(const std::function<void(std::int32_t, AvgListParts*)>& function);
    // Null for an index outside the slots or an empty slot.
    virtual AvgListParts* GetItemAt(std::int32_t index);
    // Nothing for a negative index; grows the slots to reach it.
    virtual void SetItem(std::int32_t index, AvgListParts* item);
    virtual void AddItem(AvgListParts* item);
    // Every present item's index becomes its slot number.
    virtual void Renumber();

private:
    std::vector<ref_ptr<AvgListParts>> m_items;
};

// The store of the gallery and history lists, typed by their item class.
template <class Item>
class AvgDefaultListItemContainer : public AvgListItemContainer {
public:
    Item* GetTypedItem(std::int32_t index) { return static_cast<Item*>(GetItemAt(index)); }
};

// A provider of a list's store; null means no items.
using AvgListItemProvider = IKCallbackProc_r0<AvgListItemContainer*>;

// The store of one save list: the items in display order, empty slots
// allowed, and the eight orders the sort buttons choose. In every order the
// new-save slot comes first. The store rewrites the items' list indices after
// every sort and removal; their data indices never change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/ref_ptr.h"
#include "ui/list_item_container.h"

class AvgSaveDataItem2;

// What the orders read of one item.
struct SaveSortKey {
    bool isNewSlot = false;
    bool valid = false;
    std::string path;
    std::uint64_t fileTime = 0;
    std::string name;
    std::int32_t star = 0;
};

// The sort codes: 0/1 default (path), 2/3 update (file time), 4/5 name,
// 6/7 favorite (stars); the odd code reversed.
inline constexpr std::int32_t kSaveSortCodeCount = 8;

// Whether a goes before b under the code (a strict weak ordering for 0-7).
bool SaveSortsBefore(std::int32_t code, const SaveSortKey& a, const SaveSortKey& b);
// Byte by byte, A to Z folded to lower case: <0, 0, >0.
int ComparePathsFolded(const std::string& a, const std::string& b);
// Shift-JIS text: single-byte A to Z folded, double-byte characters compared
// as they are: <0, 0, >0.
int CompareSaveNames(const std::string& a, const std::string& b);

class AvgSaveListDataItemContainer : public AvgListItemContainer {
public:
    static constexpr std::int32_t kMaxEntries = 268435455;

    AvgSaveListDataItemContainer();
    ~AvgSaveListDataItemContainer() override;

    std::int32_t GetCount() override;
    std::int32_t Resize(std::int32_t count) override;
    // Beyond kMaxEntries: std::length_error("vector<T> too long").
    std::int32_t Reserve(std::int32_t count) override;
    AvgListParts* GetItem(std::int32_t index) override;
    void EnumItems(IKCallbackProc_v2<int, AvgListParts*>* callback) override;
    bool RemoveAt(std::int32_t index) override;
    void ForEach(const std::function<void(std::int32_t, AvgListParts*)>& function) override;
    AvgListParts* GetItemAt(std::int32_t index) override;
    // Only save items are taken; anything else leaves the slot empty.
    void SetItem(std::int32_t index, AvgListParts* item) override;
    void AddItem(AvgListParts* item) override;
    void Renumber() override;

    // Borrowed; null outside the slots or for an empty slot.
    AvgSaveDataItem2* GetSaveItem(std::int32_t index);
    void SetItem(std::int32_t index, AvgSaveDataItem2* item);
    // Codes 0 to 7 sort and renumber; any other code changes nothing.
    // Empty slots go after every item.
    void Sort(std::int32_t code);

private:
    std::vector<ref_ptr<AvgSaveDataItem2>> m_entries;
};

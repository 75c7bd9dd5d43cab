// The gallery's scrolling thumbnail grids, one per character and kind: a CG
// list (one item per CG, its variations grouped by n / 200) and a scene list
// (one item per replayable scene). A list collects its entries from the
// definition tables when it is made, computes its completion percentage from
// the global seen flags, scrolls on the wheel and the page actions, and turns
// its items' "on" records into "push" records for the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/callback.h"
#include "kernel/ref_ptr.h"
#include "screens/gallery/gallery_data.h"
#include "screens/gallery/mem_thumb_item.h"
#include "ui/list_control.h"
#include "ui/list_item_container.h"

inline constexpr const char kGalleryLayoutPicture[] = "pic/parts/memory/memory.png";
// The page actions of the key configuration (Page Up / wheel up, Page Down
// / wheel down), with key repeat.
inline constexpr std::uint32_t kActionPageUp = 0x10000015;
inline constexpr std::uint32_t kActionPageDown = 0x10000016;

class MemThumbListMenu : public AvgListControl {
public:
    MemThumbListMenu();
    ~MemThumbListMenu() override;

    void Exec() override;
    // Lays the list out from the layout picture, creates the items and
    // places them.
    void Setup();
    virtual void CreateItems() {}

    std::int32_t GetCompletion() const { return m_completion; }
    std::int32_t GetCode() const { return m_code; }

protected:
    // The callback every item reports through: this list's PushEvent.
    AvgUICallback ItemCallback();
    // Hands the store to the list kit, which takes every item in.
    void ProvideItems(AvgListItemContainer* store);

    std::int32_t m_completion = 0;
    std::int32_t m_code = 0;

private:
    AvgListItemContainer* ProvidedStore() { return m_store; }
    void TakeListRecords(bool& queued);
    void Scroll(bool queued);
    void TurnOnIntoPush();

    AvgListItemContainer* m_store = nullptr;
    ref_ptr<AvgListItemProvider> m_provider;
};

class MemThumbCgListMenu : public MemThumbListMenu {
public:
    explicit MemThumbCgListMenu(std::int32_t code);
    ~MemThumbCgListMenu() override;

    void CreateItems() override;
    // The table and the completion again; every item gets its new record.
    void Refresh();

    const std::vector<CgData>& GetTable() const { return m_table; }
    MemCgThumbItem* GetCgItem(std::int32_t index);

private:
    void BuildCgTable();

    AvgDefaultListItemContainer<MemCgThumbItem> m_items;
    std::vector<CgData> m_table;
};

class MemThumbEvListMenu : public MemThumbListMenu {
public:
    explicit MemThumbEvListMenu(std::int32_t code);
    ~MemThumbEvListMenu() override;

    void CreateItems() override;

    const std::vector<EvData>& GetTable() const { return m_table; }

private:
    void BuildEvTable();

    AvgDefaultListItemContainer<MemThumbItem> m_items;
    std::vector<EvData> m_table;
};

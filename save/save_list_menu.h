// The scrolling list of the save and load screens: one tab's saves (normal,
// quick or automatic), the new-save slot on the save screen, an information
// panel for the selected save (preview, name, date, page text, rename,
// delete and open buttons) and the "new" marks of the newest saves of all
// tabs. The wheel, Page Up/Down, Home, End, Delete, the arrows and the thumb
// move through it; "exec", "rename" and "delete" stay queued for the screen.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/ref_ptr.h"
#include "save/save_list_container.h"
#include "save/save_screen_panels.h"
#include "ui/list_control.h"
#include "ui/scroll_pick.h"

class AVGPtButton;
class AvgSaveDataItem2;
class KLibSpriteBg;
class KLibTextSprite;

class AvgSaveListMenu2 : public AvgListControl {
public:
    static constexpr std::int32_t kScrollPartsAbove = 10;
    static constexpr std::int32_t kPageItems = 10;

    explicit AvgSaveListMenu2(std::int32_t mode);
    ~AvgSaveListMenu2() override;

    void Exec() override;
    void SetVisibleAll(bool visible) override;
    void Layout() override;

    // Builds the list, its scroll parts and its panel from the screen's
    // layout picture; called once, right after construction.
    void Setup();
    // The clamped index becomes the selected item and fills the panel.
    void SelectItem(std::int32_t index);
    // The first item, other than the selected one, whose button is on.
    bool FindOnItem(std::int32_t* index);

    virtual std::int32_t GetPointedItem() = 0;
    virtual std::int32_t OnSelect(std::int32_t index) = 0;
    virtual AvgSaveDataItem2* GetSaveItem(std::int32_t index) = 0;
    virtual void Fill() {}

    std::int32_t GetMode() const { return m_mode; }
    std::int32_t GetSelectedIndex() const { return m_selected; }
    AvgSavePreviewThumb* GetPreview() const { return m_preview.Get(); }
    KLibTextSprite* GetPanelText(std::int32_t line) const;
    AVGPtButton* GetRenameButton() const { return m_renameButton.Get(); }
    AVGPtButton* GetDeleteButton() const { return m_deleteButton.Get(); }
    AVGPtButton* GetOpenButton() const { return m_openButton.Get(); }
    KLibSpriteBg* GetScrollBase() const { return m_scrollBase.Get(); }

private:
    void TakeListRecord();
    void StepScrolling();
    void StepKeys();
    void StepPanelButtons();
    void MoveCursor(std::int32_t index);
    void ShowPanelButton(AVGPtButton* button, const char* picture);
    void FillPageText(AvgSaveDataItem2& item);

    ref_ptr<KLibSpriteBg> m_scrollBase;
    std::int32_t m_mode;
    std::int32_t m_selected = -1;
    ref_ptr<AvgSavePreviewThumb> m_preview;
    ref_ptr<KLibTextSprite> m_titleText;
    ref_ptr<KLibTextSprite> m_dateText;
    ref_ptr<KLibTextSprite> m_pageText;
    ref_ptr<AVGPtButton> m_renameButton;
    ref_ptr<AVGPtButton> m_deleteButton;
    ref_ptr<AVGPtButton> m_openButton;
};

class AvgSaveDataListMenu : public AvgSaveListMenu2 {
public:
    // The list ids of the tabs.
    static constexpr std::int32_t kNormal = 0;
    static constexpr std::int32_t kQuick = -10;
    static constexpr std::int32_t kAuto = -11;
    static constexpr std::int32_t kQuickSlots = 10;
    static constexpr std::int32_t kNewestAlways = 3;
    static constexpr std::int32_t kNewestMost = 6;
    static constexpr std::int32_t kRecentHours = 48;

    AvgSaveDataListMenu(std::int32_t listId, std::int32_t mode, std::int32_t sortCode);
    ~AvgSaveDataListMenu() override;

    std::int32_t GetPointedItem() override;
    std::int32_t OnSelect(std::int32_t index) override;
    AvgSaveDataItem2* GetSaveItem(std::int32_t index) override;
    void Fill() override;

    // The new-save slot appended when the save screen's normal tab holds
    // fewer items than "savedata/maxsavefile": its index, else -1. With
    // provide the list takes its store again.
    std::int32_t AddNewSlot(bool provide);
    void UpdateNewMarks();
    void Sort(std::int32_t sortCode);
    // The item reads its save again at once.
    void RefreshItem(std::int32_t index);
    AvgListItemContainer* GetContainer();

    std::int32_t GetListId() const { return m_listId; }
    AvgSaveListDataItemContainer* GetSaveContainer() const { return m_container.get(); }
    const std::map<std::uint64_t, std::string>& GetNewestSaves() const { return m_newest; }

    // The newest saves by file time: the three newest always, then more up
    // to six while not older than the threshold. Keys are file times.
    static std::map<std::uint64_t, std::string> PickNewest(const std::map<std::uint64_t, std::string>& byTime,
                                                           std::uint64_t threshold);

private:
    AvgUICallback ItemCallback();
    void Provide();
    void AddSaveItems(const std::vector<std::string>& paths);

    std::int32_t m_listId;
    std::unique_ptr<AvgSaveListDataItemContainer> m_container;
    std::int32_t m_sortCode;
    std::map<std::uint64_t, std::string> m_newest;
    ref_ptr<AvgListItemProvider> m_provider;
};

// One page of the configuration sheet with its setting-bound controls by id,
// the process-wide registry of the pages of the open sheet, and the dialog
// procedure the five pages share.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "config/cc_base.h"
#include "platform/system/wintypes.h"

class AVGConfigPropPage : public KLibObject {
public:
    // Enters the page in the registry (replacing one of the same index).
    explicit AVGConfigPropPage(std::int32_t index);
    // Leaves the registry; the controls go with the page.
    ~AVGConfigPropPage() override;
    AVGConfigPropPage(const AVGConfigPropPage&) = delete;
    AVGConfigPropPage& operator=(const AVGConfigPropPage&) = delete;

    // Takes the control and binds its key, unless the page holds one of that
    // id already (then the control is dropped and the page stays as it was).
    // Null is ignored.
    void Add(AVGCCBase* control);

    std::int32_t GetIndex() const { return m_index; }
    void* GetWindow() const { return m_window; }
    void SetWindow(void* window) { m_window = window; }
    // The control of the id; null when the page has none.
    AVGCCBase* Find(std::int32_t id) const;
    const std::map<std::int32_t, std::unique_ptr<AVGCCBase>>& Controls() const { return m_controls; }

    // The registered page of the index, or of the window; null when none.
    static AVGConfigPropPage* GetPage(std::int32_t index);
    static AVGConfigPropPage* FindByWindow(void* window);
    static std::size_t RegisteredCount();

private:
    void* m_window = nullptr;
    std::int32_t m_index;
    std::map<std::int32_t, std::unique_ptr<AVGCCBase>> m_controls;
};

// The sheet result code: 0 from each page's initialisation, 2 once the sheet
// was asked to cancel.
std::int32_t& ConfigSheetResult();
inline constexpr std::int32_t kConfigSheetCancelled = 2;

// The open sheet, the parent of every page: the pages mark it changed. Null
// while none is open.
void*& ConfigSheetWindow();

// The procedure of every configuration page.
std::intptr_t ConfigPageDlgProc(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam);

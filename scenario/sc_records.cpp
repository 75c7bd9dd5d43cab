/*
 * Reads script cells by field instead of column number and carries page state from one page to the
 * next. Reset has to succeed first; PrepareNextPage then files the page as the previous one and
 * strips it for the next row. The factories at the end turn a failure into an empty reference,
 * which Reset reports as E_FAIL.
 */
#include "scenario/sc_records.h"

#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"

namespace klib_scenario {

std::int32_t ScriptFile::RowCount() const { return table ? table->GetRowCount() : 0; }

std::string ScriptFile::CellText(ScriptColumn column, std::int32_t row) const {
    const std::int32_t index = columns[column];
    // A field the header lacks reads as empty text, so kNoColumn (-1) never reaches the table as
    // an index.
    if (!table || index == kNoColumn) return std::string();
    return table->GetText(index, row);
}

std::int32_t ScriptFile::CellInt(ScriptColumn column, std::int32_t row) const {
    const std::int32_t index = columns[column];
    if (!table || index == kNoColumn) return 0;
    return table->GetInt(index, row);
}

std::int32_t ScriptFile::CellType(ScriptColumn column, std::int32_t row) const {
    const std::int32_t index = columns[column];
    if (!table || index == kNoColumn) return 0;
    return table->GetCellType(index, row);
}

HRESULT PageState::Reset() {
    page = NewSettingsNode();
    previousPage = NewSettingsNode();
    pageDefaults = NewSettingsNode();
    // On failure the old nodes are already gone and no initial values have been written.
    if (!page || !previousPage || !pageDefaults) return E_FAIL;

    page->SetLong("plane/bg/no", 0);
    page->SetLongAt("plane/bg/plane_info/pos", 0, 0);
    page->SetLongAt("plane/bg/plane_info/pos", 0, 1);
    page->SetLongAt("plane/bg/plane_info/zoom", 4096, 0);
    page->SetLongAt("plane/bg/plane_info/zoom", 4096, 1);
    page->SetLong("plane/bg/plane_info/alpha", 0);
    page->SetLong("music/no", 0);
    page->SetLong("music/volume", 0);
    pageDefaults->SetLong("music_fade/fadeout_time", 2000);
    pageDefaults->SetLong("music_fade/fadein_time", 0);
    return S_OK;
}

void PageState::PrepareNextPage() {
    if (!page) return;
    if (!previousPage) previousPage = NewSettingsNode();
    // Must precede the removals below, so that the previous page keeps its text and planes.
    if (previousPage) previousPage->Copy(page.Get());

    for (const char* path : {"info", "sequence", "effect/line", "text", "page_setting", "plane/cg"})
        page->RemoveNode(path);
    // A missing stand node is created empty, so a page without standing pictures overwrites
    // last_stand instead of leaving older ones there.
    IKCDBNode* lastStand = page->GetOrCreateNode("plane/last_stand");
    IKCDBNode* stand = page->GetOrCreateNode("plane/stand");
    if (lastStand && stand) lastStand->Copy(stand);
    page->RemoveNode("plane/stand");
    page->RemoveNode("plane/overlap");

    // page_setting was removed above, so a fade-out time changed on one page falls back to 2000 on
    // the next.
    if (pageDefaults) {
        if (IKCDBNode* settings = page->GetOrCreateNode("page_setting")) settings->Copy(pageDefaults.Get());
    }
}

Snapshot::Snapshot() : thumbnail(NewPicture()) {}

ref_ptr<IKCDBNode> NewSettingsNode() {
    ref_ptr<IKCDBNode> node;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibCDBNode, node.GetOutAddress())) || !node.IsValid())
        node.Reset();
    return node;
}

ref_ptr<IKBg> NewPicture() {
    ref_ptr<IKBg> picture;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibBg, picture.GetOutAddress())) || !picture.IsValid())
        picture.Reset();
    return picture;
}

}  // namespace klib_scenario

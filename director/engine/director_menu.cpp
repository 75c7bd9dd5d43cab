// The choice loop and the save point.
//
// The player keeps, for the next save, a thumbnail of the screen and a node
// listing the stands shown in it. Pages of text and choices refresh them;
// around a choice the earlier ones are kept aside, so that a save made while
// the choice is open shows the choice and a save made afterwards shows the
// state from before the menu.
#include "data/cdb_node.h"
#include "director/engine/sc_director.h"
#include "director/fader/scene_fader_calls.h"
#include "director/stand/stand_mng.h"
#include "image/klib_bg.h"
#include "ui/sc_menu_window.h"

namespace {

constexpr std::int32_t kMenuWindowKey = 110;

void RunFramesWhileBusy(KLibScMenuWindow& window) {
    while (window.IsBusy()) RunFrame();
}

// Whether some item of the menu node can be taken: "show" 0 hides an item
// and 2 shows it greyed out. A menu without one would never be answered.
bool HasChoosableItem(IKCDBNode* menu) {
    IKCDBNode* items = menu ? menu->FindNode("menu_item") : nullptr;
    if (!items) return false;
    bool found = false;
    items->ForEachNodeWhile([&found](IKCDBNode* item) {
        IKCDBData* show = item->GetData("show");
        const std::int32_t value =
            show && show->GetType() == CDB_TYPE_LONG ? static_cast<IKCDBDataLong*>(show)->Get() : 0;
        found = value != 0 && value != 2;
        return !found;
    });
    return found;
}

}  // namespace

KLIB_SC_SEQ_RESULT KLibScDirector::RunMenu(IKCDBNode* menu) {
    ref_ptr<KLibScMenuWindow> window = m_menuWindow;
    if (!window || !m_sceneSprite) return 1;  // nothing to choose with

    window->SetMenu(menu);
    m_sceneSprite->AddChild(window.Get(), kMenuWindowKey);
    window->SetState("open");
    RunFramesWhileBusy(*window);
    KeepSavePoint();
    RecordSavePoint();

    KLIB_SC_SEQ_RESULT result = 1;
    if (HasChoosableItem(menu)) {
        while (!window->IsChosen()) {
            IKScPlayer* player = GetPlayer();
            if (player && player->RunPendingRequest() == kScResultQuit) {
                result = kScResultQuit;
                break;
            }
            RunFrame();
        }
    }

    window->SetState("close");
    RunFramesWhileBusy(*window);
    window->Detach();
    RunFrame();
    RestoreSavePoint();
    return result;
}

void KLibScDirector::RecordSavePoint() {
    IKScPlayer* player = GetPlayer();
    if (!player) return;
    ref_ptr<IKCDBNode> stands = ref_ptr<KLibCDBNode>::New();
    if (m_standManager) {
        m_standManager->ForEachStand(
            [&stands](const char* name, const char* cloth, std::int32_t face, std::int32_t x, std::int32_t y) {
                // Names are taken whole (a name is never a path).
                IKCDBNode* child = stands->FindChild(name);
                if (!child) child = stands->CreateChild(name);
                if (!child) return;
                child->SetString("cloth", cloth ? cloth : "");
                child->SetLong("face", face);
                child->SetLong("x", x);
                child->SetLong("y", y);
            });
    }
    player->StoreSnapshotNode(stands.Get());
    player->GrabScreenForThumbnail();
}

void KLibScDirector::KeepSavePoint() {
    IKScPlayer* player = GetPlayer();
    if (!player) return;
    m_savePointKept = true;
    m_keptThumbnail.Reset();
    if (IKBg* thumbnail = player->GetThumbnail()) {
        ref_ptr<IKBg> copy = ref_ptr<KLibBg>::New();
        if (SUCCEEDED(copy->CopyFrom(thumbnail))) m_keptThumbnail = copy;
    }
    m_keptStandNode = ref_ptr<KLibCDBNode>::New();
    if (IKCDBNode* stands = player->GetSnapshotNode()) m_keptStandNode->Copy(stands);
}

void KLibScDirector::RestoreSavePoint() {
    if (!m_savePointKept) return;
    IKScPlayer* player = GetPlayer();
    if (player && m_keptThumbnail) {
        player->SetThumbnailSource(m_keptThumbnail.Get());
        player->StoreSnapshotNode(m_keptStandNode.Get());
    }
    m_savePointKept = false;
    m_keptThumbnail.Reset();
    m_keptStandNode.Reset();
}

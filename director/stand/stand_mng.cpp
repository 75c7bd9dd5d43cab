/*
 * Keeps the stand records and works out which stands are new, stay or leave as pages change.
 * Records are matched to page slots by name, so a character may change slot and keep its layer.
 * The comparison and the build share the touched flags, which must be cleared between the two.
 * Arrivals, leavers and moves also refer to a stand by its name, so removing a record means
 * cleaning those tables too.
 */
#include "director/stand/stand_mng.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/cdb_node.h"
#include "director/layer/sc_layer.h"
#include "director/stand/stand_values.h"
#include "scenario/sc_player.h"

namespace {

constexpr std::int32_t kStandMngSlots = 10;

bool Contains(const std::list<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The number of the page's stand slots that name someone.
std::int32_t CountNamedSlots(IKCDBNode* page) {
    if (!page) return 0;
    std::int32_t count = 0;
    for (std::int32_t n = 0; n < kStandMngSlots; ++n) {
        char path[32];
        std::snprintf(path, sizeof path, "plane/stand/%d", static_cast<int>(n));
        if (!stand_values::Text(page->FindNode(path), "name").empty()) ++count;
    }
    return count;
}

void DetachLayer(KLibStandMng::Stand& stand) {
    if (stand.layer) stand.layer->Detach();
    stand.layer.Reset();
}

}  // namespace

KLibStandMng::KLibStandMng(IKScPlayer* player) { m_player.ResetCom(player); }

KLibStandMng::~KLibStandMng() {
    m_moves.clear();
    m_stands.clear();
}

void KLibStandMng::OnStandMove(const char* /*name*/) {}

// The wait level is shared by all moves, so the first one to end clears it, whatever its name.
void KLibStandMng::OnMoveEnd(const char* /*name*/, std::int32_t /*skipped*/) { m_waitLevel = 0; }

void KLibStandMng::ResetAll() {
    ClearAll();
    m_mode = kStandModeMove;
}

// Each layer is detached before its record goes: the parent's child list holds a reference of its
// own, so dropping the record alone would leave the layer hanging there.
void KLibStandMng::ClearAll() {
    m_moves.clear();
    for (Stand& stand : m_stands) DetachLayer(stand);
    m_stands.clear();
    ClearLists();
}

void KLibStandMng::ClearLists() {
    m_arrivals.clear();
    m_leaving.clear();
}

void KLibStandMng::SetMode(const char* word) {
    if (!word) return;
    if (std::strcmp(word, "scene") == 0)
        m_mode = kStandModeScene;
    else if (std::strcmp(word, "stmove") == 0)
        m_mode = kStandModeMove;
    else if (std::strcmp(word, "history") == 0)
        m_mode = kStandModeHistory;
}

void KLibStandMng::ResetMode() { m_mode = kStandModeMove; }

// This only ever switches to scene mode and never back. Two names against none switches; two
// against three, or none against none, leaves the mode alone. A null page counts as empty.
void KLibStandMng::CheckSceneMode(IKCDBNode* pageA, IKCDBNode* pageB) {
    const bool emptyA = CountNamedSlots(pageA) == 0;
    const bool emptyB = CountNamedSlots(pageB) == 0;
    if (emptyA != emptyB) m_mode = kStandModeScene;
}

// The pointer goes into a std::list, so sorting or adding records leaves it valid; only erasing
// that record ends it.
KLibStandMng::Stand* KLibStandMng::FindStandRecord(const std::string& name) {
    for (Stand& stand : m_stands)
        if (stand.name == name) return &stand;
    return nullptr;
}

const KLibStandMng::Stand* KLibStandMng::FindStand(const char* name) const {
    if (!name) return nullptr;
    for (const Stand& stand : m_stands)
        if (stand.name == name) return &stand;
    return nullptr;
}

void KLibStandMng::SortStands() {
    m_stands.sort([](const Stand& a, const Stand& b) { return a.index < b.index; });
}

// A stand the page names again stays: its leave and the move carrying it out
// end here, so the next placement moves it from where it stands.
void KLibStandMng::CancelLeave(const std::string& name) {
    const auto leaving = std::find(m_leaving.begin(), m_leaving.end(), name);
    if (leaving == m_leaving.end()) return;
    m_leaving.erase(leaving);
    m_moves.erase(name);
}

// Creates the record on a name's first appearance and updates it afterwards. An empty name never
// gets a record, so such a slot changes nothing.
void KLibStandMng::SetStand(KLibSprite* sprite, std::int32_t index, std::int32_t changeTimeMs, IKCDBNode* slot) {
    if (!slot) return;
    const std::string name = stand_values::Text(slot, "name");
    const std::string cloth = stand_values::Text(slot, "cloth");
    const std::int32_t face = stand_values::Long(slot, "face");
    Stand* stand = FindStandRecord(name);
    // A record with index -1 counts as absent: it is removed with its layer and moves, and the
    // stand is built afresh as an arrival.
    if (stand && stand->index == -1) {
        RemoveStand(name.c_str());
        stand = nullptr;
    }
    if (!stand) {
        if (name.empty()) return;
        Stand fresh;
        fresh.index = index;
        fresh.name = name;
        fresh.cloth = cloth;
        fresh.face = face;
        fresh.layer = ref_ptr<KLibScLayer>::New();
        // The picture must be set before SetPlacement below, which places only the pictures the
        // layer already has; SetPicture does not apply a kept placement to a new one.
        fresh.layer->SetPicture(sprite, changeTimeMs);
        if (KLibJob* parent = GetParent()) parent->AddChild(fresh.layer.Get(), 0);
        ReadPlaneInfo(slot->FindNode("plane_info"), &fresh.planeInfo);
        fresh.layer->SetPlacement(&fresh.planeInfo);
        // Outside scene mode a new stand stays hidden until Exec applies the first position of its
        // move, so it does not flash at its page position.
        fresh.layer->SetVisible(m_mode == kStandModeScene);
        m_stands.push_back(std::move(fresh));
        SortStands();
        m_arrivals.push_back(name);
        return;
    }
    CancelLeave(name);
    if (stand->index != index) {
        stand->index = index;
        // With a nonzero change time, the SetPicture call further down completes the change begun
        // here and, finding the same sprite, starts no other: a stand that switches slots shows
        // its new picture without a fade.
        stand->layer->SetPicture(sprite, changeTimeMs);
        SortStands();
        stand = FindStandRecord(name);
    }
    stand->cloth = cloth;
    stand->face = face;
    stand->layer->SetPicture(sprite, changeTimeMs);
    // Reading starts from the defaults, so a slot without "plane_info" returns the stand to them
    // instead of keeping its former placement.
    ReadPlaneInfo(slot->FindNode("plane_info"), &stand->planeInfo);
    stand->layer->SetPlacement(&stand->planeInfo);
}

void KLibStandMng::BeginCompare() {
    m_changed = false;
    ClearTouched();
}

// Only sets flags and leaves the stand's data as it is. For a held stand, a different cloth, face
// or placement counts as a change; the slot number is not compared. A name not yet held counts
// only in history mode.
void KLibStandMng::CompareStand(std::int32_t /*index*/, IKCDBNode* slot) {
    if (!slot) return;
    const std::string name = stand_values::Text(slot, "name");
    PlaneInfo planeInfo;
    ReadPlaneInfo(slot->FindNode("plane_info"), &planeInfo);
    Stand* stand = FindStandRecord(name);
    if (stand && stand->index != -1) {
        stand->touched = true;
        if (stand->cloth != stand_values::Text(slot, "cloth") || stand->face != stand_values::Long(slot, "face") ||
            !(stand->planeInfo == planeInfo))
            m_changed = true;
        return;
    }
    if (m_mode == kStandModeHistory && !name.empty()) m_changed = true;
}

// History mode also counts held stands that no compared slot named. Scene mode reports a change in
// every case.
bool KLibStandMng::EndCompare() {
    if (m_mode == kStandModeHistory)
        for (const Stand& stand : m_stands)
            if (!stand.touched) m_changed = true;
    if (m_mode == kStandModeScene) m_changed = true;
    return m_changed;
}

void KLibStandMng::ClearTouched() {
    for (Stand& stand : m_stands) stand.touched = false;
}

void KLibStandMng::MarkTouched(const char* name) {
    if (!name) return;
    Stand* stand = FindStandRecord(name);
    if (!stand) return;
    stand->touched = true;
    CancelLeave(stand->name);
}

// Only queues the names, each once; the records stay so that a move can still carry the stands
// out. In scene mode the layers are hidden at once.
void KLibStandMng::RetireUntouched() {
    for (Stand& stand : m_stands) {
        if (stand.touched) continue;
        if (!Contains(m_leaving, stand.name)) m_leaving.push_back(stand.name);
        if (m_mode == kStandModeScene && stand.layer) stand.layer->SetVisible(false);
    }
}

void KLibStandMng::HideAll(bool hide) {
    for (Stand& stand : m_stands)
        if (stand.layer) stand.layer->SetVisible(!hide);
}

KLibScLayer* KLibStandMng::GetStandLayer(std::int32_t index) {
    for (Stand& stand : m_stands)
        if (stand.index == index) return stand.layer.Get();
    return nullptr;
}

// The visitor runs inside the walk and gets pointers into the record's own strings, so it must not
// remove the stand it is visiting.
void KLibStandMng::ForEachStand(const StandVisitor& visit) {
    if (!visit) return;
    for (Stand& stand : m_stands) {
        std::int32_t x = 0;
        std::int32_t y = 0;
        if (stand.layer) stand.layer->GetPositionXY(x, y);
        visit(stand.name.c_str(), stand.cloth.c_str(), stand.face, x, y);
    }
}

// The leading :: picks the free function; without it the method would call itself.
std::int32_t KLibStandMng::ReadPlaneInfo(IKCDBNode* node, PlaneInfo* out) { return ::ReadPlaneInfo(node, out); }

std::int32_t KLibStandMng::GetStandIndex(const char* name) const {
    const Stand* stand = FindStand(name);
    return stand ? stand->index : -1;
}

// Counts places, not slots: stands in slots 2 and 5 have the orders 0 and 1.
std::int32_t KLibStandMng::GetStandOrder(const char* name) const {
    if (!name) return -1;
    std::int32_t order = 0;
    for (const Stand& stand : m_stands) {
        if (stand.name == name) return order;
        ++order;
    }
    return -1;
}

// The lists and the move table name only stands that have a record.
void KLibStandMng::RemoveStand(const char* name) {
    if (!name) return;
    // The copy keeps the key valid even when name points into a list entry or record that is
    // erased below.
    const std::string key = name;
    m_arrivals.remove(key);
    m_leaving.remove(key);
    m_moves.erase(key);
    for (auto stand = m_stands.begin(); stand != m_stands.end(); ++stand) {
        if (stand->name != key) continue;
        DetachLayer(*stand);
        m_stands.erase(stand);
        return;
    }
}

void KLibStandMng::Clear(bool keep) {
    if (!keep) ClearAll();
}

bool KLibStandMng::IsArriving(const char* name) const { return name && Contains(m_arrivals, name); }

bool KLibStandMng::IsLeaving(const char* name) const { return name && Contains(m_leaving, name); }

const KLibStandMng::MoveEntry* KLibStandMng::FindMove(const char* name) const {
    if (!name) return nullptr;
    const auto found = m_moves.find(name);
    return found == m_moves.end() ? nullptr : &found->second;
}

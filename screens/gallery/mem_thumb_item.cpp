/*
 * Builds the picture of one gallery entry and reports presses on it. Realize works out what the
 * player has seen, has BuildFrame make a fresh thumbnail sprite under the frame, and then fills
 * that sprite with either the CG's thumbnail or the placeholder. That order matters, because both
 * Show methods write into the sprite BuildFrame creates. OnPressState packs the entry into an "on"
 * record and hands it to the callback given at construction.
 */
#include "screens/gallery/mem_thumb_item.h"

#include <utility>

#include "data/cdb_node.h"
#include "image/bg_helpers.h"
#include "kernel/string_util.h"
#include "scenario/sc_player.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"
#include "scenario/scenario_player.h"

namespace {

constexpr std::int32_t kThumbItemLoadOption = 5;

IKCDBNode* ScenarioNode() {
    IKScPlayer* player = GetScenarioPlayer();
    return player ? player->GetScenarioNode() : nullptr;
}

}  // namespace

MemThumbItem::MemThumbItem(AvgUICallback callback) : AvgListParts(std::move(callback)) {}

MemThumbItem::~MemThumbItem() = default;

// May run again on the same item, as SetCgData realizes it anew, so the previous thumbnail is
// detached and released before a new one is made.
void MemThumbItem::BuildFrame(const char* framePicture) {
    const ref_ptr<IKBg> frame = LoadBg(framePicture, kThumbItemLoadOption);
    KLibRect area;
    KLibBgInfo(frame.Get()).GetLayerRect("%thumb", 0, &area);
    // The old thumbnail, if any, leaves with the next update of the tree.
    if (m_thumbnail && m_thumbnail->GetParent() == this) m_thumbnail->Detach();
    m_thumbnail.Reset();
    // If creation fails the item goes on with its frame alone; the Show methods test m_thumbnail
    // for that reason.
    if (SUCCEEDED(CreateSpriteBg(m_thumbnail)) && m_thumbnail) {
        m_thumbnail->SetPositionXYZ(area.left, area.top, 0);
        m_thumbnail->SetSize(area.right - area.left, area.bottom - area.top);
        AddChild(m_thumbnail.Get(), 0);
    }
    SetImage(frame.Get(), "");
    // The frame's looks are drawn above the thumbnail.
    for (KLibSpriteBg* look : {m_main.Get(), m_overlay.Get()})
        if (look && look->GetParent() == this) AddChild(look, look->GetKey() + 1);
}

// Every early return leaves the thumbnail sprite as BuildFrame made it, with no picture set here.
void MemThumbItem::ShowCgThumbnail(std::int32_t number) {
    IKCDBNode* scenario = ScenarioNode();
    IKCDBNode* cg = scenario ? scenario->FindNode(FormatString("cg/%d", number).c_str()) : nullptr;
    if (!cg || !m_thumbnail) return;
    // A CG without a thumbnail shows the frame only.
    const std::string name = cg->GetString("thumbnail");
    if (name.empty()) return;
    const std::string path = "pic/" + name;
    const ref_ptr<IKBg> picture = LoadBg(path.c_str(), kThumbItemLoadOption);
    m_thumbnail->SetBg(picture.Get());
}

void MemThumbItem::ShowPlaceholder() {
    if (!m_thumbnail) return;
    const ref_ptr<IKBg> picture = LoadBg(kGalleryPlaceholderPicture, kThumbItemLoadOption);
    m_thumbnail->SetBg(picture.Get());
}

// The record is copied, so the item does not depend on the list's table, which Refresh replaces.
MemCgThumbItem::MemCgThumbItem(const CgData& cg, AvgUICallback callback)
    : MemThumbItem(std::move(callback)), m_cg(cg) {}

MemCgThumbItem::~MemCgThumbItem() = default;

void MemCgThumbItem::SetCgData(const CgData& cg) {
    m_cg = cg;
    Realize();
}

void MemCgThumbItem::Realize() {
    // Starts as complete and is cleared by the first unseen variation. With ids 200, 201, 202 and
    // only bit 1 seen, m_complete ends false and m_firstSeen is 201.
    m_complete = true;
    m_firstSeen = -1;
    m_anySeen = !m_cg.Empty();
    if (!m_anySeen) {
        // Needed because a record with no ids would skip the loop below and count as complete.
        m_complete = false;
        SetEnable(false);
    } else {
        // The walk stops at the first 0; the unused places after it have clear bits and would
        // otherwise make a group of fewer than 200 look incomplete.
        for (std::size_t i = 0; i < m_cg.ids.size() && m_cg.ids[i] != 0; ++i) {
            if (!m_cg.seen.test(i)) {
                m_complete = false;
            } else if (m_firstSeen == -1) {
                m_firstSeen = m_cg.ids[i];
            }
        }
    }
    BuildFrame(m_complete ? kGalleryFullFramePicture : kGalleryFramePicture);
    if (m_firstSeen < 1) {
        ShowPlaceholder();
        SetEnable(false);
    } else {
        ShowCgThumbnail(m_firstSeen);
        // Enables the item again in case an earlier Realize disabled it, as happens when SetCgData
        // brings the first seen variation.
        SetEnable(true);
    }
    SetRealized(true);
}

void MemCgThumbItem::OnPressState(bool, bool) {
    AvgUICallbackStatus record;
    record.name = "on";
    // The whole group travels as 201 integers, so the receiver can rebuild it with FromInts.
    m_cg.ToInts(record.values);
    record.index = -1;
    Notify(record);
}

MemEvThumbItem::MemEvThumbItem(const EvData* scene, AvgUICallback callback)
    : MemThumbItem(std::move(callback)), m_scene(scene) {}

MemEvThumbItem::~MemEvThumbItem() = default;

void MemEvThumbItem::Realize() {
    m_seen = m_scene && m_scene->seen;
    BuildFrame(kGalleryFramePicture);
    // Past this test m_scene cannot be null, since m_seen is true only for an existing scene.
    if (!m_seen) {
        ShowPlaceholder();
        SetEnable(false);
    } else {
        IKCDBNode* scenario = ScenarioNode();
        IKCDBNode* event = scenario ? scenario->FindNode(FormatString("event/%d", m_scene->id).c_str()) : nullptr;
        // The scene has no picture of its own here: its "cg" value is the number whose thumbnail
        // is shown. Without the event node only the frame appears.
        if (event) ShowCgThumbnail(event->GetLong("cg"));
    }
    SetRealized(true);
}

void MemEvThumbItem::OnPressState(bool, bool) {
    if (!m_scene) return;
    AvgUICallbackStatus record;
    record.name = "on";
    record.values = {m_scene->id};
    // The flag is read from the borrowed record at the moment of the press, not from the m_seen
    // kept by Realize.
    record.strings = {m_scene->seen ? "look" : "no"};
    record.index = GetIndex();
    Notify(record);
}

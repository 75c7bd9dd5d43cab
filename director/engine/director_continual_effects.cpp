// The director's continual effects: once per page the page's effect-line
// commands run, then the running effects are made, continued, replaced and
// ended to match the page's "effect/continual" list, by id.
#include <string>
#include <vector>

#include "data/cdb_data.h"
#include "director/effects/effect_se.h"
#include "director/effects/effect_shake_layer.h"
#include "director/effects/effect_yugami.h"
#include "director/effects/sc_effect.h"
#include "director/effects/se_auto_fader.h"
#include "director/engine/sc_director.h"
#include "sprite/sprite.h"

namespace {

// The integer at path; an absent one is created as 0.
std::int32_t LongCreated(IKCDBNode* node, const char* path) {
    IKCDBDataLong* value = node->GetOrCreateLong(path);
    return value ? value->Get() : 0;
}

// The text at path; an absent one is created empty.
std::string TextCreated(IKCDBNode* node, const char* path) {
    IKCDBDataString* value = node->GetOrCreateString(path);
    const char* text = value ? value->Get() : nullptr;
    return text ? text : "";
}

// The children of a node, taken before any of them is worked on.
std::vector<IKCDBNode*> ChildrenOf(IKCDBNode* node) {
    std::vector<IKCDBNode*> children;
    CDBNodeCursor* cursor = node->BeginNodes();
    while (IKCDBNode* child = node->NextNode(cursor)) children.push_back(child);
    node->EndNodes(cursor);
    return children;
}

}  // namespace

std::int32_t KLibScDirector::UpdateContinualEffects(IKCDBNode* page) {
    if (!page) return 0;
    RunEffectLines(page);
    if (IKCDBNode* list = page->GetOrCreateNode("effect/continual")) {
        // The ids are taken first and each node found again by name, so
        // that nothing an effect does while configured can leave a stale
        // pointer behind.
        std::vector<std::string> ids;
        for (IKCDBNode* node : ChildrenOf(list)) ids.emplace_back(node->GetName());
        for (const std::string& id : ids)
            if (IKCDBNode* node = list->FindChild(id.c_str())) MatchContinualEffect(node, page);
    }
    SweepContinualEffects(page);
    return 0;
}

void KLibScDirector::RunEffectLines(IKCDBNode* page) {
    IKCDBNode* lines = page->GetOrCreateNode("effect/line");
    if (!lines) return;
    IKScPlayer* player = GetPlayer();
    IKCDBNode* pageNode = player ? player->GetPageNode() : page;
    std::vector<std::string> names;
    for (IKCDBNode* line : ChildrenOf(lines)) names.emplace_back(line->GetName());
    // A command may change the page (a macro copies whole pages over it):
    // the list and every line are found again by name.
    for (const std::string& name : names) {
        IKCDBNode* current = page->FindNode("effect/line");
        if (IKCDBNode* line = current ? current->FindChild(name.c_str()) : nullptr) EffectLine(line, pageNode, false);
    }
}

void KLibScDirector::MatchContinualEffect(IKCDBNode* node, IKCDBNode* page) {
    const std::string id = node->GetName() ? node->GetName() : "";
    const auto found = m_continualEffects.find(id);
    if (found != m_continualEffects.end() && found->second.effect) {
        if (LongCreated(node, "sys/lifetime") != 0) {
            found->second.effect->Configure(node, page);
            found->second.alive = true;
            return;
        }
        // Registered anew on this page: the running effect ends.
        const ref_ptr<KLibScEffect> old = found->second.effect;
        found->second.effect.Reset();
        old->Configure(nullptr, page);
    }
    StartContinualEffect(id, node, page);
}

void KLibScDirector::StartContinualEffect(const std::string& id, IKCDBNode* node, IKCDBNode* page) {
    ref_ptr<KLibScEffect> effect = MakeContinualEffect(node);
    if (!effect) {
        m_continualEffects.erase(id);
        return;
    }
    effect->Init(TextCreated(node, "command").c_str(), this);
    effect->Configure(node, page);
    if (KLibSprite* scene = GetSceneSprite()) scene->AddChild(effect.Get(), 0);
    KLibScEffectEntry& entry = m_continualEffects[id];
    entry.alive = true;
    entry.effect = effect;
}

void KLibScDirector::SweepContinualEffects(IKCDBNode* page) {
    for (auto entry = m_continualEffects.begin(); entry != m_continualEffects.end();) {
        if (entry->second.alive) {
            entry->second.alive = false;
            ++entry;
            continue;
        }
        const ref_ptr<KLibScEffect> ended = entry->second.effect;
        entry = m_continualEffects.erase(entry);
        if (ended) ended->Configure(nullptr, page);
    }
}

ref_ptr<KLibScEffect> KLibScDirector::MakeContinualEffect(IKCDBNode* node) {
    if (!node) return {};
    const std::string command = TextCreated(node, "command");
    if (command == "se" || command == "se_loop") return ref_ptr<Effect_Se>::New();
    if (command == "shake") return ref_ptr<Effect_ShakeLayer>::New();
    if (command == "se_auto_mute") return ref_ptr<SEAutoFader>::New();
    if (command == "yugami") return ref_ptr<Effect_Yugami>::New();
    return {};
}

void KLibScDirector::ReleaseContinualEffects() {
    m_continualEffects.clear();
    // Effects still in the scene sprite (fading out, or the effect line's
    // own) may be removed by a frame after the director has gone.
    if (!m_sceneSprite) return;
    KLibJob::EnumHandle* cursor = m_sceneSprite->EnumChildren();
    while (KLibJob* child = m_sceneSprite->NextChild(cursor))
        if (auto* effect = dynamic_cast<KLibScEffect*>(child)) effect->ForgetDirector();
    m_sceneSprite->EndEnumChildren(cursor);
}

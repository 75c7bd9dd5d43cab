// The continual-effect registry: the page's "effect/continual" entries that
// outlive the page that started them. The director adds, removes and keeps
// entries; the player ages them every step and drops those whose label, call
// or run has ended.
#include <string>
#include <vector>

#include "platform/text/cp932.h"
#include "scenario/scenario.h"

namespace {

IKCDBNode* Registry(IKCDBNode* page) { return page ? page->GetOrCreateNode("effect/continual") : nullptr; }

// A name the registry can hold as one child: not empty and no path
// separator, which would reach into or below another entry. A second byte of
// a double-byte character is no separator.
bool IsEntryName(const char* name) {
    if (!name || !*name) return false;
    const std::string text = name;
    for (std::size_t i = 0; i < text.size(); i += platform::CharacterLength(text, i))
        if (text[i] == '/' || text[i] == '\\') return false;
    return true;
}

std::string EffectTextAt(IKCDBNode* node, const char* path) {
    IKCDBData* value = node->GetData(path);
    if (!value || value->GetType() != CDB_TYPE_STRING) return std::string();
    return static_cast<IKCDBDataString*>(value)->Get();
}

}  // namespace

HRESULT KLibScenario::AddContinualEffect(const char* name, IKCDBNode* definition) {
    IKCDBNode* registry = Registry(m_pageState.page.Get());
    if (!registry || !IsEntryName(name)) return S_OK;
    // Nothing of an old entry of that name (its age, its keep mark) remains.
    RemoveContinualEffect(name);
    IKCDBNode* entry = registry->GetOrCreateNode(name);
    if (entry && definition) entry->Copy(definition);
    return S_OK;
}

HRESULT KLibScenario::RemoveContinualEffect(const char* name) {
    IKCDBNode* registry = Registry(m_pageState.page.Get());
    if (registry && IsEntryName(name)) registry->RemoveNode(name);
    return S_OK;
}

HRESULT KLibScenario::KeepContinualEffect(const char* name) {
    IKCDBNode* registry = Registry(m_pageState.page.Get());
    IKCDBNode* entry = registry && IsEntryName(name) ? registry->FindNode(name) : nullptr;
    if (entry) entry->SetLong("sys/continual", 1);
    return S_OK;
}

void KLibScenario::CheckContinualEffects() {
    IKCDBNode* registry = Registry(m_pageState.page.Get());
    if (!registry) return;
    const auto depth = static_cast<std::uint32_t>(m_stack.size());
    const std::int32_t count = m_execCount;
    const std::string label = m_stack.empty() ? std::string() : m_stack.back().pos.majorLabel;

    std::vector<std::string> ended;
    registry->ForEachNode([&](IKCDBNode* entry) {
        if (entry->GetLong("sys/exec_count") != count) return;
        const auto level = static_cast<std::uint32_t>(entry->GetLong("sys/stack_level"));
        // Only the owning loop's entries are judged: the call that owned it has
        // returned, or the script left the owning label at the same depth.
        const bool outOfScope = level > depth || (level == depth && EffectTextAt(entry, "sys/label") != label);
        if (!outOfScope) return;
        if (entry->GetLong("sys/continual") != 0) {
            // Kept: survives this once, owned by the scope checked in.
            entry->SetLong("sys/continual", 0);
            entry->SetLong("sys/stack_level", static_cast<std::int32_t>(depth));
            entry->SetLong("sys/exec_count", count);
            entry->SetString("sys/label", label);
            return;
        }
        ended.emplace_back(entry->GetName());
    });
    for (const std::string& name : ended) registry->RemoveNode(name.c_str());
}
